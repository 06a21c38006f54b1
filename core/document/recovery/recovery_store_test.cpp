/*
 * Runs the recovery store against real files in a temporary folder: each test lays out session
 * folders under one root, then lists, marks, removes or discards entries and checks what is left
 * on disk. A JSON record and the snapshot of the same stem, whose extension follows from the
 * record's kind, form one entry with the id "session/model". The fixture's store acts as the run
 * s200-1, so that folder is the current one and its siblings are earlier runs; more stores over
 * the same root stand for later starts. Listing recoverable entries also deletes folders without
 * entries, so the order of calls within a test matters.
 */
#include "core/document/recovery/recovery_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/json/json.hpp"
#include "core/document/recovery/testing/recovery_test_support.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// The text is joined without escaping, so arguments must hold no quotes or backslashes. The
// default stored id matches no folder, so a listing that trusted it would fail the comparisons of
// ids. The "bytes" value 2 is the length of the "{}" snapshots.
std::string record(const std::string& model_id, const std::string& kind, std::uint64_t saved_at,
                   const std::string& stored_id = "whatever") {
  return R"({"id":")" + stored_id + R"(","modelId":")" + model_id + R"(","name":"n","revision":1,"savedAt":)" +
         std::to_string(saved_at) + R"(,"bytes":2,"kind":")" + kind + "\"}";
}

// Writes a record and its snapshot for `kind` into `folder`.
void save(const fs::path& folder, const std::string& model_id, const std::string& kind, std::uint64_t saved_at) {
  write_file(folder / (model_id + ".json"), record(model_id, kind, saved_at));
  // The extension comes from the same function the store's code offers, so record and snapshot
  // agree on the kind.
  write_file(folder / (model_id + "." + std::string(snapshot_extension(kind))), "{}");
}

// Directory iteration has no fixed order, so the ids are sorted before comparing. Duplicates stay
// in, and an entry listed twice would show.
std::vector<std::string> ids(const std::vector<RecoveryEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.id);
  std::sort(out.begin(), out.end());
  return out;
}

class RecoveryStoreTest : public ::testing::Test {
 protected:
  // Members initialize in declaration order: root needs temp, and both store and current need
  // root. The folder is deleted last, after the store is gone.
  TempFolder temp;
  fs::path root = temp.path() / "recovery";
  RecoveryStore store{root, "s200-1"};
  fs::path current = root / "s200-1";
  // The store is constructed before its session folder exists; the folder appears only here, just
  // before the test body.
  void SetUp() override { fs::create_directories(current); }
};

// Of all the files laid out here two records qualify, a2 and p. Most of the others break one rule
// while the rest of their entry is in order, so a dropped check shows up as an extra id.
TEST_F(RecoveryStoreTest, FolderListingKeepsOnlyRecordsWithTheirSnapshot) {
  const fs::path f = root / "s5-9";
  write_file(f / "asm.json", record("asm", "assembly", 1));
  write_file(f / "asm.vtpt", "{}");  // the wrong snapshot does not help
  save(f, "a2", "assembly", 1);
  write_file(f / "p.json", R"({"id":"x","modelId":"p","name":"n","revision":1,"savedAt":1,"bytes":2})");
  write_file(f / "p.vtpt", "{}");  // no kind: a part
  // The snapshot is there, but the record lacks "bytes", a field a listing requires; a missing
  // "kind" is tolerated.
  write_file(f / "nobytes.json", R"({"id":"x","modelId":"nobytes","name":"n","revision":1,"savedAt":1})");
  write_file(f / "nobytes.vtpt", "{}");
  write_file(f / "dot.json", record("m.1", "part", 1));  // a model id with '.' forms no entry id
  write_file(f / "dot.vtpt", "{}");
  write_file(f / "folder.json", record("folder", "part", 1));
  fs::create_directories(f / "folder.vtpt");  // a folder is no snapshot
  // Trailing spaces are valid JSON, so only the size, which is the limit plus the record's own
  // length, can rule this file out.
  write_file(f / "big.json", record("big", "part", 1) + std::string(kRecoveryRecordLimit, ' '));
  write_file(f / "big.vtpt", "{}");
  write_file(f / ".json", record("hidden", "part", 1));
  write_file(f / "hidden.vtpt", "{}");
  // The record extension is matched in its exact case, so q.JSON is passed over even with its
  // snapshot present.
  write_file(f / "q.JSON", record("q", "part", 1));
  write_file(f / "q.vtpt", "{}");
  write_file(f / "p.json.tmp", "half");
  // Opening a FIFO for reading blocks until a writer comes, so a listing that opened it like a
  // plain file would hang here. It has to be turned away by its file type.
  ASSERT_EQ(::mkfifo((f / "fifo.json").c_str(), 0600), 0);

  const auto entries = RecoveryStore::list_folder(f, "s5-9");
  EXPECT_EQ(ids(entries), (std::vector<std::string>{"s5-9/a2", "s5-9/p"}));
  for (const auto& e : entries) {
    if (e.model_id == "p") {
      EXPECT_EQ(e.kind, "part");
    }
  }
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(RecoveryStore::list_folder(root / "missing", "s").empty());
}

