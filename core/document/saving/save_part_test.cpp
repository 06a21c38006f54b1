/*
 * Runs saves against real files in temporary folders and compares what the save returns, the bytes
 * on disk, and the path and saved revision the model records. The early tests share a fixture
 * whose kernel wraps the real one, so encoding a body can be counted, made to fail or held while
 * another thread edits. The later ones open parts, assemblies and drawings through one helper and
 * read their records through another, so one table of rows can cover the three kinds. The cases go
 * from plain saves to files held by other models, files replaced during an open or changed by
 * another program, and end with saves that rename the model. In the threaded tests, the results a
 * saver leaves in local variables are read after its thread is joined.
 */
#include "core/document/saving/save_part.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <latch>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/codec/sha256.hpp"
#include "core/document/assemblies/undo_redo.hpp"
#include "core/document/drawings/new_drawing.hpp"
#include "core/document/files/file_access.hpp"
#include "core/document/files/part_file.hpp"
#include "core/document/files/path_names.hpp"
#include "core/document/loading/testing/store_test_support.hpp"
#include "core/document/opening/open_by_extension.hpp"
#include "core/document/recovery/testing/recovery_test_support.hpp"
#include "core/document/store/model_summary.hpp"
#include "core/document/store/part_edits.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
namespace api = kernel::api;
using operation::ErrorCode;
using testing::read_file;
using testing::TempFolder;

// The real kernel, with body serialization counted, failable and parkable.
struct CountingOps : api::ForwardingOperations {
  // Operations not overridden here go to `inner`, so geometry behaves as in the real kernel and
  // body serialization alone can be steered.
  explicit CountingOps(const api::KernelOperations& inner) : api::ForwardingOperations(inner) {}
  // Mutable because serialize_body is const, atomic because the encoding can run on a saver thread
  // while the test thread reads the value.
  mutable std::atomic<int> serialized{0};
  std::atomic<int> mode{0};  // 0 as is, 1 fails, 2 crashes, 3 parks until released
  // Half of a handshake: the serializer sets `parked` once it has reached the wait, and the test
  // sets `release` to let it go on.
  mutable std::atomic<bool> parked{false};
  std::atomic<bool> release{false};
  api::KernelResult<std::string> serialize_body(const api::ShapeHandle& body) const override {
    // Counted before the mode is looked at, so an encoding that fails or throws is counted too.
    ++serialized;
    switch (mode.load()) {
      case 1:
        return base::Err(api::KernelError::invalid("no body text"));
      case 2:
        // Leaves by an exception where mode 1 returns an error, so the save has to cope with both
        // ways an encoding can end.
        throw base::KernelPanic("serializer stopped");
      case 3:
        // Set before the wait starts. A test that sees it true knows the save is in the middle of
        // its encoding, so an edit made then falls between the start of the save and its end.
        parked = true;
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        break;
      default:
        break;
    }
    // Reached in mode 0 and, once released, in mode 3: a parked encoding still yields the real
    // body text, so its save completes normally.
    return inner_.serialize_body(body);
  }
};
// Forwards everything but the operations to the shared real kernel. Opening a part therefore works
// as usual, and a save that encodes a body goes through `ops`, where the test can step in.
struct CountingKernel : api::Kernel {
  // The real kernel's operations are dereferenced at once, so that kernel must offer them; a null
  // pointer here would fail before a test starts.
  CountingKernel() : ops(*testing::real_kernel()->operations()) {}
  CountingOps ops;
  std::string_view name() const override { return testing::real_kernel()->name(); }
  api::KernelResult<api::ModelImport> import_model_file(std::span<const std::uint8_t> b,
                                                        double t) const override {
    return testing::real_kernel()->import_model_file(b, t);
  }
  // Points into this object, so the pointer is good for as long as the kernel lives; Fixture keeps
  // it in a shared_ptr next to the store.
  const api::KernelOperations* operations() const override { return &ops; }
  void release() const override { testing::real_kernel()->release(); }
  void release_at_rest() const override { testing::real_kernel()->release_at_rest(); }
};

// The order of the members matters, since they are initialised as declared: the store needs the
// kernel and the part needs the store. Destruction runs the other way, so the store goes before
// the fixture's hold on the kernel, and the folder goes last.
struct Fixture {
  TempFolder temp;
  std::shared_ptr<CountingKernel> kernel = std::make_shared<CountingKernel>();
  std::shared_ptr<ModelStore> store = std::make_shared<ModelStore>(kernel);
  std::string part = testing::open_small_part(*store);

  std::string at(const char* name) const { return (temp.path() / name).string(); }
  // Returns a copy taken under the shared lock. The expectations then look at one moment of the
  // part without holding the lock, and a later edit or save does not change what they compare.
  PartState state() const {
    auto p = testing::part_of(*store, part);
    std::shared_lock lock(p->state_lock());
    return p->state();
  }
  // Renames the part to "q", which moves its revision on by one and gives the saved text a mark to
  // look for. A failing ASSERT returns from this function alone; the test that called it runs on.
  void edit() {
    ASSERT_TRUE(apply_part_operations(
        *store, part, testing::ops_from(R"([{"op":"rename_part","name":"q"}])"), false, true));
  }
};

