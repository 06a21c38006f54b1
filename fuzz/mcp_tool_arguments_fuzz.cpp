// Tool arguments under mutation: every argument reader of the catalogue
// over mutated argument objects.
//
// The first byte chooses the tool (modulo the catalogue's size); the rest is
// the `arguments` text, parsed into a value as the request handler does.
// Checks: nothing throws; a reader either accepts or gives a non-empty
// reason, the same one each time; the tool's route refuses with exactly
// "failed to deserialize parameters: " and that reason, or answers without
// refusing when the reader accepts (no control client exists here, so
// nothing can be sent).
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/catalogue.hpp"
#include "base/json/json.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace tools = vantorel::apps::mcp::tools;
namespace json = vantorel::base::json;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

tools::CallOutcome run(const tools::ToolHandler& handler, json::Value arguments) {
  std::optional<tools::CallOutcome> out;
  asio::io_context io;
  auto call = [&]() -> asio::awaitable<void> { out.emplace(co_await handler(std::move(arguments))); };
  asio::co_spawn(io, call, asio::detached);
  io.run();
  return std::move(*out);
}

void one(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const auto entries = tools::catalogue_entries();
  const tools::CatalogueEntry& entry = entries[input[0] % entries.size()];
  const std::string_view text(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  auto parsed = json::parse(text);
  if (!parsed) return;
  const json::Value arguments = std::move(parsed).value();

  std::optional<std::string> reason;
  if (!entry.argument_type.empty()) {
    const tools::ArgumentReader* reader = tools::find_argument_reader(entry.argument_type);
    expect(reader != nullptr, "a catalogue type without a reader", input);
    reason = reader->refusal(arguments);
    expect(!reason || !reason->empty(), "a refusal without a reason", input);
    expect(reader->refusal(arguments) == reason, "a reader that changes its verdict", input);
  }
  const tools::CallOutcome outcome = run(tools::unavailable_handler(entry), arguments);
  if (reason) {
    expect(!outcome && outcome.error().message == std::string(tools::kArgumentRefusalPrefix) + *reason,
           "a route that does not refuse with the reader's reason", input);
  } else {
    expect(static_cast<bool>(outcome), "a route that refuses arguments its reader accepts", input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(mcp_tool_arguments) { return vantorel::fuzz::run(argc, argv, "mcp_tool_arguments", one); }
