#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include <string_view>

namespace vantorel::base {
namespace {

using namespace std::string_view_literals;

struct Utf8Case {
  std::string_view text;
  bool valid;
  const char* what;
};

const Utf8Case kCases[] = {
    {""sv, true, "empty"},
    {"plain ascii"sv, true, "ascii"},
    {"\0nul"sv, true, "nul byte"},
    {"\xC3\xA9t\xC3\xA9"sv, true, "two-byte"},
    {"\xE2\x82\xAC"sv, true, "three-byte"},
    {"\xF0\x9F\x98\x80"sv, true, "four-byte"},
    {"\xED\x9F\xBF"sv, true, "U+D7FF, last before surrogates"},
    {"\xF4\x8F\xBF\xBF"sv, true, "U+10FFFF"},
    {"\x80"sv, false, "lone continuation"},
    {"\xC3"sv, false, "truncated two-byte"},
    {"\xE2\x82"sv, false, "truncated three-byte"},
    {"\xE2\x28\xA1"sv, false, "bad continuation"},
    {"\xC0\xAF"sv, false, "overlong two-byte"},
    {"\xE0\x80\xAF"sv, false, "overlong three-byte"},
    {"\xF0\x80\x80\xAF"sv, false, "overlong four-byte"},
    {"\xED\xA0\x80"sv, false, "surrogate U+D800"},
    {"\xF4\x90\x80\x80"sv, false, "above U+10FFFF"},
    {"\xFF"sv, false, "byte FF"},
    {"ok\xC3\xA9\xFE"sv, false, "invalid after valid"},
};

TEST(Utf8, ValidityFollowsUnicodeRules) {
  for (const Utf8Case& c : kCases) {
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.what;
  }
}

TEST(LossyUtf8, EachMaximalIllFormedPartBecomesOneReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"plain /a/b.vtpt", "plain /a/b.vtpt"},
      {"\xC3\xA9 \xF0\x9F\x94\xA9", "\xC3\xA9 \xF0\x9F\x94\xA9"},
      {"a\xFF" "b", "a" + r + "b"},             // a stray byte
      {"a\xE2\x82", "a" + r},                  // a truncated sequence is one part
      {"\xE2\x82z", r + "z"},
      {"\xED\xA0\x80", r + r + r},            // a surrogate: the lead, then two strays
      {"\xC0\xAF", r + r},                     // an overlong form
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(lossy_utf8(in), want);
}

// A refusal quotes the whole of a short text, and a head of a long one cut
// where no character is split.
TEST(Utf8Test, QuotedHeadsOfLongTexts) {
  const std::string x(kQuotedHeadBytes, 'x');
  const std::string ellipsis = "\u2026";
  const std::pair<std::string, std::string> cases[] = {
      {"w/2", "w/2"},
      {x, x},
      {x + "y", x + ellipsis},
      {std::string(10'000'000, 'n'), std::string(kQuotedHeadBytes, 'n') + ellipsis},
      // A two-byte character across the cut is left out whole.
      {x.substr(1) + "\u00e9" + "tail", x.substr(1) + ellipsis},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(quoted_head(in), want) << in.size();
}

}  // namespace
}  // namespace vantorel::base