TEST_F(RecoveryStoreTest, ListedIdsComeFromTheFolderNotTheStoredId) {
  // The record claims the id "s0-0/other", yet the entry must come out as "s200-1/m1", built from
  // the folder's name and the model id.
  write_file(current / "m1.json", record("m1", "part", 7, "s0-0/other"));
  write_file(current / "m1.vtpt", "{}");
  const auto entries = store.list_current();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].id, "s200-1/m1");
}

TEST_F(RecoveryStoreTest, RecoverableEntriesSortByKindThenNewestFirst) {
  save(root / "s1-1", "a", "part", 100);
  save(root / "s1-1", "b", "drawing", 300);
  save(root / "s2-1", "c", "assembly", 200);
  save(root / "s2-1", "d", "part", 200);
  save(current, "mine", "part", 999);  // the current run is not recoverable
  const auto entries = store.list_recoverable();
  std::vector<std::string> order;
  for (const auto& e : entries) order.push_back(e.model_id);
  // Kind outranks time: the drawing saved at 300 is the newest but comes last. Within the parts, d
  // at 200 precedes a at 100.
  EXPECT_EQ(order, (std::vector<std::string>{"d", "a", "c", "b"}));
}

TEST_F(RecoveryStoreTest, EntriesOfARunThatQuitKeepingThemSaySo) {
  save(root / "s1-1", "crashed", "part", 100);
  save(current, "kept", "part", 200);
  // The mark belongs to the session folder as a whole, so it is set once, after the run's entries
  // are saved.
  ASSERT_TRUE(store.mark_kept_at_quit());
  // Seen from a store with another session name, s200-1 becomes an earlier run and its entries
  // become recoverable.
  const RecoveryStore next{root, "s300-1"};
  const auto entries = next.list_recoverable();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].model_id, "kept");
  EXPECT_EQ(entries[0].kept_at_quit, std::optional(true));
  // An entry from an unmarked folder carries no value at all, which differs from false.
  EXPECT_EQ(entries[1].kept_at_quit, std::nullopt);
  EXPECT_NE(base::json::to_text(entries[0]).find(R"("keptAtQuit":true)"), std::string::npos);
  // Only the folder's mark says so, whatever a record file claims.
  write_file(root / "s1-1" / "crashed.json", R"({"id":"x","modelId":"crashed","name":"n","revision":1,"savedAt":100,"bytes":2,"keptAtQuit":true})");
  // The rewritten record still says savedAt 100, against 200 for the kept one, so the entry stays
  // at index 1.
  EXPECT_EQ(next.list_recoverable()[1].kept_at_quit, std::nullopt);
}

