// The log filter and the command line under mutation.
//
// The input's NUL-separated pieces are the value of VANTOREL_MCP_LOG (the
// first) and the arguments (the rest). Checks: nothing throws; a filter
// that parses lets an event pass only when some directive names a prefix of
// its target; the scan either serves with a profile value or exits with 0
// (text on standard output only) or 2 (text on standard error only).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/mcp/server/cli.hpp"
#include "apps/mcp/server/logger.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace server = vantorel::apps::mcp::server;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void one(std::span<const std::uint8_t> input) {
  std::vector<std::string> pieces(1);
  for (std::uint8_t b : input) {
    if (b == 0) pieces.emplace_back();
    else pieces.back().push_back(static_cast<char>(b));
  }
  if (auto filter = server::LogFilter::parse(pieces[0])) {
    for (std::string_view target : {"vantorel_mcp", "vantorel_mcp::control", "other"}) {
      bool named = false;
      for (const auto& d : filter->directives()) named = named || target.starts_with(d.target);
      if (!named) expect(!filter->enabled(server::Level::kError, target), "an unnamed target passes", input);
    }
  }
  const std::vector<std::string> args(pieces.begin() + 1, pieces.end());
  const server::CommandLine cl = server::scan_arguments(args, std::nullopt);
  if (cl.action == server::CommandLine::Action::kServe) {
    const auto choice = server::resolve_profile(cl.profile_value, pieces[0].c_str());
    expect(choice.profile.has_value() != !choice.error.empty(), "a profile and an error at once", input);
    return;
  }
  expect((cl.exit_code == 0 && cl.err.empty() && !cl.out.empty()) ||
             (cl.exit_code == 2 && cl.out.empty() && !cl.err.empty()),
         "exit with mixed streams", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(mcp_cli) { return vantorel::fuzz::run(argc, argv, "mcp_cli", one); }