// Follows one part through four steps: the first save encodes (count 1), a second save of the same
// revision reuses the blob (still 1), a save after an edit encodes again (2), and the file then
// opens in other stores, with and without its cache.
TEST(SavePartTest, APartIsWrittenWithItsCacheEncodedOncePerDocument) {
  Fixture f;
  fs::create_directories(f.temp.path() / "parts");
  // Given without an extension, so "bracket" must end up as bracket.vtpt.
  auto saved = save_part(*f.store, f.part, f.at("parts/bracket"));
  ASSERT_TRUE(saved) << saved.error().message;
  const fs::path file = f.temp.path() / "parts/bracket.vtpt";
  const std::string text = read_file(file);
  EXPECT_EQ(saved.value().path, file.string());
  // A part just opened stands at revision 1, and the save reports the revision it wrote.
  EXPECT_EQ(saved.value().revision, std::optional<std::uint64_t>(1));
  // Size and hash are compared with the bytes read back from disk, so the result has to describe
  // the file as it stands there.
  EXPECT_EQ(saved.value().bytes, std::optional<std::uint64_t>(text.size()));
  EXPECT_EQ(saved.value().sha256, base::codec::sha256_hex(text));
  EXPECT_EQ(f.kernel->ops.serialized.load(), 1);
  const PartState s = f.state();
  EXPECT_EQ(s.path, std::optional(file));
  EXPECT_EQ(s.saved_revision, std::optional<std::uint64_t>(1));
  ASSERT_TRUE(s.cache_blob);
  const auto parsed =
      parse_part_file(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
          .value();
  ASSERT_TRUE(parsed.geometry_cache);
  // The key in the file and the key of the blob the model holds must agree: the key is what
  // decides whether a later save may reuse the blob.
  EXPECT_EQ(parsed.geometry_cache->key, s.cache_blob->key);

  // Unchanged: the held cache is reused; an edit encodes again.
  ASSERT_TRUE(save_part(*f.store, f.part, f.at("parts/bracket.VTPT")));
  // Still 1, although the save went to another path: the blob belongs to the part's content and
  // not to the file it was written to.
  EXPECT_EQ(f.kernel->ops.serialized.load(), 1);
  // The extension is recognised in upper case and kept as typed; otherwise the file would have
  // been bracket.VTPT.vtpt.
  EXPECT_TRUE(fs::exists(f.temp.path() / "parts/bracket.VTPT"));
  // The edit changes the name and no geometry, yet the next save encodes again and records
  // revision 2. A rename is enough to make the held blob out of date.
  f.edit();
  ASSERT_TRUE(save_part(*f.store, f.part, f.at("parts/bracket.vtpt")));
  EXPECT_EQ(f.kernel->ops.serialized.load(), 2);
  EXPECT_EQ(f.state().saved_revision, std::optional<std::uint64_t>(2));

  // The saved file opens from its cache: the reader took the blob.
  ModelStore other(testing::real_kernel());
  // A second store on the real kernel, so the open cannot add to the count. The file read is
  // bracket.vtpt, last written at revision 2, hence the name "q" below.
  auto reopened = open_file(other, file, 0.05);
  ASSERT_TRUE(reopened) << reopened.error().message;
  EXPECT_EQ(reopened.value().name, "q");
  auto part = other.find_part(reopened.value().model_id).value();
  {
    std::shared_lock lock(part->state_lock());
    // This store has encoded nothing itself in the test, so a blob here shows that the open
    // accepted the one in the file.
    EXPECT_TRUE(part->state().cache_blob);
  }
  // With the store's cache switch off the same file regenerates instead.
  ModelStore regenerating(testing::real_kernel());
  // Has to come before the open, which is where the cache in the file is either taken or passed
  // over.
  regenerating.set_use_geometry_cache(false);
  auto fresh = open_file(regenerating, file, 0.05);
  ASSERT_TRUE(fresh) << fresh.error().message;
  auto regenerated = regenerating.find_part(fresh.value().model_id).value();
  // Held to the end of the test, so the two expectations below look at the same state.
  std::shared_lock lock(regenerated->state_lock());
  EXPECT_FALSE(regenerated->state().cache_blob);
  EXPECT_FALSE(regenerated->background_operation());
}

// The cache only speeds up a later open, so losing it must not lose the user's work. Whether the
// encoder returns an error or throws, the save succeeds, the file has no cache and one line on
// standard error says why.
TEST(SavePartTest, AnEncodingThatFailsCostsTheCacheNotTheSave) {
  struct Row {
    int mode;
    std::string log;
  };
  // The expected line is the shared prefix followed by the reason. An error names the body it came
  // from ("body b0: no body text"), while an exception is reported as "crashed: " and its text.
  const Row rows[] = {
      {1, std::string(kSavedWithoutCache) + "body b0: no body text\n"},
      {2, std::string(kSavedWithoutCache) + "crashed: serializer stopped\n"},
  };
  for (const Row& row : rows) {
    Fixture f;
    // Set after the fixture has opened its part, so the save is the step that meets the failure.
    f.kernel->ops.mode = row.mode;
    ::testing::internal::CaptureStderr();
    auto saved = save_part(*f.store, f.part, f.at("p.vtpt"));
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(saved) << saved.error().message;
    // Compared as a whole: a second line, or a missing line end, fails as much as a wrong reason
    // does.
    EXPECT_EQ(log, row.log);
    const std::string text = read_file(f.temp.path() / "p.vtpt");
    EXPECT_FALSE(
        parse_part_file(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
            .value()
            .geometry_cache);
    // The model must not hold a blob either, as there was no finished encoding to keep.
    EXPECT_FALSE(f.state().cache_blob);
    // The revision is recorded as saved although the cache is missing, so the part does not stay
    // marked as changed.
    EXPECT_EQ(f.state().saved_revision, std::optional<std::uint64_t>(1));
  }
}

// The saver thread is stopped inside its encoding, the part is edited on this thread, and the
// saver is then released. The save must finish with the revision it started from, and the part
// must be left one revision ahead of its file.
TEST(SavePartTest, AnEditDuringTheSaveLeavesThePartDirtyWithItsOldCache) {
  Fixture f;
  f.kernel->ops.mode = 3;
  // Starts as an error, so the success expected below can only come from the saver's own
  // assignment.
  base::Result<SavedFile, operation::OpError> saved = base::Err(operation::OpError{});
  std::thread saver([&] { saved = save_part(*f.store, f.part, f.at("p.vtpt")); });
  while (!f.kernel->ops.parked.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Runs while the saver is still parked, and the release comes after it. A save that kept the
  // part locked while encoding would make the two wait for each other here, and the test would
  // hang.
  f.edit();
  f.kernel->ops.release = true;
  saver.join();
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(saved.value().revision, std::optional<std::uint64_t>(1));
  const PartState s = f.state();
  // Revision 2 against a saved revision of 1 is what marks the part as changed. Recording the
  // current revision at the end of the save would hide an edit that is not in the file.
  EXPECT_EQ(s.revision, 2u);
  EXPECT_EQ(s.saved_revision, std::optional<std::uint64_t>(1));
  EXPECT_FALSE(s.cache_blob);  // opened without one, and the new one is for revision 1
  // The file holds the old name "p" and not the "q" of the edit, so the text was taken from
  // revision 1 as a whole.
  EXPECT_NE(read_file(f.temp.path() / "p.vtpt").find("\"name\": \"p\""), std::string::npos);
}

// Saves once so there is a good file and record to lose, edits, then saves to a path that cannot
// be written. Path, saved revision and the earlier file must come out as they were.
TEST(SavePartTest, AFailedWriteKeepsTheOldFileAndTheModel) {
  Fixture f;
  ASSERT_TRUE(save_part(*f.store, f.part, f.at("p.vtpt")));
  const std::string before = read_file(f.temp.path() / "p.vtpt");
  f.edit();
  // A folder with something in it stands exactly where the save wants its file. The path given
  // below is "busy", which becomes busy.vtpt, and a file cannot be renamed over a folder.
  fs::create_directories(f.temp.path() / "busy.vtpt" / "inside");
  auto blocked = save_part(*f.store, f.part, f.at("busy"));
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().code, ErrorCode::kIo);
  // rfind with position 0 tests for a prefix. The reason after the colon comes from further down
  // and is left open here.
  EXPECT_EQ(blocked.error().message.rfind("cannot write " + f.at("busy.vtpt") + ": ", 0), 0u)
      << blocked.error().message;
  const PartState s = f.state();
  EXPECT_EQ(s.path, std::optional(f.temp.path() / "p.vtpt"));
  // The part is at revision 2 by now; the record staying at 1 keeps the unsaved edit visible.
  EXPECT_EQ(s.saved_revision, std::optional<std::uint64_t>(1));
  EXPECT_EQ(read_file(f.temp.path() / "p.vtpt"), before);
}

// A number without a readable text form has to stop the save before the file is touched, and the
// message must name the field so the user can find it.
TEST(SavePartTest, ANumberThatCannotBeReadBackIsRefusedBeforeAnythingIsWritten) {
  Fixture f;
  {
    auto p = testing::part_of(*f.store, f.part);
    // Placed in the document directly, under the exclusive lock, and not through
    // apply_part_operations, so the save is the first to look at the number.
    std::unique_lock lock(p->state_lock());
    part::Parameter bad;
    bad.name = "w";
    bad.value = part::Expr(1.0);
    // JSON has no spelling for NaN. The message expected below says parameters[0], so the small
    // part starts without parameters and this one is its first.
    bad.min = std::numeric_limits<double>::quiet_NaN();
    p->state().document.parameters.push_back(bad);
  }
  auto saved = save_part(*f.store, f.part, f.at("p.vtpt"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code, ErrorCode::kBadRequest);
  EXPECT_EQ(
      saved.error().message,
      "cannot save: parameters[0].min is not a finite number; give it a value and save again");
  EXPECT_FALSE(fs::exists(f.temp.path() / "p.vtpt"));
  EXPECT_FALSE(f.state().saved_revision);
}

// Checks which error wins when several apply, and that a missing path and an empty one are treated
// alike.
TEST(SavePartTest, LookupsComeBeforePathsAndEveryKindNeedsAPath) {
  Fixture f;
  // An id is enough for these three models: their rows are refused before the content of a
  // document matters.
  auto assembly = std::make_shared<OpenAssembly>();
  assembly->id = "m9";
  f.store->add_model({"m9", assembly});
  auto drawing = std::make_shared<OpenDrawing>();
  drawing->id = "m10";
  f.store->add_model({"m10", drawing});
  auto import = std::make_shared<OpenImport>();
  import->id = "m11";
  f.store->add_model({"m11", import});
  struct Row {
    const char* id;
    std::optional<std::string> path;
    ErrorCode code;
    const char* message;
  };
  // "m1" is the part opened by the fixture. The rows for "m11" and "m99" lack a path as well, yet
  // expect the lookup error, which proves that the model is looked up before the path is checked.
  const Row rows[] = {
      {"m1", std::nullopt, ErrorCode::kBadRequest, "save_part needs a path"},
      {"m1", std::string(), ErrorCode::kBadRequest, "save_part needs a path"},
      {"m9", std::string(), ErrorCode::kBadRequest, "save needs a path"},
      {"m10", std::nullopt, ErrorCode::kBadRequest, "saving needs a path"},
      {"m11", std::nullopt, ErrorCode::kBadRequest,
       "model 'm11' is an imported file, not an editable part"},
      {"m99", std::nullopt, ErrorCode::kNotFound, "no open model with id 'm99'"},
  };
  for (const Row& row : rows) {
    auto saved = save_part(*f.store, row.id, row.path);
    ASSERT_FALSE(saved) << row.id;
    EXPECT_EQ(saved.error().code, row.code) << row.id;
    EXPECT_EQ(saved.error().message, row.message) << row.id;
    // The hint belongs to the missing path alone, so the wording of the message picks the rows
    // that must carry it.
    if (std::string_view(row.message).ends_with("needs a path")) {
      EXPECT_EQ(saved.error().hint,
                std::optional<std::string>("the UI shows a Save dialog when no path is given"));
    }
  }
}

// A component path is relative to the assembly's folder. Saving within that folder must leave it
// alone, while saving to another folder must rewrite it so that it still reaches the same part
// file.
TEST(SaveAssemblyTest, RelativeComponentsFollowTheAssemblyIntoAnotherFolder) {
  Fixture f;
  fs::create_directories(f.temp.path() / "A");
  fs::create_directories(f.temp.path() / "B");
  // The temporary folder may itself be reached through a link. The canonical form keeps the exact
  // string comparisons below from failing over the spelling of one folder.
  const fs::path a = fs::canonical(f.temp.path() / "A");
  auto assembly = std::make_shared<OpenAssembly>();
  assembly->id = "m9";
  assembly->document =
      assembly::AssemblyDocument::deserialize(
          R"({"schema":"vantorel.assembly/1","name":"rig","components":[{"id":"c1","source":{"path":"bolt.vtpt"}}]})")
          .value();
  // Set by hand, with no file written yet: this is the folder from which "bolt.vtpt" is resolved.
  assembly->path = a / "rig.vtasm";
  assembly->revision = 3;
  f.store->add_model({"m9", assembly});

  // The part extension is swapped, so rig.vtpt means rig.vtasm, the assembly's own file in its own
  // folder.
  auto again = save_part(*f.store, "m9", (a / "rig.vtpt").string());
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(again.value().path, (a / "rig.vtasm").string());
  EXPECT_EQ(assembly->document.components[0].source.text(), "bolt.vtpt");  // same folder: untouched
  EXPECT_NE(read_file(a / "rig.vtasm").find("\"path\": \"bolt.vtpt\""), std::string::npos);

  auto moved = save_part(*f.store, "m9", (f.temp.path() / "B" / "rig").string());
  ASSERT_TRUE(moved) << moved.error().message;
  // The path changes in the open document and not just in the written text: "bolt.vtpt" becomes
  // the absolute path in folder A. Left relative, it would now point to B/bolt.vtpt.
  EXPECT_EQ(assembly->document.components[0].source.text(), (a / "bolt.vtpt").string());
  EXPECT_EQ(assembly->path, std::optional(fs::canonical(f.temp.path() / "B" / "rig.vtasm")));
  // The save records revision 3, the number set above, so rewriting the component path did not
  // count as an edit.
  EXPECT_EQ(assembly->saved_revision, std::optional<std::uint64_t>(3));
  EXPECT_NE(read_file(f.temp.path() / "B" / "rig.vtasm")
                .find("\"path\": \"" + (a / "bolt.vtpt").string() + "\""),
            std::string::npos);
}


// The three kinds a save writes, each opened in a store under a name and
// never saved.
enum class Kind { kPart, kAssembly, kDrawing };

// Returns the id of the new model. The name is set straight on the document, with no operation
// applied, so it adds no revision and no undo step that a test would have to allow for.
std::string open_named(ModelStore& store, Kind kind, const std::string& name) {
  switch (kind) {
    case Kind::kPart: {
      const std::string id = testing::open_small_part(store);
      auto p = testing::part_of(store, id);
      // The store already has this part, hence the lock. The assembly and the drawing below are
      // filled in before add_model, when nothing else can reach them.
      std::unique_lock lock(p->state_lock());
      p->state().document.name = name;
      return id;
    }
    case Kind::kAssembly: {
      auto a = std::make_shared<OpenAssembly>();
      a->id = store.next_model_id();
      a->document = assembly::AssemblyDocument::deserialize(
                        R"({"schema":"vantorel.assembly/1","name":"-","components":[]})")
                        .value();
      a->document.name = name;
      store.add_model({a->id, a});
      return a->id;
    }
    case Kind::kDrawing: {
      auto d = std::make_shared<OpenDrawing>();
      d->id = store.next_model_id();
      d->document.name = name;
      // A relative path to a part file. A test that opens a saved drawing again has to put a
      // bracket.vtpt into the same folder, as OpenDuringSaveTest does.
      d->document.source.model = "bracket.vtpt";
      store.add_model({d->id, d});
      return d->id;
    }
  }
  return {};
}

// The file a model records and the revision it records as saved there.
std::pair<std::optional<fs::path>, std::optional<std::uint64_t>> record_of(const ModelStore& store,
                                                                           const std::string& id) {
  // The id must belong to an open model. The copy holds a shared_ptr, so the model stays alive
  // while its fields are read.
  const OpenModel m = store.find_model(id).value();
  if (const auto* part = std::get_if<std::shared_ptr<OpenPart>>(&m.model)) {
    std::shared_lock lock((*part)->state_lock());
    // Both values are read under one lock, so they come from the same save even if another thread
    // is saving.
    return {(*part)->state().path, (*part)->state().saved_revision};
  }
  if (const auto* a = std::get_if<std::shared_ptr<OpenAssembly>>(&m.model)) {
    std::shared_lock lock((*a)->state_lock);
    return {(*a)->path, (*a)->saved_revision};
  }
  // What is left must be a drawing; for another kind, such as an import, std::get throws.
  const auto& d = std::get<std::shared_ptr<OpenDrawing>>(m.model);
  std::shared_lock lock(d->document_lock);
  return {d->path, d->saved_revision};
}

// The holder is saved first, then a second model is saved to a path that leads to the same file by
// one of six ways. The refusal must name the holder, leave both records and the bytes alone, and
// end once the holder is closed.
TEST(SaveHeldFileTest, AFileAnotherOpenModelRecordsIsRefusedNamingThatModel) {
  // How the saved path reaches the file the holder records.
  enum class Way { kSamePath, kLinkToIt, kHolderThroughLink, kHardLink, kThroughDotDot, kFileGone };
  struct Row {
    Kind holder;
    const char* held;  // the file the holder is saved to, in the test's folder
    Kind saver;
    const char* given;  // the path the saver is saved to
    Way way;
    // The holder's kind as the refusal words it. It differs from the saver's in the rows that
    // cross kinds.
    const char* kind_word;
  };
  const Row rows[] = {
      {Kind::kPart, "bee0.vtpt", Kind::kPart, "bee0.vtpt", Way::kSamePath, "part"},
      {Kind::kPart, "bee0.vtpt", Kind::kPart, "bee0", Way::kSamePath, "part"},  // the extension appended
      {Kind::kPart, "bee0.vtpt", Kind::kPart, "alias.vtpt", Way::kLinkToIt, "part"},
      {Kind::kPart, "alias.vtpt", Kind::kPart, "bee0.vtpt", Way::kHolderThroughLink, "part"},
      {Kind::kPart, "bee0.vtpt", Kind::kPart, "hard.vtpt", Way::kHardLink, "part"},
      {Kind::kPart, "bee0.vtpt", Kind::kPart, "sub/../bee0.vtpt", Way::kThroughDotDot, "part"},
      {Kind::kPart, "bee0.vtpt", Kind::kPart, "bee0.vtpt", Way::kFileGone, "part"},
      {Kind::kAssembly, "rig.vtasm", Kind::kAssembly, "rig.vtasm", Way::kSamePath, "assembly"},
      {Kind::kAssembly, "rig.vtasm", Kind::kAssembly, "rig.vtpt", Way::kSamePath, "assembly"},  // swapped
      {Kind::kAssembly, "rig.vtasm", Kind::kAssembly, "alias.vtasm", Way::kLinkToIt, "assembly"},
      {Kind::kDrawing, "sheet.vtdrw", Kind::kDrawing, "sheet.vtdrw", Way::kSamePath, "drawing"},
      {Kind::kDrawing, "sheet.vtdrw", Kind::kDrawing, "alias.vtdrw", Way::kLinkToIt, "drawing"},
      // Across kinds only a link can join two files.
      {Kind::kPart, "bee0.vtpt", Kind::kAssembly, "alias.vtasm", Way::kLinkToIt, "part"},
      {Kind::kAssembly, "rig.vtasm", Kind::kDrawing, "alias.vtdrw", Way::kLinkToIt, "assembly"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.held) + " / " + row.given);
    TempFolder temp;
    ModelStore store(testing::real_kernel());
    // Needed by the row that goes through "sub/..": on disk such a path resolves only if the
    // folder exists.
    fs::create_directories(temp.path() / "sub");
    const fs::path held = temp.path() / row.held;
    const fs::path given = temp.path() / row.given;
    // In this row the holder's path is the link and the saver's is the real file. The link must
    // exist before the holder saves, with an empty file behind it for the save to go through to.
    if (row.way == Way::kHolderThroughLink) {
      testing::write_file(given, "");
      fs::create_symlink(given, held);
    }
    const std::string holder = open_named(store, row.holder, "bee0");
    ASSERT_TRUE(save_part(store, holder, held.string()));
    const auto holder_record = record_of(store, holder);
    // These changes wait until the holder has saved, because a hard link needs an existing file
    // and a file must exist before it can be taken away. In the last case the model's record
    // outlives its file, and the path still counts as taken.
    switch (row.way) {
      case Way::kLinkToIt: fs::create_symlink(held, given); break;
      case Way::kHardLink: fs::create_hard_link(held, given); break;
      case Way::kFileGone: fs::remove(held); break;
      default: break;
    }
    // An empty string stands for a missing file, so the same comparison serves the row where the
    // file was removed.
    const std::string bytes = fs::exists(held) ? read_file(held) : std::string();

    const std::string saver = open_named(store, row.saver, "A");
    auto saved = save_part(store, saver, given.string());
    ASSERT_FALSE(saved);
    // The message shows the saver's own path after the extension rule and not the file a link
    // leads to: "bee0" is reported as bee0.vtpt, rig.vtpt as rig.vtasm, and alias.vtpt stays as it
    // is.
    const fs::path target = row.saver == Kind::kAssembly ? assembly_file_path(given)
                                                         : path_with_extension(given, row.saver == Kind::kPart ? "vtpt" : "vtdrw");
    EXPECT_EQ(saved.error().code, ErrorCode::kBadRequest);
    EXPECT_EQ(saved.error().message, "cannot save to " + target.string() +
                                         ": it is the file of the open " + row.kind_word +
                                         " \"bee0\" (model " + holder +
                                         "); save under another name, or close \"bee0\" first");
    // Nothing was written and neither model changed its record.
    EXPECT_EQ(fs::exists(held) ? read_file(held) : std::string(), bytes);
    EXPECT_EQ(fs::exists(held), row.way != Way::kFileGone);
    EXPECT_EQ(record_of(store, holder), holder_record);
    // An empty pair means that neither a path nor a saved revision was recorded, as for a model
    // that was never saved.
    EXPECT_EQ(record_of(store, saver), (std::pair<std::optional<fs::path>, std::optional<std::uint64_t>>()));
    // Once the holder is closed the file is free to take (across kinds the
    // write itself refuses the file of another format).
    ASSERT_TRUE(store.close_model(holder));
    auto again = save_part(store, saver, given.string());
    if (row.holder == row.saver) {
      EXPECT_TRUE(again) << again.error().message;
    } else {
      // The save still fails across kinds, so the check is that the reason is no longer the open
      // holder.
      ASSERT_FALSE(again);
      EXPECT_EQ(again.error().message.find("it is the file of the open"), std::string::npos) << again.error().message;
    }
  }
}

// Two models of one file (left from before opens found the open model, or
// a recovered copy beside the file's own): a copy that is unchanged is no
// reason to refuse the other's save to that file, a changed one is, and the
// refusal tells the two by their ids since they share the name.
TEST(SaveHeldFileTest, AnUnchangedCopyOfTheSameFileDoesNotHoldItBack) {
  struct Row {
    const char* what;
    bool other_changed;
    bool saves;
  };
  const Row rows[] = {
      {"the other copy unchanged", false, true},
      {"the other copy changed too", true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder temp;
    ModelStore store(testing::real_kernel());
    const fs::path file = temp.path() / "mine.vtpt";
    const std::string first = open_named(store, Kind::kPart, "mine");
    ASSERT_TRUE(save_part(store, first, file.string()));
    const std::string text = read_file(file);
    // Opened from bytes already read, which here gives a second model of the file instead of an
    // answer with the one that is open. The ASSERT_NE below guards this, as the test means nothing
    // with a single model.
    const auto copy = open_by_extension(
        store, file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 0.05);
    ASSERT_TRUE(copy) << copy.error().message;
    const std::string second = copy.value().model_id;
    ASSERT_NE(second, first);
    // Makes a copy count as changed by moving its revision past the saved one. The description
    // carries the model's id, so the file tells which of the two copies wrote it.
    const auto change = [&](const std::string& id) {
      auto p = testing::part_of(store, id);
      std::unique_lock lock(p->state_lock());
      p->state().document.name = "mine";
      part::Parameter marker;
      marker.name = "t";
      marker.description = "changed in " + id;
      p->state().document.parameters = {marker};
      p->state().revision += 1;
    };
    change(second);
    if (row.other_changed) change(first);
    // Either copy saving, whichever opened first.
    for (const auto& [saver, other] : {std::pair{second, first}, std::pair{first, second}}) {
      if (!row.other_changed && saver == first)
        continue;  // the first is unchanged: nothing to save
      // When both copies are changed, each of the two turns is refused, so the file still holds
      // the first text when the second turn begins. Otherwise the second copy is the one to save,
      // and it must succeed.
      auto saved = save_part(store, saver, file.string());
      EXPECT_EQ(static_cast<bool>(saved), row.saves) << (saved ? "" : saved.error().message);
      if (row.saves) {
        EXPECT_NE(read_file(file).find("changed in " + saver), std::string::npos);
      } else {
        EXPECT_EQ(saved.error().message, "cannot save to " + file.string() +
                                             ": it is the file of the open part \"mine\" (model " +
                                             other +
                                             "); save under another name, or close \"mine\" first");
        EXPECT_EQ(read_file(file), text);
      }
    }
  }
}

// Neither part records the file when the threads start, so checking for a holder and recording the
// new one have to act as one step. If both saves passed the check, one model would count as saved
// in a file that holds the other.
TEST(SaveHeldFileTest, TwoSavesToOneNewFileAtOnceLeaveOneModelRecordingIt) {
  TempFolder temp;
  ModelStore store(testing::real_kernel());
  const std::string target = (temp.path() / "one.vtpt").string();
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // Clears the file of the previous round; in the first round there is none, which fs::remove
    // does not treat as an error.
    fs::remove(target);
    const std::string x = open_named(store, Kind::kPart, "x");
    const std::string y = open_named(store, Kind::kPart, "y");
    // One flag for each thread, so the two writes do not meet; both are read after the joins.
    bool saved_x = false;
    bool saved_y = false;
    std::thread first([&] { saved_x = static_cast<bool>(save_part(store, x, target)); });
    std::thread second([&] { saved_y = static_cast<bool>(save_part(store, y, target)); });
    first.join();
    second.join();
    // Exactly one may win. Two successes would mean a lost file, and two refusals would leave the
    // user with nothing saved.
    ASSERT_NE(saved_x, saved_y);
    EXPECT_EQ(record_of(store, saved_x ? x : y).first, std::optional(fs::path(target)));
    EXPECT_EQ(record_of(store, saved_x ? y : x).first, std::nullopt);
    EXPECT_NE(read_file(target).find(saved_x ? "\"name\": \"x\"" : "\"name\": \"y\""), std::string::npos);
    // Closing both models frees the path, so the next round again starts with no holder.
    ASSERT_TRUE(store.close_model(x));
    ASSERT_TRUE(store.close_model(y));
  }
}

// The file changes after the open has read it and before a model stands for it. The model that
// comes out must match what the file holds by then, or the open must fail and leave no model of it
// behind.
TEST(OpenDuringSaveTest, AFileSavedBetweenItsReadAndItsModelOpensAsWhatItHolds) {
  struct Row {
    Kind kind;
    const char* file;
    const char* elsewhere;  // where the new content is saved first, for a replacement from outside
  };
  const Row rows[] = {{Kind::kPart, "bee.vtpt", "other.vtpt"},
                      {Kind::kAssembly, "rig.vtasm", "other.vtasm"},
                      {Kind::kDrawing, "sheet.vtdrw", "other.vtdrw"}};
  enum class Way { kSavedByAModel, kReplacedOnce, kReplacedAtEveryRead };
  for (const Row& row : rows) {
    // By a model of this program: that model holds the file now, and the
    // open answers it. From outside, once: the read is taken again and the
    // model holds the new file. At every read: the open gives up, leaving
    // nothing open of it.
    for (const Way way : {Way::kSavedByAModel, Way::kReplacedOnce, Way::kReplacedAtEveryRead}) {
      SCOPED_TRACE(std::string(row.file) + " way " + std::to_string(static_cast<int>(way)));
      TempFolder temp;
      ModelStore store(testing::real_kernel());
      // The part that the drawing row names as its source. It is written for the other kinds too,
      // where it does no harm.
      testing::write_file(temp.path() / "bracket.vtpt", write_part_file(testing::small_part(), {}, nullptr).value());
      const fs::path file = temp.path() / row.file;
      // Saved and closed, so the file holds "old" while no open model records it. What the first
      // read returns is thus known to be out of date once "new" is put there.
      const std::string old = open_named(store, row.kind, "old");
      ASSERT_TRUE(save_part(store, old, file.string()));
      ASSERT_TRUE(store.close_model(old));
      const std::string saver = open_named(store, row.kind, "new");
      std::string replacement;
      if (way != Way::kSavedByAModel) {
        // Saving elsewhere yields the bytes of "new" while the saver records the other file. In
        // these ways the replaced file has no holder in the store, just as if another program had
        // written it.
        ASSERT_TRUE(save_part(store, saver, (temp.path() / row.elsewhere).string()));
        replacement = read_file(temp.path() / row.elsewhere);
      }

      int reads = 0;
      // The callback runs once for each read, so `reads` counts how often the open had to start
      // again.
      auto opened = open_file(store, file, 0.05, [&] {
        // The first call goes on to change the file. Later calls leave it alone, except in the way
        // that replaces it at every read.
        if (reads++ > 0 && way != Way::kReplacedAtEveryRead) return;
        if (way == Way::kSavedByAModel) {
          // This save runs inside the open and on the same thread, so it can finish only if the
          // open holds no lock that the save waits for.
          EXPECT_TRUE(save_part(store, saver, file.string()));
        } else {
          // A new file in the path's place, as a save of another program puts it.
          const fs::path next = temp.path() / "next";
          // Written aside and renamed into place, so the path gets a new file in one step. From
          // the second replacement on the bytes are the same as before, and it must still be
          // noticed as a replacement.
          testing::write_file(next, replacement);
          fs::rename(next, file);
        }
      });
      // The open models of the row's kind (a drawing's source part stays open, as after any open of it).
      const regen::ModelKind kind = describe_model(store, saver).value().kind;
      const auto open_ids = [&] {
        std::vector<std::string> ids;
        for (const auto& m : summarize_open_models(store))
          if (m.kind == kind) ids.push_back(m.model_id);
        return ids;
      };
      EXPECT_NE(read_file(file).find("\"name\": \"new\""), std::string::npos);
      if (way == Way::kReplacedAtEveryRead) {
        ASSERT_FALSE(opened);
        // Three reads, each overtaken by a replacement, and then the open gives up with an error
        // that asks the user to open the file again.
        EXPECT_EQ(reads, 3);
        EXPECT_EQ(opened.error().code, ErrorCode::kIo);
        EXPECT_EQ(opened.error().message,
                  "cannot open " + file.string() + ": it was replaced while it was being opened; open it again");
        // The saver is the one model left of this kind, so the attempts that failed left nothing
        // open.
        EXPECT_EQ(open_ids(), std::vector<std::string>{saver});
        continue;
      }
      ASSERT_TRUE(opened) << opened.error().message;
      EXPECT_EQ(opened.value().name, "new");
      // The recorded path may be spelled differently from the one given, so both are brought to
      // canonical form first.
      EXPECT_EQ(fs::canonical(*record_of(store, opened.value().model_id).first), fs::canonical(file));
      if (way == Way::kSavedByAModel) {
        // One model of the file: the one that saved it.
        EXPECT_EQ(reads, 1);
        EXPECT_TRUE(opened.value().already_open);
        EXPECT_EQ(opened.value().model_id, saver);
        EXPECT_EQ(open_ids(), std::vector<std::string>{saver});
      } else {
        // The model of the first read is gone: the one opened holds the file's content.
        EXPECT_EQ(reads, 2);
        EXPECT_FALSE(opened.value().already_open);
        // The saver was opened first and is listed first. A third id would be the model of the
        // outdated first read.
        EXPECT_EQ(open_ids(), (std::vector<std::string>{saver, opened.value().model_id}));
      }
    }
  }
}

// How another program writes a file: a new file renamed into its place, or
// the same file written anew.
enum class OtherWrite { kRenamedOver, kInPlace };

// The two ways differ in what else sees the change. Written in place, the file keeps its identity
// and a hard link to it shows the new bytes; renamed over, the path gets a new file and an older
// hard link keeps the old one.
void other_program_writes(const fs::path& path, const std::string& bytes, OtherWrite how) {
  if (how == OtherWrite::kInPlace) return testing::write_file(path, bytes);
  // The helper file lies in the same folder, so the rename stays within one file system.
  testing::write_file(path.string() + ".incoming", bytes);
  fs::rename(path.string() + ".incoming", path);
}

// True for this one refusal. A save that fails for another reason gives false, so a test cannot
// take an I/O error for the question.
bool refused_as_changed(const base::Result<SavedFile, operation::OpError>& saved) {
  return !saved && saved.error().message.find(kChangedOnDisk) != std::string::npos;
}

// The word to write over a changed file answers the question about that
// file: a file the other program wrote again after the question asks
// again, and a word given without any question asks first.
TEST(SaveOverChangedFileTest, TheAnswerCoversTheFileItWasAskedAbout) {
  for (const OtherWrite how : {OtherWrite::kRenamedOver, OtherWrite::kInPlace}) {
    SCOPED_TRACE(how == OtherWrite::kInPlace ? "written in place" : "renamed over");
    Fixture f;
    const fs::path a = f.temp.path() / "a.vtpt";
    ASSERT_TRUE(save_part(*f.store, f.part, a.string()));
    // Gives the part the name "q", by which its own text is recognised in the file further down.
    f.edit();
    other_program_writes(a, "theirs, first", how);
    // This refusal is the question. What the file held at this moment is what a later `true` is
    // measured against.
    EXPECT_TRUE(refused_as_changed(save_part(*f.store, f.part, a.string())));
    // The question is up; the other program writes again before the answer.
    other_program_writes(a, "theirs, written again", how);
    // The word is given, but the file has changed since the question, so it is refused. That
    // refusal asks about the newer bytes, which is why the same call succeeds right after it.
    EXPECT_TRUE(refused_as_changed(save_part(*f.store, f.part, a.string(), true)));
    EXPECT_EQ(read_file(a), "theirs, written again");
    // Asked about this file, the answer writes over it.
    ASSERT_TRUE(save_part(*f.store, f.part, a.string(), true));
    EXPECT_NE(read_file(a).find("\"q\""), std::string::npos);
    // A touch after the question leaves the bytes asked about: still covered.
    other_program_writes(a, "theirs, third", how);
    EXPECT_TRUE(refused_as_changed(save_part(*f.store, f.part, a.string())));
    // The same bytes once more; in the renaming case they even sit in a new file. The answer still
    // holds, so it is tied to what the file contains.
    other_program_writes(a, "theirs, third", how);
    ASSERT_TRUE(save_part(*f.store, f.part, a.string(), true));
    // The save answered the question: a change after it asks anew, even
    // with the word given at once.
    other_program_writes(a, "theirs, fourth", how);
    // The earlier question was used up by the save that answered it, so `true` finds none to
    // answer and the first attempt asks.
    EXPECT_TRUE(refused_as_changed(save_part(*f.store, f.part, a.string(), true)));
    EXPECT_EQ(read_file(a), "theirs, fourth");
  }
}

// A file the model was saved to before stays known after a Save As
// elsewhere: saving back onto it once another program wrote there asks,
// as a save to the model's own file does; a file the model never read or
// wrote is the file dialog's to ask about, and the model's own bytes put
// back are no change.
TEST(SaveOverChangedFileTest, EveryRouteOntoAChangedFileTheModelKnewAsks) {
  for (const OtherWrite how : {OtherWrite::kRenamedOver, OtherWrite::kInPlace}) {
    SCOPED_TRACE(how == OtherWrite::kInPlace ? "written in place" : "renamed over");
    Fixture f;
    const fs::path a = f.temp.path() / "a.vtpt";
    const fs::path b = f.temp.path() / "b.vtpt";
    const fs::path c = f.temp.path() / "c.vtpt";
    ASSERT_TRUE(save_part(*f.store, f.part, a.string()));
    const std::string mine = read_file(a);
    // From here on the model records b.vtpt, and a.vtpt is a file it merely used to have.
    ASSERT_TRUE(save_part(*f.store, f.part, b.string()));
    other_program_writes(a, "theirs", how);
    EXPECT_TRUE(refused_as_changed(save_part(*f.store, f.part, a.string())));
    EXPECT_EQ(read_file(a), "theirs");
    // The refused save to a.vtpt must not move the record away from b.vtpt.
    EXPECT_EQ(f.state().path, std::optional(b));
    ASSERT_TRUE(save_part(*f.store, f.part, a.string(), true));
    EXPECT_EQ(f.state().path, std::optional(a));
    // b is now an earlier file of the model's too.
    other_program_writes(b, "theirs at b", how);
    EXPECT_TRUE(refused_as_changed(save_part(*f.store, f.part, b.string())));
    EXPECT_EQ(read_file(b), "theirs at b");
    testing::write_file(c, "never the model's");
    // The file exists and holds foreign bytes, yet the save goes through at once: this model has
    // no knowledge of c.vtpt that the bytes could contradict.
    EXPECT_TRUE(save_part(*f.store, f.part, c.string()));
    // The part is not edited in this test, so its saves write the same text. The bytes of c.vtpt
    // are therefore the ones the model last wrote to a.vtpt, and putting them back is no change.
    other_program_writes(a, read_file(c), how);
    EXPECT_TRUE(save_part(*f.store, f.part, a.string()));
    EXPECT_EQ(read_file(a), mine);
  }
}

// What a path reaches now is compared with the file the model knows under
// that path: a link put in the file's place, or the link the model was
// opened through made to lead elsewhere, reaches another file, which asks
// even when it holds the model's own bytes; another link to the model's
// own file finds what the model knows of it.
TEST(SaveOverChangedFileTest, APathThatNowReachesAnotherFileAsks) {
  // The first two changes make the known path lead to a different file. The other two change the
  // model's own file and reach it by a second name.
  enum class Change {
    kReplacedByALink,
    kItsLinkRetargeted,
    kWrittenAndReachedByAnotherLink,
    kWrittenAndReachedByAHardLink
  };
  for (const Change change :
       {Change::kReplacedByALink, Change::kItsLinkRetargeted,
        Change::kWrittenAndReachedByAnotherLink, Change::kWrittenAndReachedByAHardLink}) {
    // The run with the model's own bytes shows that equal content is no excuse when the path leads
    // to another file.
    for (const bool their_bytes_are_mine : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(change)) +
                   (their_bytes_are_mine ? ", the model's bytes" : ""));
      Fixture f;
      const fs::path u = f.temp.path() / "u.vtpt";
      const fs::path link = f.temp.path() / "link.vtpt";
      const fs::path theirs = f.temp.path() / "theirs.vtpt";
      ASSERT_TRUE(save_part(*f.store, f.part, u.string()));
      const std::string mine = read_file(u);
      testing::write_file(theirs, their_bytes_are_mine ? mine : "theirs");
      fs::path saved_to = u;
      switch (change) {
        case Change::kReplacedByALink:
          fs::remove(u);
          fs::create_symlink(theirs, u);
          break;
        case Change::kItsLinkRetargeted:
          fs::create_symlink(u, link);
          // The save through the link makes the model know its file under that path. Without it,
          // the link would be a path new to the model and there would be nothing to compare.
          ASSERT_TRUE(save_part(*f.store, f.part, link.string()));
          fs::remove(link);
          fs::create_symlink(theirs, link);
          saved_to = link;
          break;
        case Change::kWrittenAndReachedByAnotherLink:
          // Goes on with the next value of the inner loop; `continue` inside a switch belongs to
          // the loop around it.
          if (their_bytes_are_mine) continue;  // the same bytes in place are no change
          fs::create_symlink(u, link);
          // A symbolic link follows the name, so a new file renamed over u.vtpt is what the link
          // reaches next.
          other_program_writes(u, "theirs", OtherWrite::kRenamedOver);
          saved_to = link;
          break;
        case Change::kWrittenAndReachedByAHardLink:
          if (their_bytes_are_mine) continue;
          fs::create_hard_link(u, link);
          // Must be written in place: a rename would give u.vtpt a new file and leave the hard
          // link with the old, unchanged one.
          other_program_writes(u, "theirs", OtherWrite::kInPlace);
          saved_to = link;
          break;
      }
      const std::string before = read_file(saved_to);
      f.edit();
      EXPECT_TRUE(refused_as_changed(save_part(*f.store, f.part, saved_to.string())));
      // The refusal must leave both places alone: the file a link may lead to, and what the saved
      // path itself reaches.
      EXPECT_EQ(read_file(theirs), their_bytes_are_mine ? mine : "theirs");
      EXPECT_EQ(read_file(saved_to), before);
      // Asked about, the answer writes where the path leads.
      ASSERT_TRUE(save_part(*f.store, f.part, saved_to.string(), true));
      EXPECT_NE(read_file(saved_to).find("\"q\""), std::string::npos);
    }
  }
}

