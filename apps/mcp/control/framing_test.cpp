/*
 * Checks how a byte stream is split into newline-ended messages and how a value is written as one
 * line. The same streams are replayed in chunks of 1, 3 and 100 bytes and must give the same
 * outcome, so a result may not depend on where a read happens to cut a message.
 */
#include "apps/mcp/control/framing.hpp"

#include <gtest/gtest.h>

namespace vantorel::apps::mcp::control {
namespace {

using Step = MessageAssembler::Step;

// Feeds `stream` in chunks of `chunk` bytes; the steps other than kNeedMore
// and the messages, in order.
std::vector<std::string> feed(std::string_view stream, std::size_t chunk, std::size_t max) {
  MessageAssembler a(max);
  std::vector<std::string> out;
  for (std::size_t at = 0; at < stream.size();) {
    std::string_view piece = stream.substr(at, chunk);
    at += piece.size();
    // take() may stop inside a piece, where one message ends and the next begins, so the rest is
    // offered again until nothing is left.
    while (!piece.empty()) {
      std::size_t consumed = 0;
      std::string line;
      const Step s = a.take(piece, consumed, line);
      piece.remove_prefix(consumed);
      if (s == Step::kMessage) out.push_back("msg:" + line);
      if (s == Step::kTooLarge) out.push_back("too large");
      if (s == Step::kNotUtf8) out.push_back("not utf-8");
    }
  }
  if (a.mid_message()) out.push_back("partial");
  return out;
}

TEST(MessageAssembler, LimitCountsBytesBeforeTheLineEndAcrossChunks) {
  for (std::size_t chunk : {1u, 3u, 100u}) {
    EXPECT_EQ(feed("abcd\nab\n\nabc\r\n", chunk, 4),
              (std::vector<std::string>{"msg:abcd", "msg:ab", "msg:", "msg:abc"}))
        << chunk;
    // The carriage return is dropped only after the limit was checked.
    EXPECT_EQ(feed("abcd\r\n", chunk, 4).front(), "too large") << chunk;
    EXPECT_EQ(feed("abcde\n", chunk, 4).front(), "too large") << chunk;
    EXPECT_EQ(feed("ab\xff\n", chunk, 4), (std::vector<std::string>{"not utf-8"})) << chunk;
    // Without a line end no step reports anything; only mid_message() shows that bytes are still
    // held.
    EXPECT_EQ(feed("ab", chunk, 4), (std::vector<std::string>{"partial"})) << chunk;
  }
}

TEST(EncodeLine, CompactSortedAndEscaped) {
  // The keys are given as b, a so that the expected text proves the sorting.
  const base::json::Value v = base::json::Map{{"b", "x\ny"}, {"a", base::json::Value::Array{1, nullptr}}};
  EXPECT_EQ(encode_line(v), "{\"a\":[1,null],\"b\":\"x\\ny\"}\n");
}

}  // namespace
}  // namespace vantorel::apps::mcp::control
