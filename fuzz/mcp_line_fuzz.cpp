// The MCP line reader and the request handler under mutated lines.
//
// Each input is one MCP line. Checks:
//   * reading never throws; a refused line has a JSON-RPC error code and an
//     answer line that parses, with the id echoed only when it was valid;
//   * a request or notification is dispatched to the handler (every method
//     but tools/call, which needs the runtime), and its answer line parses;
//   * the server's answer to initialize always names a known version;
//   * read within a budget that dense lines meet, what the line keeps is no
//     more than held_bytes counts of its parts (keys and strings included),
//     within the budget; a line refused over it still names a valid id.
#include <span>
#include <string_view>

#include <asio/io_context.hpp>

#include "apps/mcp/server/handler.hpp"
#include "apps/mcp/server/session.hpp"
#include "base/json/budget.hpp"
#include "base/json/json.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace mcp = vantorel::apps::mcp;
namespace json = vantorel::base::json;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

mcp::server::McpServer& server() {
  static asio::io_context io;
  static mcp::server::McpServer s(std::make_shared<mcp::control::ControlClient>(io.get_executor(), std::nullopt, false),
                                  std::make_shared<mcp::server::ToolTable>(),
                                  std::make_shared<mcp::server::NoResources>(), mcp::server::ToolProfile::kCore);
  return s;
}

// What the heap may show beyond what the read line's parts hold: the
// allocator's own caches (none under the sanitizer, which counts bytes asked).
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kHeapSlack = 1024;
#else
constexpr std::size_t kHeapSlack = 64 * 1024;
#endif

// A string's own block (its capacity: a text built by appending may have room to spare).
std::size_t text_held(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 + 16 : 0; }

void one(std::span<const std::uint8_t> input) {
  const std::string_view line(reinterpret_cast<const char*>(input.data()), input.size());
  // 16 bytes per byte of text (a value costs 40 where its text may be two):
  // sparse lines pass, dense ones are refused.
  const std::size_t budget = 16 * line.size() + 64;
  const std::size_t before = vantorel::fuzz::heap_in_use();
  const mcp::server::McpLine m = mcp::server::read_mcp_line(line, budget);
  const std::size_t now = vantorel::fuzz::heap_in_use();
  const std::size_t grown = now > before ? now - before : 0;
  const std::size_t params = json::held_bytes(m.params);
  expect(params <= budget, "the params held more than the budget", input);
  const std::size_t counted = params + json::held_bytes(m.id) + text_held(m.method) + text_held(m.error.message) +
                              (m.error.data ? json::held_bytes(*m.error.data) : 0);
  expect(grown <= counted + kHeapSlack, "one line holds more than held_bytes counts", input);
  using Kind = mcp::server::McpLine::Kind;
  if (m.kind == Kind::kRefused) {
    expect(m.id.is_null() || m.id.is_string() || (m.id.is_number() && !m.id.as_number().is_f64()),
           "a refusal echoes an id a JSON-RPC answer may not carry", input);
    expect(m.error.code == mcp::server::kParseError || m.error.code == mcp::server::kInvalidRequest,
           "refusal with another code", input);
    expect(json::parse(mcp::server::answer_line(m.id, vantorel::base::Err(m.error))).has_value(),
           "refusal answer is not JSON", input);
    return;
  }
  if (m.kind != Kind::kRequest && m.kind != Kind::kNotification) return;
  if (m.method == "tools/call") return;
  const auto answer = server().handle_now(m.method, m.params);
  expect(json::parse(mcp::server::answer_line(m.id, answer)).has_value(), "answer is not JSON", input);
  if (m.method == "initialize" && answer) {
    const std::string& v = answer.value().find("protocolVersion")->as_string();
    expect(v == "2024-11-05" || v == "2025-03-26" || v == "2025-06-18" || v == "2025-11-25",
           "initialize agreed an unknown version", input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(mcp_line) { return vantorel::fuzz::run(argc, argv, "mcp_line", one); }