// Something that is no regular file in the file's place (a folder, a FIFO,
// a link to one) cannot be written over whatever the user answers: refused
// in its own words, the word to write over it changing nothing. A regular
// file too large to key is asked about by its stamp and then written.
TEST(SaveOverChangedFileTest, WhatNoSaveCanWriteOverIsRefusedWithoutAQuestion) {
  // A folder and a FIFO can each stand under the model's path, and a link can lead to such a
  // thing. Asking whether to write over them would offer a choice that no save could carry out.
  enum class Put { kFolder, kFifo, kLinkToAFifo };
  const std::pair<Put, std::string_view> rows[] = {{Put::kFolder, "Is a directory"},
                                                   {Put::kFifo, "not a regular file"},
                                                   {Put::kLinkToAFifo, "not a regular file"}};
  for (const auto& [put, said] : rows) {
    SCOPED_TRACE(static_cast<int>(put));
    Fixture f;
    const fs::path u = f.temp.path() / "u.vtpt";
    ASSERT_TRUE(save_part(*f.store, f.part, u.string()));
    f.edit();
    fs::remove(u);
    // For the link case the FIFO gets a path of its own and u.vtpt points to it; otherwise it
    // stands at u.vtpt itself.
    const fs::path fifo = put == Put::kLinkToAFifo ? f.temp.path() / "pipe" : u;
    if (put == Put::kFolder) {
      fs::create_directory(u);
    } else {
      // Opening a FIFO for writing normally waits for a reader, and there is none here. The save
      // must notice what it is before such an open, or the test would hang.
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      if (put == Put::kLinkToAFifo) fs::create_symlink(fifo, u);
    }
    // The word is given twice because a first `true` may count as no more than the question, as
    // the tests above show. Here the second attempt has to fail in the same way.
    for (const bool over_changed_file : {false, true, true}) {
      const auto saved = save_part(*f.store, f.part, u.string(), over_changed_file);
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error().message.find(kChangedOnDisk), std::string::npos)
          << saved.error().message;
      EXPECT_TRUE(saved.error().message.starts_with("cannot write " + u.string() + ": "))
          << saved.error().message;
      EXPECT_NE(saved.error().message.find(said), std::string::npos) << saved.error().message;
    }
    // Whatever was put there must still be there after three attempts. Both checks follow links,
    // so the linked FIFO is covered too.
    EXPECT_EQ(put == Put::kFolder, fs::is_directory(u));
    EXPECT_EQ(put != Put::kFolder, fs::is_fifo(u));
  }

  Fixture f;
  const fs::path u = f.temp.path() / "u.vtpt";
  ASSERT_TRUE(save_part(*f.store, f.part, u.string()));
  f.edit();
  // Sparse: over the read cap by its size, without the disk it names.
  other_program_writes(u, "theirs", OtherWrite::kRenamedOver);
  // One byte over the limit for reading, so the content cannot be compared in full and the
  // question has to rest on other facts about the file.
  fs::resize_file(u, kMaxFileBytes + 1);
  EXPECT_TRUE(refused_as_changed(save_part(*f.store, f.part, u.string())));
  // The size is unchanged, so asking did not cut the file short.
  EXPECT_EQ(fs::file_size(u), kMaxFileBytes + 1);
  ASSERT_TRUE(save_part(*f.store, f.part, u.string(), true));
  EXPECT_NE(read_file(u).find("\"q\""), std::string::npos);
}

