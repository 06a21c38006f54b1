// The MCP line reader and the request handler under mutated lines.
//
// Each input is one MCP line. Checks:
//   * reading never throws; a refused line has a JSON-RPC error code and an
//     answer line that parses, with the id echoed only when it was valid;
//   * a request or notification is dispatched to the handler (every method
//     but tools/call, which needs the runtime), and its answer line parses;
//   * the server's answer to initialize always names a known version;
//   * what the read line keeps in memory is within 64 times its length.
#include <span>
#include <string_view>

#include <asio/io_context.hpp>

#include "apps/mcp/server/handler.hpp"
#include "apps/mcp/server/session.hpp"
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

// What one line may make the reader keep: a parsed value costs a few dozen
// bytes where its text may be two, so a bound of 64 times the line (and a
// little for the reader itself); the value budget bounds it absolutely.
constexpr std::size_t kBytesPerLineByte = 64;
constexpr std::size_t kReaderOverhead = 64 * 1024;

void one(std::span<const std::uint8_t> input) {
  const std::string_view line(reinterpret_cast<const char*>(input.data()), input.size());
  const std::size_t before = vantorel::fuzz::heap_in_use();
  const mcp::server::McpLine m = mcp::server::read_mcp_line(line);
  const std::size_t now = vantorel::fuzz::heap_in_use();
  const std::size_t held = now > before ? now - before : 0;
  expect(held <= kBytesPerLineByte * line.size() + kReaderOverhead, "one line holds more than its bound", input);
  using Kind = mcp::server::McpLine::Kind;
  if (m.kind == Kind::kRefused) {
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
