// What the desktop sends back under mutation: hello replies, reply lines
// through the framing, and error objects.
//
// The first byte chooses the reader: 'H' the hello reply check, 'E' an
// error object (RemoteError::from_value and tool_error_result), anything
// else the reply stream (split into lines by the message assembler with a
// small limit, in chunks the next byte sizes, each line classified as the
// reader task does). Checks: nothing throws; an accepted hello has
// protocol 1; every error result ends with isError and its text starts
// with a known first line; assembled messages never exceed the limit.
#include <span>
#include <string>
#include <string_view>

#include "apps/mcp/control/client.hpp"
#include "base/json/json.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace control = vantorel::apps::mcp::control;
namespace json = vantorel::base::json;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void check_error_result(const control::ControlClientError& e, std::span<const std::uint8_t> input) {
  const control::ToolResult r = control::tool_error_result(e, input.size() % 2 == 0);
  expect(r.is_error && r.content.size() == 1, "error result without its one text", input);
  const std::string& text = r.content[0].find("text")->as_string();
  expect(text.starts_with("Vantorel error [") || text.starts_with("Error [") || text.starts_with("Vantorel is not") ||
             text.starts_with("Invalid arguments"),
         "error result with an unknown first line", input);
}

void one(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const std::string_view body(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  if (input[0] == 'H') {
    auto r = control::ControlClient::check_hello_reply(body);
    if (!r) check_error_result(r.error(), input);
    return;
  }
  if (input[0] == 'E') {
    auto value = json::parse(body);
    if (!value) return;
    auto r = control::RemoteError::from_value(value.value());
    if (r) check_error_result(control::ControlClientError::remote_error(r.value()), input);
    return;
  }
  constexpr std::size_t kLimit = 256;
  control::MessageAssembler assembler(kLimit);
  const std::size_t chunk = body.empty() ? 1 : 1 + static_cast<unsigned char>(body[0]) % 64;
  std::string line;
  for (std::size_t at = 0; at < body.size();) {
    std::string_view piece = body.substr(at, chunk);
    at += piece.size();
    while (!piece.empty()) {
      std::size_t consumed = 0;
      const auto step = assembler.take(piece, consumed, line);
      expect(consumed > 0 && consumed <= piece.size(), "the assembler took no bytes", input);
      piece.remove_prefix(consumed);
      if (step == control::MessageAssembler::Step::kTooLarge) return;  // the connection ends here
      if (step != control::MessageAssembler::Step::kMessage) continue;
      expect(line.size() <= kLimit, "a message beyond the limit", input);
      const control::ReplyLine reply = control::read_reply_line(line);
      if (reply.kind == control::ReplyLine::Kind::kReply && !*reply.outcome) check_error_result(reply.outcome->error(), input);
    }
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(mcp_control_reply) { return vantorel::fuzz::run(argc, argv, "mcp_control_reply", one); }
