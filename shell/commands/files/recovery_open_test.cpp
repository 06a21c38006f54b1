/*
 * Drives recovery_open over a recovery folder built on disk, as a crashed run would have left it.
 * A test writes a record and its snapshot under an earlier session, sends the command with
 * "session/model" as the id, and checks the reply, the open models and what is left in the folder.
 * The model store, the recovery state and the folder are shared by the calls of one test, so their
 * order counts: a part has to be reopened before its drawing, and an entry can be opened once.
 * Most expectations are whole replies, errors included.
 */
#include "shell/commands/files/recovery_open.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/document/drawings/new_drawing.hpp"
#include "core/document/files/assembly_file.hpp"
#include "core/document/files/drawing_file.hpp"
#include "core/document/files/part_file.hpp"
#include "core/document/loading/testing/store_test_support.hpp"
#include "core/document/opening/open_by_extension.hpp"
#include "core/document/recovery/recovery_entry.hpp"
#include "core/document/saving/save_part.hpp"
#include "core/document/store/model_summary.hpp"
#include "shell/commands/frame_test_support.hpp"
#include "shell/files/recovery_state.hpp"

namespace vantorel::shell::commands::files {
namespace {

namespace fs = std::filesystem;
namespace doc = core::document;
using frame::testing::CommandShell;
using frame::testing::parse;
using Entry = frame::testing::Log::Entry;

constexpr const char* kEarlier = "s100-7";  // a run that crashed
constexpr const char* kOwn = "s200-8";      // this run

// The stream is a temporary, so the file is flushed and closed when the statement ends. A file
// that exists is truncated and written in place, which the changed-file test relies on.
void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

struct RecoveryShell : CommandShell {
  RecoveryShell() {
    // The recovery folder sits one level down, so that tests can put document files beside it in
    // the parent without them being taken for a session. The destructor removes the parent and
    // both with it.
    root = fs::temp_directory_path() / ("vantorel-reopen-" + std::to_string(::getpid())) / "recovery";
    fs::remove_all(root);
    fs::create_directories(root / kEarlier);
    fs::create_directories(root / kOwn);
    // Naming kOwn as this run's session makes kEarlier a folder left by another run; discarding
    // the last entry treats the two differently.
    recovery->set_store(root, kOwn);
    shell.states.manage(recovery);
  }
  ~RecoveryShell() { fs::remove_all(root.parent_path()); }

  void put(const char* session, doc::RecoveryEntry entry, const std::string& snapshot) {
    entry.id = std::string(session) + "/" + entry.model_id;
    entry.bytes = snapshot.size();
    const fs::path folder = root / session;
    write_file(folder / (entry.model_id + ".json"), doc::recovery_entry_text(entry));
    write_file(folder / (entry.model_id + "." + std::string(doc::snapshot_extension(entry.kind))), snapshot);
  }
  // The id is pasted into the JSON unescaped, so it must hold no quote or backslash.
  Entry open(const std::string& id) { return call("recovery_open", R"({"id":")" + id + "\"}"); }
  std::size_t models() const { return doc::summarize_open_models(*store).size(); }

  fs::path root;
  std::shared_ptr<shell::files::RecoveryState> recovery = std::make_shared<shell::files::RecoveryState>();
};

// Leaves out the file stamp, the content key and the source model; a test that needs one sets it
// afterwards. The id and size are left for put() to fill, so a test that writes the record itself
// has to set the id.
doc::RecoveryEntry entry_of(std::string model_id, std::string kind, std::optional<std::string> source_path = {}) {
  doc::RecoveryEntry e;
  e.model_id = std::move(model_id);
  e.name = "thing";
  e.kind = std::move(kind);
  e.source_path = std::move(source_path);
  e.revision = 4;
  e.saved_at = 1'700'000'000'000;
  return e;
}

// Repeated calls must give the same bytes: the changed-file test writes one result to disk and
// compares its content key with that of another.
std::string part_snapshot() { return doc::write_part_file(doc::testing::small_part(), {}, nullptr).value(); }

// Keys come in the order code, hint, message, because some tests compare the reply as raw text.
// The message is not escaped here, so quotes inside it must be passed with their backslash.
std::string error_text(const char* code, const std::string& message, const char* hint = nullptr) {
  std::string out = std::string(R"({"code":")") + code + "\"";
  if (hint) out += std::string(R"(,"hint":")") + hint + "\"";
  return out + R"(,"message":")" + message + "\"}";
}