// An extension that belongs to another kind is refused, since the file would promise content it
// does not have. Other endings are taken as part of the name and get the kind's own extension
// after them.
TEST(SaveKindTest, AnotherKindsExtensionIsRefusedWithNothingWritten) {
  struct Row {
    Kind kind;
    const char* given;
    const char* written;  // none: refused
    const char* message;
  };
  // The comparison ignores case, but the message repeats the extension as typed, so .VTDRW and
  // .Vtasm appear in that form. The braces stand for the path, which is known once the temporary
  // folder exists.
  const Row rows[] = {
      {Kind::kPart, "bee3.vtasm", nullptr, "cannot save a part as {}: .vtasm files hold assemblies; a part's file ends in .vtpt"},
      {Kind::kPart, "bee3.VTDRW", nullptr, "cannot save a part as {}: .VTDRW files hold drawings; a part's file ends in .vtpt"},
      {Kind::kAssembly, "rig.vtdrw", nullptr,
       "cannot save an assembly as {}: .vtdrw files hold drawings; an assembly's file ends in .vtasm"},
      {Kind::kDrawing, "sheet.vtpt", nullptr, "cannot save a drawing as {}: .vtpt files hold parts; a drawing's file ends in .vtdrw"},
      {Kind::kDrawing, "sheet.Vtasm", nullptr,
       "cannot save a drawing as {}: .Vtasm files hold assemblies; a drawing's file ends in .vtdrw"},
      // Kept as they were: the own extension, an assembly's part extension
      // swapped, and any other extension with the own one appended.
      {Kind::kPart, "bee3.VTPT", "bee3.VTPT", nullptr},
      {Kind::kAssembly, "rig.vtpt", "rig.vtasm", nullptr},
      {Kind::kPart, "plan.dxf", "plan.dxf.vtpt", nullptr},
      {Kind::kDrawing, "sheet.pdf", "sheet.pdf.vtdrw", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.given);
    TempFolder temp;
    ModelStore store(testing::real_kernel());
    const std::string id = open_named(store, row.kind, "m");
    const fs::path given = temp.path() / row.given;
    auto saved = save_part(store, id, given.string());
    if (row.written != nullptr) {
      ASSERT_TRUE(saved) << saved.error().message;
      EXPECT_EQ(saved.value().path, (temp.path() / row.written).string());
      continue;
    }
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, ErrorCode::kBadRequest);
    std::string message = row.message;
    message.replace(message.find("{}"), 2, given.string());
    EXPECT_EQ(saved.error().message, message);
    // The folder must be completely empty, which also rules out a helper file left over from an
    // abandoned write.
    EXPECT_TRUE(fs::is_empty(temp.path()));
    EXPECT_EQ(record_of(store, id).first, std::nullopt);
  }
}

