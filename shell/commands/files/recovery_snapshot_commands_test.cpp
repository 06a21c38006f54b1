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
    shell.states.manage(std::make_shared<VantorelState>(VantorelState{store}));
    auto recovery = std::make_shared<shell::files::RecoveryState>();
    recovery->set_store(folder, "s5-5");
    shell.states.manage(recovery);
    auto part = std::make_shared<core::document::OpenPart>("m1");
    part->state().document.schema = "vantorel.part/1";
    part->state().document.name = "P";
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
  EXPECT_EQ(entry.find("sourcePath"), nullptr);
  EXPECT_TRUE(fs::exists(f.folder / "s5-5" / "m1.vtpt"));

  const Answer unknown = f.call("recovery_snapshot", json::parse(R"({"modelId":"m9"})").value());
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.json, R"({"code":"not_found","message":"no open model with id 'm9'"})");

  const Answer listed = f.call("recovery_list", json::Value(json::Map{}));
  ASSERT_TRUE(listed.ok);
  EXPECT_EQ(listed.json, "[]");
}

TEST(RecoveryCommands, PendingOpenFilesAreTakenOnceAndNeedTheQueue) {
  Fixture f;
  const Answer missing = f.call("take_pending_open_files", json::Value(json::Map{}));
  EXPECT_FALSE(missing.ok);
  auto queue = std::make_shared<shell::files::OpenFilesQueue>();
  f.shell.states.manage(queue);
  queue->push(nullptr, nullptr, {"/d/a.vtpt", "/d/b.vtasm"});
  EXPECT_EQ(f.call("take_pending_open_files", json::Value(json::Map{})).json, R"(["/d/a.vtpt","/d/b.vtasm"])");
  EXPECT_EQ(f.call("take_pending_open_files", json::Value(json::Map{})).json, "[]");
}

}  // namespace
}  // namespace vantorel::shell::commands::files