// All rows run against one shell, and p1 is never opened. That keeps d1 refused for a source that
// could still be recovered, while the source of d2 has no record in the session at all.
TEST(RecoveryOpen, RefusalsAnswerTheirSentenceAndChangeNothing) {
  RecoveryShell s;
  s.put(kEarlier, entry_of("p1", "part"), part_snapshot());
  // Cut off after the key, so the record is found and read but cannot be parsed.
  write_file(s.root / kEarlier / "bad.json", "{\"modelId\":");
  doc::RecoveryEntry lone = entry_of("lone", "part");
  lone.id = std::string(kEarlier) + "/lone";
  write_file(s.root / kEarlier / "lone.json", doc::recovery_entry_text(lone));  // no snapshot beside it
  doc::RecoveryEntry piped = entry_of("piped", "part");
  piped.id = std::string(kEarlier) + "/piped";
  write_file(s.root / kEarlier / "piped.json", doc::recovery_entry_text(piped));
  // The check for a regular file has to refuse this before the snapshot is opened; a plain open
  // for reading would wait for a writer and hang the test.
  ASSERT_EQ(::mkfifo((s.root / kEarlier / "piped.vtpt").c_str(), 0600), 0);  // never written to
  s.put(kEarlier, entry_of("badpart", "part"), "{\"schema\":");
  s.put(kEarlier, entry_of("badasm", "assembly"), "[1]");
  doc::RecoveryEntry drawing = entry_of("d1", "drawing");
  drawing.source_model_id = "p1";
  // The snapshot's text does not matter: the source is looked up before the drawing is opened, and
  // the refusal comes there.
  s.put(kEarlier, drawing, "{}");
  doc::RecoveryEntry orphan = entry_of("d2", "drawing");
  orphan.source_model_id = "p9";  // its part was neither saved nor kept
  s.put(kEarlier, orphan, "{}");

  // The expected reasons are taken from the same readers the command uses, so a change in their
  // wording does not break this test.
  const std::string bad_metadata = doc::read_recovery_entry("{\"modelId\":").error();
  const std::vector<std::uint8_t> bad_part_bytes{'{', '"', 's', 'c', 'h', 'e', 'm', 'a', '"', ':'};
  const std::string bad_part = doc::parse_part_file(bad_part_bytes).error();
  const std::string bad_asm = base::json::from_text<core::assembly::AssemblyDocument>("[1]").error().message;
  const std::string long_name(65, 'a');
  struct Row {
    std::string id;
    std::string answer;
  };
  // The ids under s1 name no existing folder, yet they answer bad_request and not not_found, since
  // the id is checked before the disk is touched. The well-formed s999-1/p1 gets as far as the
  // missing record.
  const Row rows[] = {
      {"abc", error_text("bad_request", "invalid recovery id 'abc'")},
      {"/x", error_text("bad_request", "invalid recovery id '/x'")},
      {"x/", error_text("bad_request", "invalid recovery id 'x/'")},
      {"s1/" + long_name, error_text("bad_request", "invalid recovery id 's1/" + long_name + "'")},
      {"s1/../p1", error_text("bad_request", "invalid recovery id 's1/../p1'")},
      {"s1.x/p1", error_text("bad_request", "invalid recovery id 's1.x/p1'")},
      {"s999-1/p1", error_text("not_found", "no recovery snapshot 's999-1/p1'")},
      {std::string(kEarlier) + "/bad",
       error_text("parse", "bad recovery metadata: " + bad_metadata)},
      {std::string(kEarlier) + "/lone",
       error_text("not_found", "no recovery snapshot 's100-7/lone'")},
      {std::string(kEarlier) + "/piped",
       error_text("not_found", "no recovery snapshot 's100-7/piped'")},
      {std::string(kEarlier) + "/badpart",
       error_text("parse", "the recovery snapshot is not a valid Vantorel part: " + bad_part)},
      {std::string(kEarlier) + "/badasm",
       error_text("parse", "the recovery snapshot is not a valid Vantorel assembly: " + bad_asm)},
      {std::string(kEarlier) + "/d1",
       error_text("not_found",
                  "cannot recover the drawing \\\"thing\\\": the part or assembly it was made from "
                  "was never saved to a "
                  "file, and it has not been recovered",
                  "recover that part or assembly first, then this drawing")},
      {std::string(kEarlier) + "/d2",
       error_text("not_found",
                  "cannot recover the drawing \\\"thing\\\": the part or assembly it was made from "
                  "was never saved to a file and was not kept for recovery, so it cannot come back",
                  "discard this snapshot")},
  };
  // Counted before and after, because a refused snapshot has to stay for another try; the entry is
  // discarded after a successful reopen.
  const auto files_before = std::distance(fs::directory_iterator(s.root / kEarlier), fs::directory_iterator());
  for (const Row& row : rows) {
    const Entry e = s.open(row.id);
    EXPECT_EQ(e.kind, Entry::kRejected) << row.id;
    // Compared as parsed values, so key order and the way characters are escaped do not matter.
    EXPECT_EQ(parse(e.json), parse(row.answer)) << row.id << "\n" << e.json;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(s.root / kEarlier), fs::directory_iterator()), files_before);
  EXPECT_EQ(s.models(), 0u);
}

