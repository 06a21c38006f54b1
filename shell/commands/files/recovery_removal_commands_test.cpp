/*
 * Sends recovery_remove and recovery_discard through dispatch and checks both the JSON that comes
 * back and the snapshot files left on disk. Each test works in a temporary folder of its own, and
 * the tests with a table of rows build a Fixture per row, so a deletion in one case cannot show up
 * in the next. The fixture and the shell hold the same RecoveryState, which lets a test mark a
 * model as kept, or a close as under way, before it calls. Tests that need an open model also
 * manage a VantorelState; without one the command finds no model open.
 */
#include "shell/commands/files/recovery_removal_commands.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "base/json/json.hpp"
#include "core/document/store/model_store.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/dispatcher.hpp"
#include "shell/commands/testing/stand_in_app.hpp"
#include "shell/files/recovery_state.hpp"

namespace vantorel::shell::commands::files {
namespace {

namespace fs = std::filesystem;
namespace json = base::json;
using commands::testing::Answer;
using commands::testing::make_invocation;

// A recovery folder holding this run's session "now" and an earlier run's
// session "old", each with a snapshot of model m1.
struct Fixture {
  fs::path folder;
  Shell shell;
  std::shared_ptr<shell::files::RecoveryState> recovery = std::make_shared<shell::files::RecoveryState>();

  // With `with_store` false the state is never given a store, so the command gets a null store and
  // answers "unsupported". The snapshots are written either way, so that a test can see they were
  // left alone.
  explicit Fixture(bool with_store = true) {
    std::string pattern = (fs::temp_directory_path() / "recovery-removal-XXXXXX").string();
    // mkdtemp writes the unique name over the six X's in place, so it needs a writable buffer,
    // which the local string provides.
    folder = ::mkdtemp(pattern.data());
    shell.app = std::make_shared<commands::testing::StandInApp>();
    if (with_store) recovery->set_store(folder, "now");
    shell.states.manage(recovery);
    for (const char* session : {"now", "old"}) write_snapshot(session, "m1");
  }
  ~Fixture() {
    // Given an error code, remove_all reports a failed cleanup there instead of throwing
    // filesystem_error, which would end the process if it left a destructor.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // Writes both files of a snapshot, the model and its JSON record, straight to disk without going
  // through the recovery state. The record's id joins session and model, so "old" and "m1" give
  // "old/m1", the form recovery_discard takes. Each stream is a temporary that closes at the end
  // of its statement, so the contents are written out before a command runs.
  void write_snapshot(const std::string& session, const std::string& model) {
    fs::create_directories(folder / session);
    std::ofstream(folder / session / (model + ".vtpt")) << R"({"schema":"vantorel.part/1","name":"P"})";
    std::ofstream(folder / session / (model + ".json"))
        << R"({"id":")" << session << "/" << model << R"(","modelId":")" << model
        << R"(","name":"P","revision":3,"savedAt":1,"bytes":40,"kind":"part"})";
  }

  Answer call(const std::string& name, const std::string& payload) {
    auto answer = std::make_shared<Answer>();
    // The invocation shares `answer` with this function. `done` must hold as soon as dispatch
    // returns, so a command that replied later would fail the check below.
    dispatch(shell, make_invocation(name, json::parse(payload).value(), answer));
    EXPECT_TRUE(answer->done) << name;
    return *answer;
  }
};

TEST(RecoveryRemoval, RefusalsNameTheIdAndDeleteNothing) {
  struct Row {
    const char* command;
    const char* payload;
    const char* answer;
  };
  const std::string long_id(65, 'a');
  // The two kinds of id differ in shape: the slash that spoils "a/b" as a model id is required in
  // a recovery id, where "m1" lacks the session and "old/" lacks the model.
  const Row rows[] = {
      {"recovery_remove", R"({"modelId":"a/b"})", R"({"code":"bad_request","message":"invalid model id 'a/b'"})"},
      {"recovery_remove", nullptr, nullptr},
      {"recovery_discard", R"({"id":"m1"})", R"({"code":"bad_request","message":"invalid recovery id 'm1'"})"},
      {"recovery_discard", R"({"id":"old/"})", R"({"code":"bad_request","message":"invalid recovery id 'old/'"})"},
  };
  for (const Row& row : rows) {
    Fixture f;
    // The row of null pointers is the case of the 65-letter id: its payload and expected message
    // are put together here around `long_id`.
    const std::string payload = row.payload ? row.payload : R"({"modelId":")" + long_id + R"("})";
    const std::string expected = row.answer ? row.answer
                                            : R"({"code":"bad_request","message":"invalid model id ')" + long_id +
                                                  R"('"})";
    const Answer answer = f.call(row.command, payload);
    EXPECT_FALSE(answer.ok) << payload;
    EXPECT_EQ(answer.json, expected);
    EXPECT_TRUE(fs::exists(f.folder / "now" / "m1.vtpt")) << payload;
    EXPECT_TRUE(fs::exists(f.folder / "old" / "m1.vtpt")) << payload;
  }
}

