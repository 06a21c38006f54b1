// The quoting of an update channel in its log line, over mutated texts.
// Checks: the text is in double quotes; inside them no raw control
// character, and every quote and backslash is escaped (undoing the escapes
// gives the input back).
#include <string>
#include <string_view>

#include "fuzz/harness.hpp"
#include "shell/files/service_config.hpp"

namespace {

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view raw(reinterpret_cast<const char*>(input.data()), input.size());
  const std::string quoted = vantorel::shell::files::quoted_channel(raw);
  expect(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"', "not in quotes", input);
  std::string back;
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    const auto c = static_cast<unsigned char>(quoted[i]);
    expect(c >= 0x20 && c != 0x7f && c != '"', "a raw control character or quote", input);
    if (c != '\\') {
      back += quoted[i];
      continue;
    }
    expect(i + 2 < quoted.size(), "a dangling backslash", input);
    const char e = quoted[++i];
    if (e == 'n') back += '\n';
    else if (e == 'r') back += '\r';
    else if (e == 't') back += '\t';
    else if (e == '0') back += '\0';
    else if (e == '"' || e == '\\') back += e;
    else if (e == 'u') {
      expect(quoted[++i] == '{', "a \\u without a brace", input);
      int value = 0;
      while (i + 1 < quoted.size() && quoted[i + 1] != '}') {
        const int d = hex(quoted[++i]);
        expect(d >= 0, "a \\u with a non-hex digit", input);
        value = value * 16 + d;
      }
      ++i;
      back += static_cast<char>(value);
    } else {
      expect(false, "an unknown escape", input);
    }
  }
  expect(back == raw, "the escapes do not give the text back", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(channel_quote) { return vantorel::fuzz::run(argc, argv, "channel_quote", one); }