// A RecoveryState without set_store() hands the command a null store. That is answered before the
// id is looked at, so it makes no difference that the id is well formed.
TEST(RecoveryOpen, WithoutARecoveryFolderEveryIdIsUnsupported) {
  CommandShell s;
  s.shell.states.manage(std::make_shared<shell::files::RecoveryState>());
  const Entry e = s.call("recovery_open", R"({"id":"s1-1/m1"})");
  EXPECT_EQ(e.json, error_text("unsupported", "crash recovery is not available (the recovery folder could not be created)"));
}

TEST(RecoveryOpen, APartReopensDirtyWithItsPathAndItsEntryIsGone) {
  RecoveryShell s;
  s.put(kEarlier, entry_of("p1", "part", "/work/bracket.vtpt"), part_snapshot());
  // Its record holds no source path, which the summary gives as an empty text.
  s.put(kEarlier, entry_of("p2", "oddkind"), part_snapshot());  // any other kind opens as a part
  const Entry first = s.open(std::string(kEarlier) + "/p1");
  ASSERT_EQ(first.kind, Entry::kResolved) << first.json;
  const base::json::Value summary = parse(first.json);
  EXPECT_EQ(*summary.find("kind"), base::json::Value("part"));
  EXPECT_EQ(*summary.find("dirty"), base::json::Value(true));
  EXPECT_EQ(*summary.find("sourcePath"), base::json::Value("/work/bracket.vtpt"));
  // This table outlives the entry: once the files are discarded, it is the one link from the
  // crashed run's model id to the new model, and a drawing made from p1 is resolved through it.
  EXPECT_EQ(s.recovery->reopened_model(std::string(kEarlier) + "/p1"), summary.find("modelId")->as_string());
  EXPECT_FALSE(fs::exists(s.root / kEarlier / "p1.json"));
  EXPECT_FALSE(fs::exists(s.root / kEarlier / "p1.vtpt"));

  // The first open discarded the record, so the same id now fails like one that never existed.
  EXPECT_EQ(s.open(std::string(kEarlier) + "/p1").json, error_text("not_found", "no recovery snapshot 's100-7/p1'"));
  EXPECT_TRUE(fs::exists(s.root / kEarlier)) << "p2 is still there";
  const Entry odd = s.open(std::string(kEarlier) + "/p2");
  ASSERT_EQ(odd.kind, Entry::kResolved) << odd.json;
  EXPECT_EQ(*parse(odd.json).find("sourcePath"), base::json::Value(""));
  EXPECT_FALSE(fs::exists(s.root / kEarlier)) << "an emptied folder of an earlier run goes";

  s.put(kOwn, entry_of("p3", "part"), part_snapshot());
  ASSERT_EQ(s.open(std::string(kOwn) + "/p3").kind, Entry::kResolved);
  EXPECT_TRUE(fs::is_directory(s.root / kOwn)) << "this run's own folder stays";
  // The models from p1, p2 and p3 are all still open; none of them names a file held by another,
  // so none was replaced.
  EXPECT_EQ(s.models(), 3u);
}