TEST(RecoveryRemoval, WithoutAStoreEveryCallIsUnsupportedAndTheDiskIsUntouched) {
  for (const auto& [command, payload] : {std::pair{"recovery_remove", R"({"modelId":"m1"})"},
                                         std::pair{"recovery_discard", R"({"id":null})"}}) {
    Fixture f(false);
    const Answer answer = f.call(command, payload);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json,
              R"x({"code":"unsupported","message":"crash recovery is not available (the recovery folder could not be created)"})x");
    // For m1, a remove would touch the files under "now" and a discard with a null id those under
    // "old", so both places are checked whichever command ran.
    EXPECT_TRUE(fs::exists(f.folder / "old" / "m1.json"));
    EXPECT_TRUE(fs::exists(f.folder / "now" / "m1.json"));
  }
}

TEST(RecoveryRemoval, RemoveClearsOnlyThisRunsFilesAndSucceedsWhenNoneAreLeft) {
  Fixture f;
  // The second round starts with the files already gone and must still answer null, so repeating a
  // removal is no error.
  for (int round = 0; round < 2; ++round) {
    const Answer answer = f.call("recovery_remove", R"({"modelId":"m1"})");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, "null");
  }
  EXPECT_FALSE(fs::exists(f.folder / "now" / "m1.vtpt"));
  EXPECT_FALSE(fs::exists(f.folder / "now" / "m1.json"));
  // Only the snapshot's files go; this run's folder stays, even when empty.
  EXPECT_TRUE(fs::exists(f.folder / "now"));
  EXPECT_TRUE(fs::exists(f.folder / "old" / "m1.vtpt"));
}

// A model closed with its work kept for recovery keeps it: a removal that
// comes after the close is a stale word of an earlier save.
TEST(RecoveryRemoval, RemoveLeavesTheWorkKeptAtAClose) {
  Fixture f;
  // With no VantorelState managed, the command finds no open model, so the kept id alone makes it
  // answer success without reaching the store's remove.
  f.recovery->keep_after_exit("m1");
  const Answer answer = f.call("recovery_remove", R"({"modelId":"m1"})");
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_TRUE(fs::exists(f.folder / "now" / "m1.vtpt"));
  EXPECT_TRUE(fs::exists(f.folder / "now" / "m1.json"));
  // The recovery offer's discard still removes it.
  ASSERT_TRUE(f.call("recovery_discard", R"({"id":"now/m1"})").ok);
  // recovery_discard hands the id to the store without asking for the kept ids, so a keep does not
  // hold these files back.
  EXPECT_FALSE(fs::exists(f.folder / "now" / "m1.vtpt"));
}

// The window's word of an earlier save can reach the shell between the
// snapshot an AI client's close keeps and the close itself, while the model
// is still open: that work stays too. Once that close is over, a model
// still open (the page kept it, the user then answered Don't Save) lets
// its snapshot go.
TEST(RecoveryRemoval, RemoveDuringAKeptCloseLeavesTheWorkAndAfterItRemoves) {
  struct Row {
    const char* what;
    // Closes of one model can overlap, so they are counted: with two begun and one ended the model
    // is still in a kept close, and the snapshot stays until both have ended.
    int closes_begun;
    int closes_ended;
    bool stays;
  };
  for (const Row& row :
       {Row{"during the close", 1, 0, true}, Row{"during the second of two closes", 2, 1, true},
        Row{"after the close, the model still open", 1, 1, false},
        Row{"with no close", 0, 0, false}}) {
    Fixture f;
    auto store = std::make_shared<core::document::ModelStore>(nullptr);
    f.shell.states.manage(std::make_shared<VantorelState>(VantorelState{store}));
    auto part = std::make_shared<core::document::OpenPart>("m1");
    part->state().document.schema = "vantorel.part/1";
    part->state().document.name = "P";
    part->state().revision = 3;
    store->add_model(core::document::OpenModel{"m1", part});
    // The id is marked as kept in every row, even the one with no close. As the model is open,
    // that mark does not count, and only a kept close still under way can hold the snapshot. The
    // payload names no revision, so the unsaved revision 3 does not hold it either.
    f.recovery->keep_after_exit("m1");
    for (int i = 0; i < row.closes_begun; ++i) f.recovery->begin_kept_close("m1");
    for (int i = 0; i < row.closes_ended; ++i) f.recovery->end_kept_close("m1");
    const Answer answer = f.call("recovery_remove", R"({"modelId":"m1"})");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(fs::exists(f.folder / "now" / "m1.vtpt"), row.stays) << row.what;
    EXPECT_EQ(fs::exists(f.folder / "now" / "m1.json"), row.stays) << row.what;
  }
}

