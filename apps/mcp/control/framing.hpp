#pragma once
// The control socket's line layer: one compact JSON value per line, "\n"
// ended, a "\r" before it dropped; incoming messages limited to
// kMaxControlMessage bytes.
//
// MessageAssembler holds the rule (gather pieces up to a line feed, refuse
// beyond the limit, check UTF-8 at the end) apart from any socket, so the
// fuzz loop and the tests drive it with arbitrary chunks; LineReader is
// the buffered reader over a socket that uses it.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/local/stream_protocol.hpp>

#include "apps/mcp/control/limits.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::control {

// The compact JSON text of `value` and "\n".
std::string encode_line(const base::json::Value& value);

class MessageAssembler {
 public:
  enum class Step {
    kNeedMore,   // all of `bytes` consumed, no line feed yet
    kMessage,    // one message complete in `line`
    kTooLarge,   // "message larger than {max} bytes"
    kNotUtf8,    // "message is not UTF-8"
  };

  explicit MessageAssembler(std::size_t max = kMaxControlMessage) : max_(max) {}

  // Takes bytes from the front of `bytes` (at most up to and including one
  // line feed) and says what they made; `consumed` tells how many.
  Step take(std::string_view bytes, std::size_t& consumed, std::string& line);
  // Whether part of a message has been gathered.
  bool mid_message() const { return !gathered_.empty(); }
  std::size_t max() const { return max_; }

 private:
  std::size_t max_;
  std::string gathered_;
};

struct ReadResult {
  enum class Kind { kMessage, kEnd, kError } kind = Kind::kEnd;
  std::string error;  // kError: the sentence
};

// A buffered reader over the read half of a control connection.
class LineReader {
 public:
  using Socket = asio::local::stream_protocol::socket;
  explicit LineReader(Socket socket) : socket_(std::move(socket)), buffer_(kControlReadBuffer) {}

  // Reads one message into `line` (see ReadResult); after an error the
  // position in the stream is undefined and the connection is given up.
  asio::awaitable<ReadResult> read_message(std::string& line, std::size_t max = kMaxControlMessage);

  Socket& socket() { return socket_; }

 private:
  Socket socket_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace vantorel::apps::mcp::control