// One model holds a file: the snapshot of a file an open model holds takes
// the place of that model while it has no changes, and is refused while it
// has some, the open model untouched.
TEST(RecoveryOpen, ASnapshotOfAnOpenFileTakesTheUnchangedModelsPlace) {
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "open model changed" : "open model clean");
    RecoveryShell s;
    const fs::path file = s.root.parent_path() / "u.vtpt";
    write_file(file, part_snapshot());
    auto open = doc::open_file(*s.store, file, 0.05);
    ASSERT_TRUE(open) << open.error().message;
    const std::string held = open.value().model_id;
    if (changed) {
      auto part = s.store->find_part(held).value();
      // Raising the revision makes the model count as changed without a real edit. The lock ends
      // with this block, before the command reads the model's state.
      std::unique_lock lock(part->state_lock());
      ++part->state().revision;
    }
    s.put(kEarlier, entry_of("p1", "part", file.string()), part_snapshot());
    const Entry e = s.open(std::string(kEarlier) + "/p1");
    // One model either way. In the clean case the snapshot is opened first and the old model
    // closed after it, so a snapshot that failed to open would leave the old one in place.
    EXPECT_EQ(s.models(), 1u);
    if (!changed) {
      ASSERT_EQ(e.kind, Entry::kResolved) << e.json;
      const base::json::Value summary = parse(e.json);
      EXPECT_EQ(*summary.find("replacedModelId"), base::json::Value(held));
      EXPECT_NE(summary.find("modelId")->as_string(), held);
      EXPECT_FALSE(s.store->find_model(held));
      continue;
    }
    EXPECT_EQ(e.kind, Entry::kRejected);
    // Two names appear: "thing" is the name in the snapshot's record, "p" that of the open model
    // holding the file.
    EXPECT_EQ(parse(e.json),
              parse(error_text("bad_request",
                               "cannot recover \\\"thing\\\": its file " + file.string() +
                                   " is open as the part \\\"p\\\" (model " + held +
                                   "), which has unsaved changes of its own",
                               "save that model under another name, or close it, then recover this "
                               "snapshot")))
        << e.json;
    EXPECT_TRUE(fs::exists(s.root / kEarlier / "p1.json")) << "the refused snapshot stays on offer";
  }
}

