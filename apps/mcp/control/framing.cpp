/*
 * Turns JSON values into lines for the control socket and the bytes read from it back into
 * messages. LineReader::read_message passes its buffer to a MessageAssembler and refills it from
 * the socket only when it is used up. Bytes after a line feed therefore stay in the buffer for the
 * next call, which starts with a new assembler.
 */
#include "apps/mcp/control/framing.hpp"

#include <asio/buffer.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include "base/json/json.hpp"
#include "base/utf8.hpp"

namespace vantorel::apps::mcp::control {

std::string encode_line(const base::json::Value& value) {
  std::string buffer;
  buffer.reserve(128);
  base::json::Writer w({}, std::move(buffer));
  w.value(value);
  std::string out = std::move(w).text();
  out.push_back('\n');
  return out;
}

MessageAssembler::Step MessageAssembler::take(std::string_view bytes, std::size_t& consumed, std::string& line) {
  const std::size_t lf = bytes.find('\n');
  const std::size_t piece = lf == std::string_view::npos ? bytes.size() : lf;
  consumed = lf == std::string_view::npos ? bytes.size() : lf + 1;
  // Tested before appending, so gathered_ never grows beyond max_ even if no line feed comes. A
  // "\r" counts: with max_ 4, "abcd\r\n" is refused.
  if (gathered_.size() + piece > max_) {
    gathered_.clear();
    gathered_.shrink_to_fit();
    return Step::kTooLarge;
  }
  gathered_.append(bytes.data(), piece);
  if (lf == std::string_view::npos) return Step::kNeedMore;
  if (!gathered_.empty() && gathered_.back() == '\r') gathered_.pop_back();
  line.clear();
  // Checked on the whole message, because a character may be split between two pieces.
  if (!base::is_valid_utf8(gathered_)) {
    gathered_.clear();
    return Step::kNotUtf8;
  }
  line.swap(gathered_);
  gathered_.clear();
  return Step::kMessage;
}

asio::awaitable<ReadResult> LineReader::read_message(std::string& line, std::size_t max) {
  MessageAssembler assembler(max);
  for (;;) {
    if (begin_ == end_) {
      asio::error_code ec;
      const std::size_t n =
          co_await socket_.async_read_some(asio::buffer(buffer_), asio::redirect_error(asio::use_awaitable, ec));
      begin_ = 0;
      end_ = n;
      if (ec == asio::error::eof || (!ec && n == 0)) {
        // The end is clean only between messages; with a part gathered it is an error.
        if (!assembler.mid_message()) co_return ReadResult{ReadResult::Kind::kEnd, {}};
        co_return ReadResult{ReadResult::Kind::kError, "connection closed in the middle of a message"};
      }
      if (ec) co_return ReadResult{ReadResult::Kind::kError, ec.message()};
    }
    std::size_t consumed = 0;
    const auto step = assembler.take(std::string_view(buffer_.data() + begin_, end_ - begin_), consumed, line);
    begin_ += consumed;
    switch (step) {
      case MessageAssembler::Step::kNeedMore: continue;
      case MessageAssembler::Step::kMessage: co_return ReadResult{ReadResult::Kind::kMessage, {}};
      case MessageAssembler::Step::kTooLarge:
        co_return ReadResult{ReadResult::Kind::kError, "message larger than " + std::to_string(max) + " bytes"};
      case MessageAssembler::Step::kNotUtf8: co_return ReadResult{ReadResult::Kind::kError, "message is not UTF-8"};
    }
  }
}

}  // namespace vantorel::apps::mcp::control
