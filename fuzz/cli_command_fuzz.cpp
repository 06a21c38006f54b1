// The reading of the "Command:" line of a client program's answer, over
// mutated outputs. Checks: a command is non-empty, one line, trimmed of
// blanks, and taken from the text.
#include <string>
#include <string_view>

#include "fuzz/harness.hpp"
#include "shell/clients/cli_runner.hpp"

namespace {

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  const auto command = vantorel::shell::clients::read_cli_command(text);
  if (!command) return;
  expect(!command->empty(), "an empty command", input);
  expect(command->find('\n') == std::string::npos, "a command across lines", input);
  expect(command->front() != ' ' && command->back() != ' ' && command->back() != '\r',
         "an untrimmed command", input);
  expect(text.find(*command) != std::string_view::npos, "a command not in the text", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(cli_command) { return vantorel::fuzz::run(argc, argv, "cli_command", one); }
