#include "shell/commands/services/update_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "base/json/json.hpp"
#include "shell/commands/dispatcher.hpp"
#include "shell/commands/testing/stand_in_app.hpp"
#include "shell/update/updates.hpp"

namespace vantorel::shell::commands::services {
namespace {

namespace json = base::json;
using commands::testing::Answer;

Answer call(Shell& shell, const std::string& name) {
  auto answer = std::make_shared<Answer>();
  EXPECT_TRUE(dispatch(shell, commands::testing::make_invocation(name, json::Map{}, answer)));
  for (int i = 0; i < 500 && !answer->done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(answer->done) << name;
  return *answer;
}

TEST(UpdateCommands, WithoutAFeedStatusIsDisabledAndChecksAndInstallsAreNotConfigured) {
  Shell shell;
  shell.app = std::make_shared<commands::testing::StandInApp>();
  shell.app_version = "0.5.2";
  std::ostringstream log;
  shell.states.manage(std::make_shared<update::Updates>(update::UpdateSettings{}, log));
  const Answer status = call(shell, "update_status");
  EXPECT_EQ(status.json, R"({"enabled":false,"currentVersion":"0.5.2"})");
  for (const char* name : {"update_check", "update_install"}) {
    const Answer refused = call(shell, name);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json, R"({"code":"not_configured","message":"Updates are not configured in this build."})");
  }
}

TEST(UpdateCommands, WithoutTheUpdateStateTheCommandsAreRefusedByName) {
  Shell shell;
  const Answer refused = call(shell, "update_status");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, R"("state `updates` of command `update_status` is not registered in this program")");
}

}  // namespace
}  // namespace vantorel::shell::commands::services