TEST_F(RecoveryStoreTest, ACleanQuitMarksWhatEarlierRunsLeftUntilARunEndsWithoutOne) {
  save(root / "s1-1", "crashed", "part", 100);
  // With no entry to offer, this folder is deleted by the marking call instead of being marked.
  write_file(root / "s2-1" / "m1.vtpt", "{}");  // no entry
  save(current, "mine", "part", 200);
  // The run s200-1 quits cleanly with s1-1's entry still on offer.
  store.mark_earlier_kept_at_quit();
  EXPECT_TRUE(fs::exists(root / "s1-1" / std::string(kKeptAtQuitMarker)));
  EXPECT_FALSE(fs::exists(root / "s2-1"));
  EXPECT_FALSE(
      fs::exists(current / std::string(kKeptAtQuitMarker)));  // its own folder is marked apart
  ASSERT_TRUE(store.mark_kept_at_quit());

  // The next start keeps the marks: every earlier run ended cleanly.
  const RecoveryStore third{root, "s300-1"};
  // An empty session folder is enough to show that a run took place. Without a mark in it, the
  // start after it counts that run as ended uncleanly.
  fs::create_directories(root / "s300-1");
  // Both earlier folders, s1-1 and s200-1, hold the mark by now, so nothing is forgotten.
  third.forget_kept_at_quit_after_unclean_end();
  for (const auto& entry : third.list_recoverable())
    EXPECT_EQ(entry.kept_at_quit, std::optional(true)) << entry.id;

  // That run is killed, with nothing of its own to keep: the start after it
  // tells of the crash for every entry.
  const RecoveryStore fourth{root, "s400-1"};
  fs::create_directories(root / "s400-1");
  // This must come before the listing: s300-1 has no entries, so list_recoverable would delete the
  // very folder that tells of the unclean end. Finding it unmarked clears the marks of s1-1 and
  // s200-1 as well.
  fourth.forget_kept_at_quit_after_unclean_end();
  const auto entries = fourth.list_recoverable();
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& entry : entries) EXPECT_EQ(entry.kept_at_quit, std::nullopt) << entry.id;
}

TEST_F(RecoveryStoreTest, ALookAtTheRecoverableEntriesDeletesNothing) {
  save(root / "s1-1", "a", "part", 100);
  write_file(root / "s3-1" / "m1.vtpt", "{}");  // no entry: list_recoverable would delete it
  save(current, "mine", "part", 999);
  EXPECT_EQ(ids(store.peek_recoverable()), (std::vector<std::string>{"s1-1/a"}));
  // Checked before the next line, whose list_recoverable call deletes s3-1. Both calls still
  // return the same ids, since that folder has no entry.
  EXPECT_TRUE(fs::exists(root / "s3-1" / "m1.vtpt"));
  EXPECT_EQ(ids(store.peek_recoverable()), ids(store.list_recoverable()));
}

TEST_F(RecoveryStoreTest, EarlierRunsWithoutEntriesAreDeletedOthersKept) {
  write_file(root / "s3-1" / "m1.vtpt", "{}");      // a snapshot without its record
  // A nested folder makes sure that the deletion is recursive.
  write_file(root / "s3-1" / "deep" / "x", "x");
  write_file(root / "bad name" / "m1.vtpt", "{}");  // not a session name: untouched
  // The name fits a session but it is a regular file, so it is neither listed nor deleted.
  write_file(root / "s4-1", "a file, not a folder");
  EXPECT_TRUE(store.list_recoverable().empty());
  EXPECT_FALSE(fs::exists(root / "s3-1"));
  EXPECT_TRUE(fs::exists(root / "bad name" / "m1.vtpt"));
  EXPECT_TRUE(fs::exists(root / "s4-1"));
  // The current folder is just as empty of entries, but the running session still writes there and
  // it must stay.
  EXPECT_TRUE(fs::exists(current));
}

TEST_F(RecoveryStoreTest, DeletionsRemoveLinksAsLinksAndLeaveTheirTargets) {
  const fs::path outside = temp.path() / "outside";
  write_file(outside / "keep.vtpt", "precious");
  // An invalid record keeps the linked folder free of entries, which sends the link down the
  // deletion path.
  write_file(outside / "keep.json", "not a record");
  write_file(temp.path() / "lone.txt", "precious too");
  // A link named like a session folder.
  fs::create_directory_symlink(outside, root / "s6-1");
  // A real session folder without entries, holding links to a folder and a file.
  write_file(root / "s7-1" / "m.vtpt", "{}");
  fs::create_directory_symlink(outside, root / "s7-1" / "inner");
  fs::create_symlink(temp.path() / "lone.txt", root / "s7-1" / "m2.vtpt");

  EXPECT_TRUE(store.list_recoverable().empty());
  // A plain exists() follows links and would answer for the target. symlink_status looks at the
  // link itself.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "s6-1")));
  EXPECT_FALSE(fs::exists(root / "s7-1"));
  EXPECT_EQ(read_file(outside / "keep.vtpt"), "precious");
  EXPECT_EQ(read_file(outside / "keep.json"), "not a record");
  EXPECT_EQ(read_file(temp.path() / "lone.txt"), "precious too");
}