// Three edits and two undos give a history with entries on both sides. The rename must reach every
// entry, add one revision and no step, and leave undo and redo working from end to end.
TEST(TakeFileNameTest, APartTakesTheNameWithItsUndoAndRedoListsWhole) {
  TempFolder temp;
  ModelStore store(testing::real_kernel());
  const std::string id = open_named(store, Kind::kPart, "Stepper");
  ASSERT_TRUE(save_part(store, id, (temp.path() / "Stepper.vtpt").string()));
  for (const char* distance : {"6", "7", "8"}) {
    const std::string ops = std::string(R"([{"op":"update_feature","id":"e1","patch":{"distance":)") + distance + "}}]";
    ASSERT_TRUE(apply_part_operations(store, id, testing::ops_from(ops.c_str()), false, true));
  }
  // `true` undoes and `false` redoes. From distance 8 the two undos go back to 6, leaving the
  // starting state in the undo list and the states for 8 and 7 in the redo list.
  ASSERT_TRUE(undo_redo(store, id, true));
  ASSERT_TRUE(undo_redo(store, id, true));
  // A copy taken before the rename. The expected documents are built from it, with nothing changed
  // but the name.
  const PartState before = [&] {
    auto p = testing::part_of(store, id);
    std::shared_lock lock(p->state_lock());
    return p->state();
  }();
  ASSERT_EQ(before.undo.size(), 1u);
  ASSERT_EQ(before.redo.size(), 2u);

  ASSERT_TRUE(take_file_name(store, id, "copy-for-review"));
  // Reads the part anew at each call, unlike the fixed copies `before` and `after`.
  const auto now = [&] {
    auto p = testing::part_of(store, id);
    std::shared_lock lock(p->state_lock());
    return p->state();
  };
  PartState after = now();
  EXPECT_EQ(after.document.name, "copy-for-review");
  // One step up, so a window that compares revisions notices the new name.
  EXPECT_EQ(after.revision, before.revision + 1);
  EXPECT_EQ(after.result, before.result);  // nothing regenerated
  ASSERT_EQ(after.undo.size(), 1u);
  ASSERT_EQ(after.redo.size(), 2u);
  // Every state of the history keeps its features and takes the name.
  for (std::size_t i = 0; i < 2; ++i) {
    part::PartDocument expected = before.redo[i].document();
    expected.name = "copy-for-review";
    EXPECT_EQ(after.redo[i].document(), expected) << i;
  }
  part::PartDocument oldest = before.undo[0].document();
  oldest.name = "copy-for-review";
  EXPECT_EQ(after.undo[0].document(), oldest);

  // Both redos and all three undos step through the edits under the new name.
  for (std::size_t i : {1u, 0u}) {
    // The last entry of the redo list comes first: index 1 leads back to distance 7, then index 0
    // to distance 8.
    ASSERT_TRUE(undo_redo(store, id, false)) << i;
    part::PartDocument expected = before.redo[i].document();
    expected.name = "copy-for-review";
    EXPECT_EQ(now().document, expected) << i;
  }
  EXPECT_FALSE(undo_redo(store, id, false));
  // Three undos lead from distance 8 through 7 and 6 to the state before the first edit. The
  // rename is no step of its own, so a fourth has nothing to undo.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(undo_redo(store, id, true)) << i;
  EXPECT_EQ(now().document.name, "copy-for-review");
  EXPECT_FALSE(undo_redo(store, id, true));

  // A blank name or a model that is not open changes nothing.
  const std::uint64_t revision = now().revision;
  EXPECT_FALSE(take_file_name(store, id, "  "));
  EXPECT_FALSE(take_file_name(store, "m99", "x"));
  EXPECT_EQ(now().revision, revision);
}

