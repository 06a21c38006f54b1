#pragma once
// The MCP session over two file descriptors (standard input and output in
// the program): JSON-RPC 2.0, one UTF-8 message per line.
//
// Input is read on a thread of its own with poll(2) over the input and a
// wake-up pipe, so shutdown never waits on a read (Asio's descriptors also
// refuse regular files, which tests and some clients use). Output carries
// protocol lines only, each written whole under one lock.
//
// Before initialize only `ping` is answered; other requests are refused
// with -32600 and the session keeps waiting. Afterwards each request is a
// task on the runtime's workers, on a strand of its own;
// notifications/cancelled cancels one (no answer is sent for it). At the
// end of input, running tool calls are cancelled and the session ends once
// every task is done.
#include <string>

#include <asio/io_context.hpp>

#include "apps/mcp/control/limits.hpp"
#include "apps/mcp/server/handler.hpp"
#include "base/result.hpp"

namespace vantorel::apps::mcp::server {

// The largest MCP line accepted (line end not counted); larger ones are
// skipped without being held and refused under the id read as they pass.
inline constexpr std::size_t kMaxMcpMessage = 64u * 1024u * 1024u;
// What the messages being read and the calls running may hold at once, each
// its line and the most its parse can hold (taken before the parse, trued up
// after it): a few of the largest calls, thousands of common ones. A message
// that finds no room is refused unread, except a short one (a cancellation
// must always get through).
inline constexpr std::size_t kMessageBytesInFlight = 256u * 1024u * 1024u;
inline constexpr std::size_t kShortMessageBytes = 64u * 1024u;
// Calls running at once; one more is refused until one of them ends.
inline constexpr std::size_t kMaxCallsInFlight = 64;
// The largest id a refusal of an unread message echoes (ids are short).
inline constexpr std::size_t kMaxEchoedIdBytes = 64u * 1024u;

// Serves until the input ends (or the output is gone); an error when the
// input ended before the session was initialized.
base::Result<void, std::string> serve_stdio(McpServer& server, asio::io_context& io, int in_fd, int out_fd);

// What one input line asks for, before any state is consulted (the line
// reader's classification, shared with the fuzz loop).
struct McpLine {
  enum class Kind { kRefused, kRequest, kNotification, kResponse } kind = Kind::kRefused;
  RpcError error;                      // kRefused
  base::json::Value id;                // kRefused (null when unknown) and kRequest
  std::string method;                  // kRequest, kNotification
  base::json::Value params;            // kRequest, kNotification
};
// A message over `max_bytes` once parsed, or nested deeper than the reader
// goes, is refused as a limit under its id, wherever in the line it stands.
McpLine read_mcp_line(std::string_view line, std::size_t max_bytes = control::kMaxMessageBytes);

// The answer line (without "\n") to a request id.
std::string answer_line(const base::json::Value& id, const base::Result<base::json::Value, RpcError>& outcome);
// The same for a result already written as JSON text.
std::string answer_line_with_result_text(const base::json::Value& id, std::string_view result_text);

}  // namespace vantorel::apps::mcp::server