TEST_F(RecoveryStoreTest, DiscardingAnEntryReachedThroughALinkRemovesOnlyTheLink) {
  const fs::path outside = temp.path() / "elsewhere";
  // Here the target holds a valid entry, so the link is listed like a session folder and survives
  // until the discard.
  save(outside, "m1", "part", 1);
  fs::create_directory_symlink(outside, root / "s8-1");
  const auto entries = store.list_recoverable();
  ASSERT_EQ(ids(entries), (std::vector<std::string>{"s8-1/m1"}));
  // The entry is the last one behind the link, so the link goes. The record and snapshot in the
  // target are not deleted first.
  EXPECT_TRUE(store.discard(std::string("s8-1/m1")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "s8-1")));
  EXPECT_TRUE(fs::exists(outside / "m1.json"));
  EXPECT_TRUE(fs::exists(outside / "m1.vtpt"));
}

TEST_F(RecoveryStoreTest, RemoveDeletesTheCurrentRunsFilesOfOneModel) {
  // remove gets a model id without a kind, so the snapshots of all three kinds have to go along
  // with the record.
  for (const char* ext : {"vtpt", "vtasm", "vtdrw", "json"}) write_file(current / (std::string("m1.") + ext), "x");
  write_file(current / "m2.vtpt", "x");
  save(root / "s1-1", "m1", "part", 1);
  EXPECT_TRUE(store.remove("m1"));
  // Five files were written to the current folder, four for m1 and one for m2, so exactly one is
  // left.
  EXPECT_EQ(std::distance(fs::directory_iterator(current), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::exists(root / "s1-1" / "m1.json"));
  EXPECT_TRUE(store.remove("gone"));  // missing files are fine
  // An id that could lead out of the session folder is refused with an error that quotes it as
  // given.
  const auto refused = store.remove("../m2");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "invalid model id '../m2'");
  EXPECT_TRUE(fs::exists(current / "m2.vtpt"));
}

TEST_F(RecoveryStoreTest, DiscardKeepsTheCurrentFolderAndEmptiesEarlierOnes) {
  save(current, "m1", "part", 1);
  save(root / "s1-1", "a", "part", 1);
  save(root / "s1-1", "b", "assembly", 1);
  EXPECT_TRUE(store.discard(std::string("s200-1/m1")));
  // Discarding the last entry leaves the current folder in place, empty.
  EXPECT_TRUE(fs::is_empty(current));
  EXPECT_TRUE(store.discard(std::string("s1-1/a")));
  // Entry b is still in s1-1, so the folder stays; it goes with its last entry below.
  EXPECT_TRUE(fs::exists(root / "s1-1"));
  EXPECT_TRUE(store.discard(std::string("s1-1/b")));
  EXPECT_FALSE(fs::exists(root / "s1-1"));

  // The part after the session name must be a plain model id, so a path climbing out of the folder
  // is a bad request.
  const auto refused = store.discard(std::string("s1-1/../x"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "invalid recovery id 's1-1/../x'");
  EXPECT_EQ(refused.error().code, operation::ErrorCode::kBadRequest);
}

TEST_F(RecoveryStoreTest, DiscardWithoutIdEmptiesEveryEarlierRun) {
  save(root / "s1-1", "a", "part", 1);
  save(root / "s2-1", "b", "drawing", 2);
  save(current, "mine", "part", 3);
  // No id means all earlier runs at once. The entry of the current run is not touched.
  EXPECT_TRUE(store.discard(std::nullopt));
  EXPECT_FALSE(fs::exists(root / "s1-1"));
  EXPECT_FALSE(fs::exists(root / "s2-1"));
  EXPECT_EQ(store.list_current().size(), 1u);
}

}  // namespace
}  // namespace vantorel::core::document
