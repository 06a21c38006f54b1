/*
 * Runs colour reading and the appearance checks over tables of inputs and expected results. The
 * messages are compared in full, so rewording one in the code needs the same change here. The last
 * test goes through the JSON reader instead, where finish names are matched.
 */
#include "core/part/material/appearance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/json/json.hpp"

namespace vantorel::core::part {
namespace {

// Built from the raw input, so a test fails if the message quotes the trimmed or lower-cased text.
std::string refusal(const std::string& input) {
  return "invalid colour '" + input + "': use \"#rrggbb\" hex (e.g. \"#1e5bd8\") or a basic name";
}

TEST(Colour, ReadsNamesAndHexDigits) {
  struct Case {
    const char* text;
    const char* colour;
  };
  // The escaped bytes are UTF-8 white space: U+2003 before #123, U+00A0 and U+3000 around navy.
  // Trimming only ASCII blanks would leave them in place and the text would be refused.
  const Case cases[] = {
      {"red", "#c62828"},      {"RED", "#c62828"},     {" Red ", "#c62828"},
      {"Gray", "#8a8f96"},     {"grey", "#8a8f96"},    {"brown", "#6d4c41"},
      {"#ABC", "#aabbcc"},     {"abc", "#aabbcc"},     {"#abc", "#aabbcc"},
      {"#C62828", "#c62828"},  {"c62828", "#c62828"},  {"\xE2\x80\x83#123\t\n", "#112233"},
      {"\xC2\xA0navy\xE3\x80\x80", "#1a237e"},
  };
  for (const Case& c : cases) {
    auto colour = parse_color(c.text);
    ASSERT_TRUE(colour) << c.text << ": " << colour.error();
    EXPECT_EQ(colour.value(), c.colour) << c.text;
  }
}

TEST(Colour, RefusesQuotingTheInputAsGiven) {
  // The three accented letters take six bytes, so they pass the length test and must fail on the
  // digits. #red fails because names are looked up with the # still in place.
  for (const char* text : {"##abc", "#abcd", "#abcdefab", "#12345g", "dark blue", "#red", "",
                           "#", " Teal-ish ", "\xC3\xA9\xC3\xA9\xC3\xA9", "ab\xC2"}) {
    auto colour = parse_color(text);
    ASSERT_FALSE(colour) << text;
    EXPECT_EQ(colour.error(), refusal(text));
  }
}

// Lets a table row state only the members it changes. The lambdas capture nothing, so they convert
// to this plain function pointer.
Appearance look(void (*change)(Appearance&)) {
  Appearance a;
  change(a);
  return a;
}

TEST(AppearanceCheck, ReportsTheFirstFailure) {
  struct Case {
    Appearance appearance;
    std::string message;  // "" acceptable
  };
  // Rows with two faults fix the order of the checks: colour before metalness, and metalness
  // before opacity, whatever order the row sets them in.
  const Case cases[] = {
      {Appearance{}, ""},
      {look([](Appearance& a) { a.color = "zz"; a.metalness = 2; }), refusal("zz")},
      {look([](Appearance& a) { a.color = "RED"; }), ""},
      {look([](Appearance& a) { a.metalness = 1; }), ""},
      {look([](Appearance& a) { a.roughness = 1.0000001; }),
       "appearance roughness must be between 0 and 1 (got 1.0000001)"},
      {look([](Appearance& a) { a.clearcoat = -0.2; }),
       "appearance clearcoat must be between 0 and 1 (got -0.2)"},
      {look([](Appearance& a) { a.clearcoat_roughness = std::nan(""); }),
       "appearance clearcoatRoughness must be between 0 and 1 (got NaN)"},
      {look([](Appearance& a) { a.opacity = 1.5; a.metalness = -1; }),
       "appearance metalness must be between 0 and 1 (got -1)"},
      {look([](Appearance& a) { a.opacity = 0; }),
       "appearance opacity 0 makes the body invisible; use 0.05 or more (or hide the body)"},
      {look([](Appearance& a) { a.opacity = -0.0; }),
       "appearance opacity 0 makes the body invisible; use 0.05 or more (or hide the body)"},
      {look([](Appearance& a) { a.opacity = 0.01; }), ""},
      {look([](Appearance& a) { a.opacity = 1; }), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validate_appearance(c.appearance).value_or(""), c.message);
  }
}

TEST(AppearanceCheck, LeavesAValidColourAsWritten) {
  Appearance a;
  a.color = " RED ";
  EXPECT_FALSE(validate_appearance(a));
  EXPECT_EQ(a.color, " RED ");
}

// Unlike colour names, finish names must match in case.
TEST(AppearanceCheck, FinishNamesAreExact) {
  auto brushed = base::json::from_text<Appearance>(R"({"finish": "brushed"})");
  ASSERT_TRUE(brushed);
  EXPECT_EQ(brushed.value().finish, Finish::kBrushed);
  EXPECT_FALSE(base::json::from_text<Appearance>(R"({"finish": "Brushed"})"));
  EXPECT_FALSE(base::json::from_text<Appearance>(R"({"finish": "shiny"})"));
}

}  // namespace
}  // namespace vantorel::core::part
