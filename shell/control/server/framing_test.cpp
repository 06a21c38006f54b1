#include "shell/control/server/framing.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "base/json/json.hpp"

namespace vantorel::shell::control {
namespace {

// Every line the reader gives for `chunks`, then whether it ended.
std::pair<std::vector<std::string>, bool> lines_of(const std::vector<std::string>& chunks, std::size_t cap = 64) {
  LineReader reader(cap);
  std::vector<std::string> lines;
  std::size_t next_chunk = 0;
  std::string line;
  for (;;) {
    switch (reader.next(line)) {
      case LineReader::Next::kLine: lines.push_back(line); break;
      case LineReader::Next::kEnd: return {lines, true};
      case LineReader::Next::kSkipped: lines.push_back("skipped:" + line); break;
      case LineReader::Next::kNeedMore:
        if (next_chunk == chunks.size()) return {lines, false};
        reader.push(chunks[next_chunk++]);
        break;
    }
  }
}

TEST(LineReader, ALineGivenUpKeepsNothingFindsItsIdAndTheCapStillHolds) {
  struct Case {
    std::vector<std::string> chunks;
    std::size_t cap;
    std::vector<std::string> lines;
    bool ended;
  };
  // The reader is told to give up the line being collected after its first
  // chunk: it answers the id read from the whole line, before or after that
  // point, and the next line is whole again.
  const Case cases[] = {
      {{"{\"id\":7,", "\"x\":[0,0,", "0]}\nnext\n"}, 64, {"skipped:7", "next"}, false},
      {{"{\"x\":[0,", "0,0],\"i", "d\":\"late\"}\n{\"id\":2}\n"}, 64, {"skipped:\"late\"", "{\"id\":2}"}, false},
      {{"{\"x\":[0,", "0]}\n"}, 64, {"skipped:null"}, false},
      {{"{\"id\":7,", "\"x\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0]", "}\nnext\n"}, 24, {}, true},
  };
  for (const Case& c : cases) {
    LineReader reader(c.cap);
    std::vector<std::string> lines;
    std::string line;
    bool ended = false;
    for (std::size_t next_chunk = 0;;) {
      const LineReader::Next n = reader.next(line);
      if (n == LineReader::Next::kEnd) {
        ended = true;
        break;
      }
      if (n == LineReader::Next::kLine) lines.push_back(line);
      if (n == LineReader::Next::kSkipped) lines.push_back("skipped:" + base::json::to_text(reader.skipped_id()));
      if (n != LineReader::Next::kNeedMore) continue;
      if (next_chunk == 1) {
        reader.skip_line();
        EXPECT_TRUE(reader.mid_line());
        EXPECT_EQ(reader.collected(), 0u);
      }
      if (next_chunk == c.chunks.size()) break;
      reader.push(c.chunks[next_chunk++]);
    }
    EXPECT_EQ(lines, c.lines) << c.chunks[0];
    EXPECT_EQ(ended, c.ended) << c.chunks[0];
  }
}

TEST(LineReader, SplitsLinesWhateverTheChunking) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{"a\nb\n"}, {"a", "b"}},
      {{"a", "b\n", "c\nd"}, {"ab", "c"}},  // bytes after the last line feed wait
      {{"x\r\n", "y\r\r\n", "z\r", "\n"}, {"x", "y", "z"}},
      {{"\n", "  \t\n", "\r\n", "q\n"}, {"q"}},
      {{"\xc2\xa0\xe3\x80\x80\n", "w\n"}, {"w"}},  // Unicode blanks only: skipped
      {{"a\rb\n"}, {"a\rb"}},                      // only carriage returns at the end go
  };
  for (const Case& c : cases) {
    const auto [lines, ended] = lines_of(c.chunks);
    EXPECT_EQ(lines, c.lines);
    EXPECT_FALSE(ended);
  }
}

TEST(LineReader, EndsOnInvalidUtf8AndOnOverlongLinesButTakesALineWithinItsChunk) {
  EXPECT_EQ(lines_of({"ok\n\xff\nlater\n"}), std::make_pair(std::vector<std::string>{"ok"}, true));
  EXPECT_EQ(lines_of({"\xed\xa0\x80\n"}).second, true);  // a surrogate
  // Over the cap after a chunk without a line feed: the session ends.
  EXPECT_EQ(lines_of({std::string(40, 'a'), std::string(40, 'a'), "\n"}, 64).second, true);
  // The line feed in the same chunk: taken, however long.
  const auto [lines, ended] = lines_of({std::string(40, 'a'), std::string(40, 'b') + "\n"}, 64);
  EXPECT_FALSE(ended);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 80u);
}

TEST(Hello, AdmitsOnlyTheExactToken) {
  const std::string token(64, 'a');
  EXPECT_TRUE(read_hello(R"({"hello":{"token":")" + token + "\"}}", token).admitted);
  for (const std::string& line :
       {R"({"hello":{"token":")" + token.substr(1) + "b\"}}", R"({"hello":{"token":")" + token + "a\"}}",
        R"({"hello":{"token":")" + token.substr(1) + "\"}}", std::string(R"({"hello":{}})"),
        std::string(R"({"hello":"x"})"), std::string("null"), std::string("{")}) {
    EXPECT_FALSE(read_hello(line, token).admitted) << line;
  }
  EXPECT_FALSE(read_hello(R"({"hello":{"token":""}})", "").admitted);  // no token: nobody gets in
}

TEST(Hello, ReadsTheAiClientOrTreatsItAsAbsent) {
  const std::string token = "t";
  const auto label_of = [&](const std::string& ai) {
    const Hello h = read_hello(R"({"hello":{"token":"t","aiClient":)" + ai + "}}", token);
    EXPECT_TRUE(h.admitted) << ai;
    return h.ai_client ? h.ai_client->name : std::optional<std::string>("<absent>");
  };
  EXPECT_EQ(label_of(R"({"name":" Claude ","version":"1","extra":3})"), "Claude");
  EXPECT_EQ(label_of(R"(["Cursor",null])"), "Cursor");
  EXPECT_EQ(label_of(R"({"name":"   "})"), std::nullopt);
  EXPECT_EQ(label_of(R"({"version":"1"})"), std::nullopt);
  EXPECT_EQ(label_of(R"({"name":5})"), "<absent>");
  EXPECT_EQ(label_of(R"(["a"])"), "<absent>");
  EXPECT_EQ(label_of(R"("Claude")"), "<absent>");
  std::string long_name;
  for (int i = 0; i < 100; ++i) long_name += "\xc3\xa9";  // 100 characters of two bytes
  EXPECT_EQ(label_of("{\"name\":\"" + long_name + "\"}")->size(), 160u);
}

}  // namespace
}  // namespace vantorel::shell::control
