/*
 * Drives crash-recovery snapshots against real files in a temporary folder and checks what lands
 * on disk. A test puts models straight into a ModelStore, sets their path, revision and saved
 * revision, calls RecoveryState::snapshot, then reads the session folder back through the document
 * parsers. Those inputs, plus any open sketch work, decide whether a call writes a document file
 * with its JSON record, removes an earlier pair, or answers an error. Files change only when a
 * recovery call runs, so a test edits the model first and snapshots after. Listing earlier runs
 * and repointing drawings at a newly saved source are covered on the same setup, and no state
 * passes between tests.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <iterator>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/json/json.hpp"
#include "core/document/files/part_file.hpp"
#include "core/document/recovery/recovery_entry.hpp"
#include "core/document/store/model_store.hpp"
#include "shell/files/recovery_state.hpp"

namespace vantorel::shell::files {
namespace {

namespace fs = std::filesystem;
namespace doc = core::document;
namespace json = base::json;
using core::operation::ErrorCode;

// Owns one uniquely named folder under the system's temporary path for as long as the object
// lives. The destructor deletes the whole tree, so anything read from it must be read before the
// owner goes out of scope.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string, and path_ may be taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "svc-recovery-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempFolder() {
    // The overload with an error code reports a failed removal instead of throwing, which matters
    // because an exception leaving a destructor ends the process.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Returns the file's exact bytes; binary mode keeps line endings as stored, so the size can be
// compared with a record's byte count. A file that cannot be opened gives an empty string, not an
// error, so a missing file shows up only in the caller's comparison.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Builds a part with one sketch, "s1", holding a 20 by 10 rectangle; the sketch tests address that
// id and change that width. The name is pasted into the JSON unescaped, so it must hold no quote
// or backslash.
core::part::PartDocument small_part(const std::string& name) {
  const std::string text = R"({"schema":"vantorel.part/1","name":")" + name +
                           R"(","features":[{"id":"s1","type":"sketch","plane":{"base":"XY"},)"
                           R"("profiles":[{"kind":"rect","width":20,"height":10}]}]})";
  auto document = core::part::read_part_document(json::parse(text).value()).value();
  EXPECT_TRUE(core::part::PartDocument::validate(document));
  return document;
}

// A store holding models put in directly: the snapshot reads documents and
// revisions only, so no regeneration is needed.
struct Fixture {
  // Declared first and therefore destroyed last: the store and the recovery state are gone before
  // the folder is deleted.
  TempFolder temp;
  std::shared_ptr<doc::ModelStore> store = std::make_shared<doc::ModelStore>(nullptr);
  RecoveryState recovery;
  // Must name the same root and session as the set_store call in the constructor. The fixture does
  // not create this folder itself; it appears with the first snapshot written.
  fs::path session_folder() const { return temp.path() / "recovery" / "s1-1"; }

  Fixture() { recovery.set_store(temp.path() / "recovery", "s1-1"); }

  // The revision pair selects the branch under test: saved absent means never saved, saved equal
  // to revision means nothing to recover, and saved 2 with revision 4 means unsaved changes. The
  // returned pointer shares the object held by the store, so edits made through it are seen by the
  // next snapshot.
  std::shared_ptr<doc::OpenPart> add_part(const std::string& id, std::optional<fs::path> path,
                                          std::uint64_t revision, std::optional<std::uint64_t> saved) {
    auto part = std::make_shared<doc::OpenPart>(id);
    part->state().document = small_part("Bracket " + id);
    part->state().path = std::move(path);
    part->state().revision = revision;
    part->state().saved_revision = saved;
    // Present even though empty, so that a snapshot file without a geometry cache proves the cache
    // was left out and not merely missing from the model.
    part->state().cache_blob = doc::GeometryCacheBlob{};
    store->add_model(doc::OpenModel{id, part});
    return part;
  }

  // Adds a drawing without checking that its source is open: source_id may name a model that is
  // not in the store, which is how the tests stand for a closed source.
  std::shared_ptr<doc::OpenDrawing> add_drawing(const std::string& id, std::optional<std::string> source_id,
                                                core::drawing::SourceKind kind) {
    auto drawing = std::make_shared<doc::OpenDrawing>();
    drawing->id = id;
    drawing->document.name = "Sheet " + id;
    drawing->document.schema = std::string(core::drawing::kDrawingSchemaV2);
    // A recognisable earlier path. Finding it again in a stored drawing shows that the snapshot
    // kept the document's own reference; finding anything else shows that it was replaced.
    drawing->document.source.model = "old/place.vtpt";
    drawing->source_model_id = std::move(source_id);
    drawing->source_kind = kind;
    store->add_model(doc::OpenModel{id, drawing});
    return drawing;
  }
};

// A part with neither path nor saved revision is the plainest case for writing. The checks go from
// the returned entry to the two files, and then to what else may lie in the folder.
TEST(RecoverySnapshot, UnsavedPartWritesTheFileThenItsRecordWithoutTheGeometryCache) {
  Fixture f;
  f.add_part("m1", std::nullopt, 3, std::nullopt);
  auto entry = f.recovery.snapshot("m1", *f.store);
  ASSERT_TRUE(entry) << entry.error().message;
  ASSERT_TRUE(entry.value().has_value());
  const doc::RecoveryEntry& e = *entry.value();
  EXPECT_EQ(e.id, "s1-1/m1");
  EXPECT_EQ(e.name, "Bracket m1");
  EXPECT_EQ(e.source_path, std::nullopt);
  EXPECT_EQ(e.revision, 3u);
  EXPECT_EQ(e.kind, "part");
  EXPECT_GT(e.saved_at, 1'600'000'000'000u);

  const std::string text = read_file(f.session_folder() / "m1.vtpt");
  EXPECT_EQ(e.bytes, text.size());
  // The record on disk must be exactly the text of the returned entry, so a caller and a later run
  // are told the same thing.
  EXPECT_EQ(read_file(f.session_folder() / "m1.json"), doc::recovery_entry_text(e));
  auto reopened = doc::parse_part_file(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(reopened) << reopened.error();
  EXPECT_EQ(reopened.value().document, f.store->find_part("m1").value()->state().document);
  EXPECT_FALSE(reopened.value().geometry_cache.has_value());
  EXPECT_FALSE(fs::exists(f.session_folder() / "m1.vtpt.tmp"));
  // Unsaved work is this user's alone, like the other state files.
  for (const char* name : {"m1.vtpt", "m1.json"}) {
    EXPECT_EQ(fs::status(f.session_folder() / name).permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << name;
  }
  // Counting the directory's entries catches leftovers under any name: only the document and its
  // record may remain.
  EXPECT_EQ(std::distance(fs::directory_iterator(f.session_folder()), fs::directory_iterator()), 2);
}

// Success without an entry differs from an error: the outer result holds a value while the
// optional inside it is empty. Revision 4 with saved revision 2 first creates the files; moving
// the saved revision to 4 makes the same call delete them.
TEST(RecoverySnapshot, SavedUnchangedModelRemovesItsEarlierSnapshotAndAnswersNone) {
  Fixture f;
  auto part = f.add_part("m1", "/work/a.vtpt", 4, 2);
  ASSERT_TRUE(f.recovery.snapshot("m1", *f.store).value().has_value());
  ASSERT_TRUE(fs::exists(f.session_folder() / "m1.json"));
  part->state().saved_revision = 4;
  auto entry = f.recovery.snapshot("m1", *f.store);
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry.value().has_value());
  EXPECT_FALSE(fs::exists(f.session_folder() / "m1.json"));
  EXPECT_FALSE(fs::exists(f.session_folder() / "m1.vtpt"));
}

TEST(RecoverySnapshot, SecondSnapshotReplacesBothFiles) {
  Fixture f;
  auto part = f.add_part("m1", "/work/a.vtpt", 4, 2);
  ASSERT_TRUE(f.recovery.snapshot("m1", *f.store));
  part->state().revision = 9;
  part->state().document.name = "Renamed";
  // value() unwraps only the result, so the assertion below tests the optional entry inside it.
  auto entry = f.recovery.snapshot("m1", *f.store).value();
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->revision, 9u);
  EXPECT_EQ(entry->source_path, "/work/a.vtpt");
  EXPECT_EQ(read_file(f.session_folder() / "m1.json"), doc::recovery_entry_text(*entry));
  EXPECT_EQ(entry->bytes, read_file(f.session_folder() / "m1.vtpt").size());
  // Searching the raw bytes works because the part's name is stored as readable text in the file.
  EXPECT_NE(read_file(f.session_folder() / "m1.vtpt").find("Renamed"), std::string::npos);
}

// A refused model must leave no trace, whether it is unknown, of an unsupported kind, or has an id
// that is not accepted. Ids become file names in the session folder, so they are checked before a
// file is written or removed.
TEST(RecoverySnapshot, RefusalsTouchNoFile) {
  Fixture f;
  // Both oddly named parts really are in the store, so their refusal comes from the id check and
  // not from a failed lookup.
  f.add_part(std::string(65, 'a'), std::nullopt, 1, std::nullopt);
  f.add_part("a.b", "/x.vtpt", 1, 1);  // saved: the removal branch checks too
  auto import = std::make_shared<doc::OpenImport>();
  import->id = "m9";
  import->info.kind = core::regen::ModelKind::kImported;
  f.store->add_model(doc::OpenModel{"m9", import});
  struct Row {
    std::string id;
    ErrorCode code;
    std::string message;
  };
  const Row rows[] = {
      {"nope", ErrorCode::kNotFound, "no open model with id 'nope'"},
      {"m9", ErrorCode::kBadRequest, "model 'm9' is an imported file; it has nothing to recover"},
      {std::string(65, 'a'), ErrorCode::kBadRequest, "invalid model id '" + std::string(65, 'a') + "'"},
      {"a.b", ErrorCode::kBadRequest, "invalid model id 'a.b'"},
  };
  for (const Row& row : rows) {
    auto answer = f.recovery.snapshot(row.id, *f.store);
    ASSERT_FALSE(answer) << row.id;
    EXPECT_EQ(answer.error().code, row.code) << row.id;
    EXPECT_EQ(answer.error().message, row.message);
  }
  // Either outcome is accepted: the session folder was not created, or it was created and nothing
  // was put in it.
  EXPECT_TRUE(!fs::exists(f.session_folder()) || fs::is_empty(f.session_folder()));
}

// Wraps raw JSON operations in the text form that set_open_sketch takes. The ops are inserted as
// they are, so a caller passes the whole array with its brackets; the fixed name is what a record
// later reports as the open sketch.
std::string sketch_work(const std::string& ops) {
  return R"({"name":"Sketch 1","ops":)" + ops + "}";
}

// Saved revision 4 equals revision 4, so without the open sketch this part would take the removal
// branch. The unconfirmed change from width 20 to 45 is alone enough to have a snapshot written.
TEST(RecoverySnapshot, SavedPartWithAChangedOpenSketchKeepsTheChangeAndNamesTheSketch) {
  Fixture f;
  auto part = f.add_part("m1", "/work/a.vtpt", 4, 4);
  // A copy, not a reference: it is compared later with the live document to show that the sketch
  // work was applied to the snapshot's document only.
  const core::part::PartDocument before = part->state().document;
  f.recovery.set_open_sketch(
      "m1", sketch_work(R"([{"op":"update_feature","id":"s1","patch":)"
                        R"({"profiles":[{"kind":"rect","width":45,"height":10}]}}])"));
  auto entry = f.recovery.snapshot("m1", *f.store);
  ASSERT_TRUE(entry) << entry.error().message;
  ASSERT_TRUE(entry.value().has_value());
  EXPECT_EQ(entry.value()->open_sketch, "Sketch 1");
  EXPECT_EQ(read_file(f.session_folder() / "m1.json"), doc::recovery_entry_text(*entry.value()));
  const std::string text = read_file(f.session_folder() / "m1.vtpt");
  auto reopened = doc::parse_part_file(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(reopened) << reopened.error();
  // The search text includes the space after the colon, so this check depends on how the part
  // file's JSON is laid out as well as on the value.
  EXPECT_NE(text.find("\"width\": 45"), std::string::npos) << text;
  EXPECT_NE(reopened.value().document, before);
  EXPECT_EQ(part->state().document, before) << "the open part is left as it is";
  // The record reads back with the sketch's name: the next run's offer says it.
  auto read = doc::read_recovery_entry(read_file(f.session_folder() / "m1.json"));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read.value().open_sketch, "Sketch 1");

  // Any later snapshot holds it too (a client's close, an exit keep)...
  ASSERT_TRUE(f.recovery.snapshot("m1", *f.store).value()->open_sketch);
  // ...until the sketch is confirmed or left: the saved part needs no snapshot any more.
  f.recovery.set_open_sketch("m1", std::nullopt);
  // Revision and saved revision are still equal, so once the sketch work is gone the ordinary rule
  // applies again and the earlier files are deleted.
  auto removed = f.recovery.snapshot("m1", *f.store);
  ASSERT_TRUE(removed);
  EXPECT_FALSE(removed.value().has_value());
  EXPECT_FALSE(fs::exists(f.session_folder() / "m1.vtpt"));
}

// Open sketch work has to be exactly one operation that adds a sketch or updates an existing one,
// on a part. Everything else is refused as a bad request, and the part is not snapshotted without
// the work instead, which would lose it silently.
TEST(RecoverySnapshot, SketchWorkThatIsNoSketchsConfirmationIsRefusedAndWritesNothing) {
  Fixture f;
  f.add_part("m1", "/work/a.vtpt", 4, 4);
  f.add_drawing("d1", "m1", core::drawing::SourceKind::kPart);
  const std::string kept = "the open sketch's changes cannot be kept for recovery: ";
  struct Row {
    std::string model;
    std::string work;
    std::string message;
  };
  const Row rows[] = {
      {"m1", R"([{"op":"set_parameter","name":"t","value":2}])",
       "expected add_feature or update_feature"},
      {"m1", R"([{"op":"update_feature","id":"zz","patch":{}}])", "the part has no such sketch"},
      {"m1", R"([{"op":"add_feature","feature":{"type":"extrude","sketch":"s1","distance":2}}])",
       "the added feature is no sketch"},
      {"m1",
       R"([{"op":"update_feature","id":"s1","patch":{}},{"op":"update_feature","id":"s1","patch":{}}])",
       "expected one operation"},
      {"m1", R"([{"op":"update_feature","id":"s1","patch":{"plane":7}}])", ""},
      {"d1", R"([{"op":"update_feature","id":"s1","patch":{}}])", "model 'd1' is not a part"},
  };
  for (const Row& row : rows) {
    f.recovery.set_open_sketch(row.model, sketch_work(row.work));
    auto answer = f.recovery.snapshot(row.model, *f.store);
    // Cleared before the assertions so that no row leaves its work behind on the model for the
    // next one.
    f.recovery.set_open_sketch(row.model, std::nullopt);
    ASSERT_FALSE(answer) << row.work;
    EXPECT_EQ(answer.error().code, ErrorCode::kBadRequest) << row.work;
    // Searching backwards from position 0 is a starts-with test. The text after the expected words
    // stays free, and the row with an empty message checks only the shared opening.
    EXPECT_EQ(answer.error().message.rfind(kept + row.message, 0), 0u) << answer.error().message;
  }
  // The first text is valid JSON but not a valid sketch work object, since it has no name and no
  // operation; the second does not parse at all. Both must fail the snapshot.
  for (const char* work : {R"({"ops":[]})", "not json"}) {
    f.recovery.set_open_sketch("m1", work);
    EXPECT_FALSE(f.recovery.snapshot("m1", *f.store)) << work;
  }
  EXPECT_TRUE(!fs::exists(f.session_folder()) || fs::is_empty(f.session_folder()));
}

TEST(RecoverySnapshot, DisabledRecoveryRefusesSnapshotsRemovalsAndListing) {
  TempFolder temp;
  doc::ModelStore store(nullptr);
  auto part = std::make_shared<doc::OpenPart>("m1");
  part->state().document = small_part("p");
  part->state().saved_revision = 0;  // saved and unchanged: the removal branch
  store.add_model(doc::OpenModel{"m1", part});
  RecoveryState disabled;
  // With saved revision 0, revision 0 reaches the case that would remove files and revision 1 the
  // case that would write them. Both must give the same answer while no store is set.
  for (std::uint64_t revision : {0u, 1u}) {
    part->state().revision = revision;
    auto answer = disabled.snapshot("m1", store);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, ErrorCode::kUnsupported);
    EXPECT_EQ(answer.error().message, kRecoveryUnavailableMessage);
  }
  auto listed = disabled.list_recoverable();
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().code, ErrorCode::kUnsupported);
}

// The snapshot lies in the session folder, away from the assembly, so a relative component path
// would no longer lead to the same file. It is therefore resolved against the folder of the
// assembly's own file: "parts/bracket.vtpt" beside /work/asm.vtasm becomes
// "/work/parts/bracket.vtpt".
TEST(RecoverySnapshot, AssemblyRelativeFilePathsBecomeAbsoluteInTheSnapshotOnly) {
  Fixture f;
  auto assembly = std::make_shared<doc::OpenAssembly>();
  assembly->id = "a1";
  assembly->path = "/work/asm.vtasm";
  assembly->document.schema = "vantorel.assembly/1";
  assembly->document.name = "Frame";
  assembly->document.units = "mm";
  using core::assembly::ComponentSource;
  // One source of each sort: a relative part path, an absolute one, a relative STEP path and an
  // embedded part. Only the first and third, at indexes 0 and 2, may differ in the file.
  const ComponentSource sources[] = {ComponentSource::of_path("parts/bracket.vtpt"),
                                     ComponentSource::of_path("/abs/b.vtpt"), ComponentSource::of_step("s.step"),
                                     ComponentSource::of_part(small_part("inner"))};
  int n = 0;
  for (const auto& source : sources) {
    core::assembly::Component c;
    c.id = "c" + std::to_string(++n);
    c.source = source;
    assembly->document.components.push_back(c);
  }
  // Copied by value before the snapshot, as the reference both for the stored file and for the
  // untouched open document.
  const core::assembly::AssemblyDocument held = assembly->document;
  f.store->add_model(doc::OpenModel{"a1", assembly});

  auto entry = f.recovery.snapshot("a1", *f.store).value();
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->kind, "assembly");
  EXPECT_EQ(entry->revision, 1u);
  auto reread = json::from_text<core::assembly::AssemblyDocument>(read_file(f.session_folder() / "a1.vtasm"));
  ASSERT_TRUE(reread) << reread.error().text();
  core::assembly::AssemblyDocument expected = held;
  expected.components[0].source = ComponentSource::of_path("/work/parts/bracket.vtpt");
  expected.components[2].source = ComponentSource::of_step("/work/s.step");
  EXPECT_EQ(reread.value(), expected);
  EXPECT_EQ(assembly->document, held);  // the open assembly is untouched

  // Never saved: relative paths stay as they are.
  assembly->path.reset();
  // Without a path there is no folder to resolve against, so the stored document must equal the
  // held one in full.
  auto unsaved = f.recovery.snapshot("a1", *f.store).value();
  auto reread_unsaved = json::from_text<core::assembly::AssemblyDocument>(read_file(f.session_folder() / "a1.vtasm"));
  ASSERT_TRUE(reread_unsaved);
  EXPECT_EQ(reread_unsaved.value(), held);
}

// Three ways to refer to a source: p1 is open and has a file, so its path replaces the old one;
// "gone" is closed, so the path in the document stays; "unsaved" has no file, so the record
// carries the model id. The first two leave the record's source id empty.
TEST(RecoverySnapshot, DrawingNamesItsOpenSourceFileOrRecordsTheSourceModel) {
  Fixture f;
  f.add_part("p1", "/p/a.vtpt", 1, 1);
  f.add_drawing("d1", "p1", core::drawing::SourceKind::kPart);
  f.add_drawing("d2", "gone", core::drawing::SourceKind::kPart);

  auto with_source = f.recovery.snapshot("d1", *f.store).value();
  ASSERT_TRUE(with_source);
  EXPECT_EQ(with_source->kind, "drawing");
  EXPECT_EQ(with_source->source_model_id, std::nullopt);
  auto d1 = core::drawing::DrawingDocument::deserialize(read_file(f.session_folder() / "d1.vtdrw"));
  ASSERT_TRUE(d1);
  EXPECT_EQ(d1.value().source.model, "/p/a.vtpt");
  // Opened as the newer schema, but uses nothing of it: stored as the older.
  EXPECT_EQ(d1.value().schema, core::drawing::kDrawingSchemaV1);

  // The source closed: the drawing names the file it was made from, and comes back on it.
  auto closed = f.recovery.snapshot("d2", *f.store).value();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->source_model_id, std::nullopt);
  auto d2 = core::drawing::DrawingDocument::deserialize(read_file(f.session_folder() / "d2.vtdrw"));
  ASSERT_TRUE(d2);
  EXPECT_EQ(d2.value().source.model, "old/place.vtpt");
  // Built from the live document with only the schema changed, so the comparison fails if the
  // snapshot alters any other compared field.
  core::drawing::DrawingDocument expected = f.store->find_drawing("d2").value()->document;
  expected.schema = core::drawing::kDrawingSchemaV1;
  EXPECT_EQ(d2.value(), expected);

  // A source that never had a file: the drawing comes back only on its recovered model.
  f.add_drawing("d3", "unsaved", core::drawing::SourceKind::kPart)->document.source.model =
      "unsaved";
  auto without = f.recovery.snapshot("d3", *f.store).value();
  ASSERT_TRUE(without);
  EXPECT_EQ(without->source_model_id, "unsaved");
}

// The drawing's source_model_id decides, not the id written in its document. Since "m5" now
// belongs to an unrelated part, keeping the old text would attach the drawing to the wrong model.
TEST(RecoverySnapshot, DrawingNamesASourceWithoutAFileByItsIdInThisRun) {
  // The document's text holds the id its source had in the run it was
  // recovered from ("m5"); in this run the source is "p1", open or closed.
  struct Row {
    const char* what;
    bool source_open;
  };
  for (const Row row : {Row{"open source", true}, Row{"closed source", false}}) {
    SCOPED_TRACE(row.what);
    Fixture f;
    if (row.source_open) f.add_part("p1", std::nullopt, 2, std::nullopt);
    f.add_part("m5", std::nullopt, 1, std::nullopt);  // this run's m5 is another part
    f.add_drawing("d1", "p1", core::drawing::SourceKind::kPart)->document.source.model = "m5";
    auto entry = f.recovery.snapshot("d1", *f.store).value();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->source_model_id, "p1");
    auto stored =
        core::drawing::DrawingDocument::deserialize(read_file(f.session_folder() / "d1.vtdrw"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored.value().source.model, "p1");
  }
}

// A drawing snapshotted while its source had no file refers to it by id. Once the source has a
// path, the files already on disk must be rewritten, even when the drawing is no longer open and
// the snapshot is the only copy of its work.
TEST(RecoverySnapshot, DrawingKeptBeforeItsSourcesFirstSaveNamesTheFileOnceSaved) {
  // What tells the recovery state that the source now has a file: the
  // window's word that the part needs no snapshot, or a snapshot of the part.
  struct Row {
    const char* what;
    bool drawing_open;
    bool by_part_snapshot;
  };
  const Row rows[] = {
      {"open drawing, the window's word", true, false},
      {"drawing closed with its work kept", false, false},
      {"open drawing, the part snapshotted with changes after its save", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Fixture f;
    auto part = f.add_part("p1", std::nullopt, 2, std::nullopt);
    auto drawing = f.add_drawing("d1", "p1", core::drawing::SourceKind::kPart);
    drawing->document.source.model = "p1";
    drawing->revision = 3;
    // Its source "p2" is never opened or saved here, so this snapshot is the control that shows
    // the rewriting is limited to drawings of the saved part.
    f.add_drawing("d2", "p2", core::drawing::SourceKind::kPart)->document.source.model = "p2";
    ASSERT_TRUE(f.recovery.snapshot("d1", *f.store).value());
    ASSERT_TRUE(f.recovery.snapshot("d2", *f.store).value());
    const std::string other = read_file(f.session_folder() / "d2.json");
    if (!row.drawing_open) {
      ASSERT_TRUE(f.store->close_model("d1"));
    }

    part->state().path = "/work/plate.vtpt";
    // Matches the part's revision 2, so it now counts as saved and unchanged. The by-snapshot row
    // raises the revision to 4 afterwards, so the part itself is still written.
    part->state().saved_revision = 2;
    if (row.by_part_snapshot) {
      part->state().revision = 4;
      ASSERT_TRUE(f.recovery.snapshot("p1", *f.store));
    } else {
      f.recovery.follow_source_file("p1", *f.store);
    }

    auto record = doc::read_recovery_entry(read_file(f.session_folder() / "d1.json"));
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(record.value().source_model_id, std::nullopt);
    // Rewriting changes where the drawing points, not which state of it was kept, so the revision
    // stays 3. The byte count must follow the new text, because the path is longer than the id it
    // replaces.
    EXPECT_EQ(record.value().revision, 3u);
    const std::string text = read_file(f.session_folder() / "d1.vtdrw");
    EXPECT_EQ(record.value().bytes, text.size());
    auto stored = core::drawing::DrawingDocument::deserialize(text);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored.value().source.model, "/work/plate.vtpt");
    EXPECT_EQ(stored.value().name, "Sheet d1");
    // A drawing of another source is left as it was.
    EXPECT_EQ(read_file(f.session_folder() / "d2.json"), other);
  }
}

// The counterpart of the downgrade to the older schema: an assembly source or a sheet list keeps
// the document on the newer one. Each drawing uses just one of the two, so either must be enough
// by itself.
TEST(RecoverySnapshot, DrawingOfAnAssemblyOrWithSheetsIsStoredAsTheNewerSchema) {
  Fixture f;
  f.add_drawing("d1", std::nullopt, core::drawing::SourceKind::kAssembly);
  auto sheets = f.add_drawing("d2", std::nullopt, core::drawing::SourceKind::kPart);
  sheets->document.sheets.push_back(core::drawing::Sheet{});
  sheets->document.sheets.back().id = "s1";
  for (const char* id : {"d1", "d2"}) {
    ASSERT_TRUE(f.recovery.snapshot(id, *f.store)) << id;
    auto reread = core::drawing::DrawingDocument::deserialize(read_file(f.session_folder() / (std::string(id) + ".vtdrw")));
    ASSERT_TRUE(reread) << id;
    EXPECT_EQ(reread.value().schema, core::drawing::kDrawingSchemaV2) << id;
  }
  auto d1 = core::drawing::DrawingDocument::deserialize(read_file(f.session_folder() / "d1.vtdrw")).value();
  EXPECT_EQ(d1.source.kind, core::drawing::SourceKind::kAssembly);
}

TEST(RecoveryList, ListsEarlierRunsOnlyAndOnlyWholeEntries) {
  Fixture f;
  f.add_part("m1", std::nullopt, 1, std::nullopt);
  ASSERT_TRUE(f.recovery.snapshot("m1", *f.store));  // this run's: never listed
  // An earlier run with one whole entry and a record whose snapshot is gone.
  const fs::path earlier = f.temp.path() / "recovery" / "s0-7";
  fs::create_directories(earlier);
  fs::copy_file(f.session_folder() / "m1.vtpt", earlier / "m1.vtpt");
  fs::copy_file(f.session_folder() / "m1.json", earlier / "m1.json");
  // The record's text is whole, but no m2.vtpt lies beside it, so the listing must leave it out.
  fs::copy_file(f.session_folder() / "m1.json", earlier / "m2.json");
  auto listed = f.recovery.list_recoverable();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed.value().size(), 1u);
  // The copied record was written in session s1-1, yet the entry is listed under s0-7: the id
  // follows the folder in which the files are found.
  EXPECT_EQ(listed.value()[0].id, "s0-7/m1");
}

}  // namespace
}  // namespace vantorel::shell::files