// The window's word that a model was saved at a revision can come after
// the model changed again and that change was snapshotted: the newer work
// keeps its snapshot. A word of the model's own revision (or of none, or
// of a model no longer open) removes it.
TEST(RecoveryRemoval, ASavedRevisionOlderThanTheOpenModelsLeavesItsSnapshot) {
  struct Row {
    const char* what;
    const char* payload;
    bool open;
    bool saved_now;  // the open model at 3 saved at 3 (else at 2)
    bool stays;
  };
  // A snapshot stays only if the model is past the revision named and its current revision is not
  // saved. Named 2 with the model at 3 and saved at 2, 3 > 2 holds and 2 differs from 3, so it
  // stays; saved at 3, the second half fails and it goes. Named 3 or 4, the first half fails
  // already.
  for (const Row& row : {Row{"saved at 2, the model now at 3", R"({"modelId":"m1","revision":2})",
                             true, false, true},
                         Row{"saved at 2, the model saved again at 3",
                             R"({"modelId":"m1","revision":2})", true, true, false},
                         Row{"saved at 3", R"({"modelId":"m1","revision":3})", true, false, false},
                         Row{"saved at 4", R"({"modelId":"m1","revision":4})", true, false, false},
                         Row{"no revision said", R"({"modelId":"m1"})", true, false, false},
                         Row{"saved at 2, the model closed", R"({"modelId":"m1","revision":2})",
                             false, false, false}}) {
    Fixture f;
    auto store = std::make_shared<core::document::ModelStore>(nullptr);
    f.shell.states.manage(std::make_shared<VantorelState>(VantorelState{store}));
    // Without the model the store is managed but empty, so no revision is compared, and as nothing
    // was marked as kept the removal goes ahead.
    if (row.open) {
      auto part = std::make_shared<core::document::OpenPart>("m1");
      part->state().document.schema = "vantorel.part/1";
      part->state().revision = 3;
      part->state().saved_revision =
          row.saved_now ? std::optional<std::uint64_t>(3) : std::optional<std::uint64_t>(2);
      store->add_model(core::document::OpenModel{"m1", part});
    }
    const Answer answer = f.call("recovery_remove", row.payload);
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(fs::exists(f.folder / "now" / "m1.json"), row.stays) << row.what;
  }
}

TEST(RecoveryRemoval, DiscardingTheLastEntryOfAnEarlierRunRemovesItsFolderButNeverThisRuns) {
  Fixture f;
  // A second entry keeps the "old" folder in use after the first discard, so its removal can be
  // tied to the last entry.
  f.write_snapshot("old", "m2");
  ASSERT_TRUE(f.call("recovery_discard", R"({"id":"old/m1"})").ok);
  EXPECT_TRUE(fs::exists(f.folder / "old" / "m2.vtpt"));
  ASSERT_TRUE(f.call("recovery_discard", R"({"id":"old/m2"})").ok);
  EXPECT_FALSE(fs::exists(f.folder / "old"));

  // The discard reaches this run's entry too when its id is given, but the emptied folder remains
  // for later snapshots.
  ASSERT_TRUE(f.call("recovery_discard", R"({"id":"now/m1"})").ok);
  EXPECT_FALSE(fs::exists(f.folder / "now" / "m1.vtpt"));
  EXPECT_TRUE(fs::is_directory(f.folder / "now"));
}

TEST(RecoveryRemoval, DiscardWithoutIdEmptiesEarlierRunsAndSucceedsOnAnEmptyFolder) {
  Fixture f;
  // A third session shows that a discard without an id covers more than one earlier run.
  f.write_snapshot("older", "m3");
  // The first payload empties the earlier runs, so the second, with an explicit null, finds none
  // left and must succeed all the same.
  for (const char* payload : {R"({})", R"({"id":null})"}) {
    const Answer answer = f.call("recovery_discard", payload);
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, "null");
  }
  EXPECT_FALSE(fs::exists(f.folder / "old"));
  EXPECT_FALSE(fs::exists(f.folder / "older"));
  EXPECT_TRUE(fs::exists(f.folder / "now" / "m1.vtpt"));
}

}  // namespace
}  // namespace vantorel::shell::commands::files