// The same rule for the kinds that keep their history in other structures. The last row also shows
// that blanks around the name are dropped, so " sheet " is kept as "sheet".
TEST(TakeFileNameTest, AssembliesAndDrawingsKeepTheirHistoryLengths) {
  struct Row {
    Kind kind;
    const char* given;
    const char* name;  // as kept
  };
  const Row rows[] = {
      {Kind::kAssembly, "Bench frame", "Bench frame"},
      {Kind::kDrawing, "Bracket sheet", "Bracket sheet"},
      {Kind::kDrawing, " sheet ", "sheet"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.given);
    ModelStore store(testing::real_kernel());
    const std::string id = open_named(store, row.kind, "Frame");
    const OpenModel m = store.find_model(id).value();
    std::vector<std::string> names;
    std::uint64_t revision = 0;
    std::size_t undo = 0;
    std::size_t redo = 0;
    // Collects the current name, the names in both lists, the revision and the list lengths. The
    // names are cleared first, as it runs once before the rename and once after.
    const auto read = [&] {
      names.clear();
      if (row.kind == Kind::kAssembly) {
        const auto& a = std::get<std::shared_ptr<OpenAssembly>>(m.model);
        names.push_back(a->document.name);
        for (const auto& e : a->undo) names.push_back(e.document.name);
        for (const auto& e : a->redo) names.push_back(e.document.name);
        revision = a->revision;
        undo = a->undo.size();
        redo = a->redo.size();
      } else {
        const auto& d = std::get<std::shared_ptr<OpenDrawing>>(m.model);
        names.push_back(d->document.name);
        for (const auto& e : d->undo) names.push_back(e.name);
        for (const auto& e : d->redo) names.push_back(e.name);
        revision = d->revision;
        undo = d->undo.size();
        redo = d->redo.size();
      }
    };
    // The history is put together by hand, with one undo and three redo entries, because the
    // lengths and the names are what counts here and no real edits are needed.
    if (row.kind == Kind::kAssembly) {
      const auto& a = std::get<std::shared_ptr<OpenAssembly>>(m.model);
      a->undo.push_back({a->document, nullptr});
      a->redo.assign(3, {a->document, nullptr});
    } else {
      const auto& d = std::get<std::shared_ptr<OpenDrawing>>(m.model);
      d->undo.push_back(d->document);
      d->redo.assign(3, d->document);
    }
    read();
    const std::uint64_t before = revision;
    ASSERT_TRUE(take_file_name(store, id, row.given));
    read();
    // Five names: the document itself, one undo entry and three redo entries.
    EXPECT_EQ(names, std::vector<std::string>(5, row.name));
    EXPECT_EQ(revision, before + 1);
    EXPECT_EQ(undo, 1u);
    EXPECT_EQ(redo, 3u);
  }
}

