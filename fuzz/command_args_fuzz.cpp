// The page's command invocations under mutated payloads.
//
// The first byte picks a row of the command table; the rest is the payload:
// JSON when it parses, raw bytes otherwise. Every row's arguments are
// decoded; synchronous rows are dispatched whole against stand-in states.
// Checks: decoding never throws, a refusal names the row's command, and a
// dispatched synchronous command has answered exactly once when dispatch
// returns.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "core/document/store/model_store.hpp"
#include "fuzz/harness.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/dispatcher.hpp"
#include "shell/commands/table.hpp"
#include "shell/commands/testing/stand_in_app.hpp"
#include "shell/files/path_access.hpp"

namespace {

namespace commands = vantorel::shell::commands;
namespace json = vantorel::base::json;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

commands::Shell& shell() {
  static commands::Shell* s = [] {
    auto* made = new commands::Shell;
    made->app = std::make_shared<commands::testing::StandInApp>();
    made->app_version = "0.5.2";
    made->states.manage(std::make_shared<commands::VantorelState>(commands::VantorelState{
        std::make_shared<vantorel::core::document::ModelStore>(vantorel::kernel::adapter::make_kernel())}));
    made->states.manage(std::make_shared<commands::UiBridge>());
    made->states.manage(std::make_shared<commands::CloseGuard>());
    made->states.manage(std::make_shared<vantorel::shell::files::PathAccess>());
    return made;
  }();
  return *s;
}

void one(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const auto table = commands::command_table();
  const commands::CommandRow& row = table[input[0] % table.size()];
  const std::string_view text(reinterpret_cast<const char*>(input.data() + 1), input.size() - 1);
  auto parsed = json::parse(text);
  commands::Payload payload = parsed ? commands::Payload{std::move(*parsed)}
                                     : commands::Payload{commands::Payload::Bytes{std::string(text)}};
  auto decoded = commands::decode_arguments(row, payload);
  if (!decoded) {
    expect(decoded.error().find("for command `" + std::string(row.name) + "`") != std::string::npos,
           "a refusal that does not name its command", input);
  }
  if (row.mode != commands::Mode::kSync) return;
  // The page's log lines would drown the loop's own report.
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int null_fd = ::open("/dev/null", O_WRONLY);
  ::dup2(null_fd, 2);
  int answers = 0;
  commands::Invocation invocation{std::string(row.name), std::move(payload),
                                  std::make_shared<commands::Reply>([&](bool, std::string) { ++answers; })};
  const bool known = commands::dispatch(shell(), std::move(invocation));
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ::close(null_fd);
  expect(known, "a row of the table that dispatch does not know", input);
  expect(answers == 1, "a synchronous command that did not answer exactly once", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(command_args) { return vantorel::fuzz::run(argc, argv, "command_args", one); }
