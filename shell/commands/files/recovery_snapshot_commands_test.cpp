/*
 * Sends recovery_snapshot, recovery_list and take_pending_open_files through dispatch, with one
 * unsaved part open and an empty recovery folder. Snapshots are written by the command itself, and
 * tests then read its answer, the files or the record on disk. The fixture shares its model store
 * with the shell, so a test can change the part's revision between two calls and the next call
 * sees it.
 */
#include "shell/commands/files/recovery_snapshot_commands.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "base/json/json.hpp"
#include "core/document/store/model_store.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/dispatcher.hpp"
#include "shell/commands/testing/stand_in_app.hpp"
#include "shell/files/open_files_queue.hpp"
#include "shell/files/recovery_state.hpp"

namespace vantorel::shell::commands::files {
namespace {

namespace fs = std::filesystem;
namespace json = base::json;
using commands::testing::Answer;
using commands::testing::make_invocation;

struct Fixture {
  fs::path folder;
  Shell shell;
  std::shared_ptr<core::document::ModelStore> store = std::make_shared<core::document::ModelStore>(nullptr);

  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "svc-recovery-cmd-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    shell.app = std::make_shared<commands::testing::StandInApp>();
    // The state holds the same store as the fixture, so a part fetched through `store` is the one
    // the command reads.
    shell.states.manage(std::make_shared<VantorelState>(VantorelState{store}));
    auto recovery = std::make_shared<shell::files::RecoveryState>();
    recovery->set_store(folder, "s5-5");
    shell.states.manage(recovery);
    auto part = std::make_shared<core::document::OpenPart>("m1");
    part->state().document.schema = "vantorel.part/1";
    part->state().document.name = "P";
    // Revision 2 is set with no saved revision, so the part counts as unsaved and a first snapshot
    // call has work to write.
    part->state().revision = 2;
    store->add_model(core::document::OpenModel{"m1", part});
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  Answer call(const std::string& name, json::Value payload) {
    auto answer = std::make_shared<Answer>();
    dispatch(shell, make_invocation(name, std::move(payload), answer));
    EXPECT_TRUE(answer->done) << name;
    return *answer;
  }
};

TEST(RecoveryCommands, SnapshotAnswersTheEntryAndListingLeavesThisRunOut) {
  Fixture f;
  const Answer written = f.call("recovery_snapshot", json::parse(R"({"modelId":"m1"})").value());
  ASSERT_TRUE(written.ok) << written.json;
  const json::Value entry = json::parse(written.json).value();
  EXPECT_EQ(entry.find("id")->as_string(), "s5-5/m1");
  EXPECT_EQ(entry.find("kind")->as_string(), "part");
  // The part was given no source file, and the entry then leaves the key out instead of holding a
  // null.
  EXPECT_EQ(entry.find("sourcePath"), nullptr);
  EXPECT_TRUE(fs::exists(f.folder / "s5-5" / "m1.vtpt"));

  const Answer unknown = f.call("recovery_snapshot", json::parse(R"({"modelId":"m9"})").value());
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.json, R"({"code":"not_found","message":"no open model with id 'm9'"})");

  const Answer listed = f.call("recovery_list", json::Value(json::Map{}));
  ASSERT_TRUE(listed.ok);
  // The snapshot of m1 written above is on disk, yet the list is empty, because it offers only
  // what earlier runs left.
  EXPECT_EQ(listed.json, "[]");
}

// A snapshot call reads the model, then takes the store's lock; a client's
// close may keep a later revision in between. What this older view finds on
// disk from a later revision stands: neither removed (the view saw a saved
// model) nor overwritten (it saw older unsaved work).
TEST(RecoveryCommands, AnOlderViewLeavesTheSnapshotOfALaterRevision) {
  struct Row {
    const char* what;
    std::uint64_t revision;
    std::optional<std::uint64_t> saved_revision;
    std::uint64_t on_disk;  // the revision the record holds afterwards; 0: none
  };
  // Each row starts from a record at revision 5. A view below 5 changes nothing, saved or not.
  // From 5 on, a saved view removes the record and an unsaved one replaces it, so 6 unsaved leaves
  // 6 and 6 saved leaves none.
  for (const Row& row :
       {Row{"older and saved", 3, 3, 5}, Row{"older and unsaved", 4, std::nullopt, 5},
        Row{"the same revision, saved", 5, 5, 0}, Row{"later and unsaved", 6, std::nullopt, 6},
        Row{"later and saved", 6, 6, 0}}) {
    Fixture f;
    auto part = f.store->find_part("m1").value();
    part->state().revision = 5;
    ASSERT_TRUE(f.call("recovery_snapshot", json::parse(R"({"modelId":"m1"})").value()).ok)
        << row.what;
    // Setting the revision back, say from 5 to 3, plays the call that read the model before the
    // later snapshot was kept.
    part->state().revision = row.revision;
    part->state().saved_revision = row.saved_revision;
    const Answer again = f.call("recovery_snapshot", json::parse(R"({"modelId":"m1"})").value());
    ASSERT_TRUE(again.ok) << row.what << ": " << again.json;
    // A separate store on the same folder and session reads the record from disk, since the
    // command answers success even when it leaves the record as it was.
    const auto entry = core::document::RecoveryStore(f.folder, "s5-5").current_entry("m1");
    EXPECT_EQ(entry ? entry->revision : 0, row.on_disk) << row.what;
    EXPECT_EQ(fs::exists(f.folder / "s5-5" / "m1.vtpt"), row.on_disk != 0) << row.what;
  }
}

TEST(RecoveryCommands, PendingOpenFilesAreTakenOnceAndNeedTheQueue) {
  Fixture f;
  // The fixture manages no queue, and the call must then fail, not answer with an empty list.
  const Answer missing = f.call("take_pending_open_files", json::Value(json::Map{}));
  EXPECT_FALSE(missing.ok);
  auto queue = std::make_shared<shell::files::OpenFilesQueue>();
  f.shell.states.manage(queue);
  queue->push(nullptr, nullptr, {"/d/a.vtpt", "/d/b.vtasm"});
  EXPECT_EQ(f.call("take_pending_open_files", json::Value(json::Map{})).json, R"(["/d/a.vtpt","/d/b.vtasm"])");
  // Taking empties the queue, so a second call does not hand the page the same documents again.
  EXPECT_EQ(f.call("take_pending_open_files", json::Value(json::Map{})).json, "[]");
}

}  // namespace
}  // namespace vantorel::shell::commands::files