// When the name changes, the file is written twice: once under the old name and once after the
// rename. The checks make sure that the result, the record and the file all belong to the second
// write.
TEST(SaveTakingFileNameTest, AModelSavedUnderAnotherFilesNameTakesItAndTheFileHoldsIt) {
  struct Row {
    Kind kind;
    const char* file;
    const char* name;  // the model's name after the save
    bool took;
  };
  const Row rows[] = {
      {Kind::kPart, "Pump housing.vtpt", "Pump housing", true},
      {Kind::kPart, "pump.VTPT", "pump", true},
      {Kind::kPart, "frame.vtpt", "Frame", false},  // the model's own name in another case
      {Kind::kAssembly, "Bench.vtasm", "Bench", true},
      {Kind::kAssembly, "FRAME.vtasm", "Frame", false},
      {Kind::kDrawing, "Sheet 2.vtdrw", "Sheet 2", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    TempFolder temp;
    ModelStore store(testing::real_kernel());
    const std::string id = open_named(store, row.kind, "Frame");
    const std::string path = (temp.path() / row.file).string();
    auto saved = save_taking_file_name(store, id, path);
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(saved->took_name, row.took);
    const auto described = describe_model(store, id).value();
    EXPECT_EQ(described.name, row.name);
    // The file holds the name and the revision the model shows; the model records both as saved.
    EXPECT_NE(read_file(path).find("\"name\": \"" + std::string(row.name) + "\""), std::string::npos);
    // After a rename the model is one revision further on. Returning the result of the first write
    // would report a revision the file no longer holds and make the model look changed.
    EXPECT_EQ(saved->saved.revision, record_of(store, id).second);
    EXPECT_EQ(record_of(store, id).second, described.revision);
    // Saved again to that file, nothing is renamed.
    auto again = save_taking_file_name(store, id, path);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->took_name);
    // The second save finds the name in place, so it must add no revision; otherwise a plain save
    // would show up as a change in the window.
    EXPECT_EQ(describe_model(store, id).value().revision, described.revision);
  }
}