// The snapshot keeps the file as its session last read or wrote it, so a
// recovered model is saved without a question only over that file: one that
// another program wrote after the crash (renamed over it, or written in
// place) is said in the offer and on recovery, and a save over it is
// refused; the same bytes under a new stamp are no change. A record without
// a readable stamp (an older run's, a damaged one) knows the file by its
// content key; one with neither does not know the file at all, so whatever
// is there now counts as changed and a save over it asks.
TEST(RecoveryOpen, ARecoveredModelKnowsItsFileAsTheCrashedSessionDid) {
  // The trace prints these values as numbers, so "after 2, record keeps 1" is a file renamed over
  // with a record that keeps the key alone.
  enum class After { kNothing, kTouched, kRenamedOver, kWrittenInPlace };
  enum class Kept { kBoth, kKeyOnly, kDamagedStampAndKey, kNeither };
  struct Row {
    After after;
    Kept kept;
    bool changed;
  };
  // A stamp that matches settles it; otherwise the content key decides. A touched file has a new
  // stamp but the same bytes, so it is unchanged. With neither stamp nor key nothing can match,
  // and even a file nobody wrote to counts as changed.
  const Row rows[] = {
      {After::kNothing, Kept::kBoth, false},
      {After::kTouched, Kept::kBoth, false},
      {After::kRenamedOver, Kept::kBoth, true},
      {After::kWrittenInPlace, Kept::kBoth, true},
      {After::kNothing, Kept::kKeyOnly, false},
      {After::kRenamedOver, Kept::kKeyOnly, true},
      {After::kWrittenInPlace, Kept::kDamagedStampAndKey, true},
      {After::kTouched, Kept::kDamagedStampAndKey, false},
      {After::kNothing, Kept::kNeither, true},
      {After::kRenamedOver, Kept::kNeither, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("after " + std::to_string(static_cast<int>(row.after)) + ", record keeps " +
                 std::to_string(static_cast<int>(row.kept)));
    RecoveryShell s;
    const fs::path file = s.root.parent_path() / "u.vtpt";
    write_file(file, part_snapshot());
    auto open = doc::open_file(*s.store, file, 0.05);
    ASSERT_TRUE(open) << open.error().message;
    const std::string id = open.value().model_id;
    {
      auto part = s.store->find_part(id).value();
      std::unique_lock lock(part->state_lock());
      // Gives the model work of its own to snapshot. The braces release the lock before snapshot()
      // turns to the same model.
      ++part->state().revision;
    }
    auto written = s.recovery->snapshot(id, *s.store);
    // The outer result tells of a failure, the optional inside it whether there was anything to
    // write; both must hold before the entry is read.
    ASSERT_TRUE(written && written.value()) << (written ? "no snapshot" : written.error().message);
    doc::RecoveryEntry entry = *written.value();
    ASSERT_TRUE(entry.source_stamp && entry.source_content_key);
    // The key is that of the file as it was opened, although the model has moved on by a revision.
    EXPECT_EQ(entry.source_content_key, doc::file_content_key(part_snapshot()));
    if (row.kept == Kept::kKeyOnly || row.kept == Kept::kNeither) entry.source_stamp.reset();
    // The stamp is present but cannot be parsed, so it is treated as absent and the key is left to
    // decide.
    if (row.kept == Kept::kDamagedStampAndKey) entry.source_stamp = "12:not a stamp";
    if (row.kept == Kept::kNeither) entry.source_content_key.reset();
    // The crash: the model is gone, its snapshot stays for the next run.
    s.put(kEarlier, entry, part_snapshot());
    // Were this model still open, it would hold the file with changes of its own, and recovery
    // would be refused.
    ASSERT_TRUE(s.store->close_model(id));
    // One more newline is enough to change the content key.
    const std::string theirs = part_snapshot() + "\n";
    const struct timespec later[2] = {{2'000'000'000, 0}, {2'000'000'000, 0}};
    switch (row.after) {
      case After::kNothing:
        break;
      case After::kTouched:
        // Sets fixed times on the file and leaves its bytes alone, so the stamp recorded earlier
        // no longer fits.
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), later, 0), 0);
        break;
      case After::kRenamedOver:
        write_file(file.string() + ".incoming", theirs);
        // The name now leads to a different file, whereas the case below keeps the file and
        // replaces its contents.
        fs::rename(file.string() + ".incoming", file);
        break;
      case After::kWrittenInPlace:
        write_file(file, theirs);
        break;
    }
    const base::json::Value listed = parse(s.call("recovery_list", "{}").json);
    ASSERT_EQ(listed.as_array().size(), 1u);
    const base::json::Value* said = listed.as_array()[0].find("fileChanged");
    // The key is left out when nothing changed, so its presence is the answer. The list and the
    // recovery have to agree, as the same check below shows.
    EXPECT_EQ(said != nullptr, row.changed);
    const Entry recovered = s.open(std::string(kEarlier) + "/" + id);
    ASSERT_EQ(recovered.kind, Entry::kResolved) << recovered.json;
    const base::json::Value summary = parse(recovered.json);
    EXPECT_EQ(summary.find("fileChanged") != nullptr, row.changed) << recovered.json;
    const std::string model = summary.find("modelId")->as_string();
    // Read before the save, to show later that a refused save left the other program's bytes
    // alone.
    const std::string before = [&] {
      std::ifstream in(file, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    auto saved = doc::save_part(*s.store, model, file.string());
    // recovery_open gave the new model the record's knowledge of the file, not the state it found
    // on disk. Without that step the save would take the foreign file for its own and overwrite
    // it.
    EXPECT_EQ(!saved, row.changed);
    if (row.changed) {
      EXPECT_NE(saved.error().message.find(doc::kChangedOnDisk), std::string::npos)
          << saved.error().message;
      std::ifstream in(file, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    }
  }
}

TEST(RecoveryOpen, ADrawingOpensAgainstItsReopenedSourceAndAnAssemblyReopens) {
  RecoveryShell s;
  // The snapshots are written by the document core's own writers.
  const std::string part_id = doc::testing::open_small_part(*s.store);
  doc::NewDrawingRequest request;
  request.source = part_id;
  const auto made = doc::new_drawing(*s.store, request);
  ASSERT_TRUE(made) << made.error().message;
  const std::string drawing_text = doc::write_drawing_file(made.value().document).value();
  core::assembly::AssemblyDocument rig;
  rig.schema = "vantorel.assembly/1";
  rig.name = "rig";
  const std::string assembly_text = doc::write_assembly_file(rig, std::nullopt).value();
  ASSERT_TRUE(s.store->close_model(made.value().model_id));
  ASSERT_TRUE(s.store->close_model(part_id));

  s.put(kEarlier, entry_of("p1", "part"), part_snapshot());
  doc::RecoveryEntry drawing = entry_of("d1", "drawing");
  // This is the part's id in the crashed run; the reopened part gets a new one.
  drawing.source_model_id = "p1";
  s.put(kEarlier, drawing, drawing_text);
  s.put(kEarlier, entry_of("a1", "assembly", "/work/rig.vtasm"), assembly_text);

  // Refused because p1 has not been reopened yet. The entry survives the refusal, so the same id
  // works two steps later.
  EXPECT_EQ(s.open(std::string(kEarlier) + "/d1").kind, Entry::kRejected);
  const Entry part = s.open(std::string(kEarlier) + "/p1");
  ASSERT_EQ(part.kind, Entry::kResolved) << part.json;
  const std::string new_part = parse(part.json).find("modelId")->as_string();
  const Entry reopened = s.open(std::string(kEarlier) + "/d1");
  ASSERT_EQ(reopened.kind, Entry::kResolved) << reopened.json;
  const base::json::Value summary = parse(reopened.json);
  EXPECT_EQ(*summary.find("kind"), base::json::Value("drawing"));
  // The drawing points at the new model, not at the p1 in its record: reopening the part stored
  // s100-7/p1 with the new id, and the drawing's source was looked up there.
  EXPECT_EQ(*summary.find("sourceModelId"), base::json::Value(new_part));
  EXPECT_EQ(*summary.find("dirty"), base::json::Value(true));

  const Entry assembly = s.open(std::string(kEarlier) + "/a1");
  ASSERT_EQ(assembly.kind, Entry::kResolved) << assembly.json;
  EXPECT_EQ(*parse(assembly.json).find("kind"), base::json::Value("assembly"));
  EXPECT_EQ(*parse(assembly.json).find("sourcePath"), base::json::Value("/work/rig.vtasm"));
}

}  // namespace
}  // namespace vantorel::shell::commands::files