// Drawings whose names were derived from the part follow its rename. One named by hand and one
// made from another part must stay as they are, even though that other part had the same name.
TEST(SaveTakingFileNameTest, TheDrawingsNamedAfterAPartFollowItsNewNameAndNoTwoShareOne) {
  for (const auto& [before, file, after] :
       {std::tuple{"Part 3", "Lid.vtpt", "Lid"}, {"Frame", "frame 2.VTPT", "frame 2"}}) {
    SCOPED_TRACE(file);
    TempFolder temp;
    ModelStore store(testing::real_kernel());
    const std::string id = open_named(store, Kind::kPart, before);
    // A second part with the same name, so a match by name alone would also rename the drawing
    // that belongs to this one.
    const std::string other = open_named(store, Kind::kPart, before);
    const auto drawing_named = [&](const std::string& source, std::optional<std::string> name) {
      NewDrawingRequest request;
      request.source = source;
      request.views = base::json::parse(R"(["front"])").value();
      request.name = std::move(name);
      auto made = new_drawing(store, request);
      // EXPECT and not ASSERT, because the lambda returns a string and ASSERT needs a function
      // that returns nothing.
      EXPECT_TRUE(made) << made.error().message;
      return made ? made->model_id : std::string();
    };
    // Made in turn: the first, a second of the part, one named by hand and
    // one of another part of the same name.
    const std::vector<std::string> drawings = {
        drawing_named(id, std::nullopt), drawing_named(id, std::nullopt),
        drawing_named(id, "Sheet of mine"), drawing_named(other, std::nullopt)};
    const auto names = [&] {
      std::vector<std::string> out;
      for (const std::string& d : drawings) out.push_back(describe_model(store, d).value().name);
      return out;
    };
    const std::string b(before), a(after);
    // The numbers run across both parts: the drawing of the second part gets 3, since "Part 3
    // drawing" and "Part 3 drawing 2" are taken by then. The one named by hand uses up no number.
    EXPECT_EQ(names(), (std::vector<std::string>{b + " drawing", b + " drawing 2", "Sheet of mine",
                                                 b + " drawing 3"}));
    const auto revision = describe_model(store, drawings[0]).value().revision;

    auto saved = save_taking_file_name(store, id, (temp.path() / file).string());
    ASSERT_TRUE(saved) << saved.error().message;
    ASSERT_TRUE(saved->took_name);
    // The first two swap the part's old name for the new one and keep their numbering. The last
    // stays "Part 3 drawing 3", although the lower numbers have become free.
    EXPECT_EQ(names(), (std::vector<std::string>{a + " drawing", a + " drawing 2", "Sheet of mine",
                                                 b + " drawing 3"}));
    // A renamed drawing shows a new revision, as a renamed part does.
    EXPECT_GT(describe_model(store, drawings[0]).value().revision, revision);
  }
}

// Saves under a new name while there are steps to redo, once after a single undo and once after
// undoing all three edits. A rename recorded as an ordinary edit would empty the redo list.
TEST(SaveTakingFileNameTest, APartSavedAsAnotherNameKeepsEveryRedo) {
  for (int undone : {1, 3}) {
    SCOPED_TRACE(undone);
    TempFolder temp;
    ModelStore store(testing::real_kernel());
    const std::string id = open_named(store, Kind::kPart, "Stepper");
    // The file has the part's own name, so this first save renames nothing and the history below
    // consists of the three edits.
    ASSERT_TRUE(save_taking_file_name(store, id, (temp.path() / "Stepper.vtpt").string()));
    for (const char* distance : {"6", "7", "8"}) {
      const std::string ops = std::string(R"([{"op":"update_feature","id":"e1","patch":{"distance":)") + distance + "}}]";
      ASSERT_TRUE(apply_part_operations(store, id, testing::ops_from(ops.c_str()), false, true));
    }
    const auto document = [&] {
      auto p = testing::part_of(store, id);
      std::shared_lock lock(p->state_lock());
      return p->state().document;
    };
    // What the redos must end at: the document with distance 8, with the new name already in
    // place.
    part::PartDocument last = document();
    last.name = "copy-for-review";
    for (int i = 0; i < undone; ++i) ASSERT_TRUE(undo_redo(store, id, true));
    auto saved = save_taking_file_name(store, id, (temp.path() / "copy-for-review.vtpt").string());
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->took_name);
    for (int i = 0; i < undone; ++i) ASSERT_TRUE(undo_redo(store, id, false)) << i;
    EXPECT_FALSE(undo_redo(store, id, false));
    EXPECT_EQ(document(), last);
  }
}

// An assistant's Save As under another name at the moment of the user's
// Ctrl+S of the model's own file: whichever runs first, the model ends named
// after the file it records, which holds its last revision.
TEST(SaveTakingFileNameTest, TwoSavesAtOnceLeaveTheNameAndTheFileOfOneSave) {
  TempFolder temp;
  ModelStore store(testing::real_kernel());
  const std::string id = open_named(store, Kind::kPart, "a0");
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const std::string own = (temp.path() / ("a" + std::to_string(round) + ".vtpt")).string();
    const std::string other = (temp.path() / ("x" + std::to_string(round) + ".vtpt")).string();
    // Gives the model this round's own file and name before the race, so one of the two saves goes
    // to its own file and the other to a new one.
    ASSERT_TRUE(save_taking_file_name(store, id, own));
    // Both threads wait here until the other has arrived, which makes their saves overlap more
    // often than their start times alone would.
    std::latch start(2);
    const auto save = [&](const std::string& path) {
      start.arrive_and_wait();
      // Neither save may be refused, whichever comes first: the one that runs second has to find
      // the model and its files in a state it can save from.
      EXPECT_TRUE(save_taking_file_name(store, id, path));
    };
    std::thread assistant(save, other);
    std::thread user(save, own);
    assistant.join();
    user.join();
    const regen::ModelInfo now = describe_model(store, id).value();
    // Name and path must come from the same save. If the first write, the rename and the second
    // write of one save could mix with those of the other, the model might be named a5 while it
    // records x5.vtpt.
    EXPECT_EQ(now.name + ".vtpt", fs::path(now.source_path).filename().string());
    // The recorded file holds the last revision, so the rename done by the later save was written
    // out as well.
    EXPECT_EQ(now.dirty, std::optional(false));
    EXPECT_NE(read_file(now.source_path).find("\"name\": \"" + now.name + "\""), std::string::npos);
  }
}

}  // namespace
}  // namespace vantorel::core::document
