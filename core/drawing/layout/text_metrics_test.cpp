/*
 * Checks the advance tables against separately written values, then the widths that text_width
 * derives from them. The table tests come first in reading order because the width tests build on
 * the same numbers: a wrong table entry can show up in both.
 */
#include "core/drawing/layout/text_metrics.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantorel::core::drawing {
namespace {

struct WidthRow {
  char c;
  std::uint16_t width;
};

// A sample, not the whole table. It includes the first and last characters, so an entry lost in
// the middle shows up as a wrong '~'.
TEST(TextMetrics, RegularTableHoldsTheCheckRows) {
  const WidthRow rows[] = {
      {' ', 278}, {'!', 278}, {'"', 355}, {'%', 889}, {'&', 667}, {'\'', 191}, {'(', 333}, {'+', 584},
      {'-', 333}, {'0', 556}, {'5', 556}, {'9', 556}, {'@', 1015}, {'A', 667}, {'C', 722}, {'I', 278},
      {'J', 500}, {'M', 833}, {'W', 944}, {'^', 469}, {'_', 556}, {'`', 333}, {'a', 556}, {'c', 500},
      {'f', 278}, {'i', 222}, {'m', 833}, {'r', 333}, {'{', 334}, {'|', 260}, {'~', 584},
  };
  for (const auto& row : rows) EXPECT_EQ(regular_widths[row.c - 32], row.width) << row.c;
}

TEST(TextMetrics, BoldTableHoldsTheCheckRows) {
  const WidthRow rows[] = {
      {' ', 278}, {'!', 333}, {'"', 474}, {'&', 722}, {'\'', 238}, {':', 333}, {'?', 611}, {'@', 975},
      {'A', 722}, {'J', 556}, {'L', 611}, {'^', 584}, {'b', 611}, {'f', 333}, {'m', 889}, {'r', 389},
      {'t', 333}, {'{', 389}, {'|', 280}, {'~', 584}, {'`', 333},
  };
  for (const auto& row : rows) EXPECT_EQ(bold_widths[row.c - 32], row.width) << row.c;
}

// Goes both ways: the rows must match, and the count must find no further symbol. Adding a symbol
// to the table means adding a row and raising the count here.
TEST(TextMetrics, SymbolTableHasExactlyTheTwentySymbols) {
  struct Row {
    char32_t cp;
    GlyphMetrics m;
  };
  const Row rows[] = {
      {0x00B0, {0xB0, 400, 400}},  {0x00B1, {0xB1, 584, 584}}, {0x00B2, {0xB2, 333, 333}},
      {0x00B3, {0xB3, 333, 333}},  {0x00B5, {0xB5, 556, 611}}, {0x00B7, {0xB7, 278, 278}},
      {0x00C4, {0xC4, 667, 722}},  {0x00D6, {0xD6, 778, 778}}, {0x00D7, {0xD7, 584, 584}},
      {0x00D8, {0xD8, 778, 778}},  {0x00DC, {0xDC, 722, 722}}, {0x00DF, {0xDF, 611, 611}},
      {0x00E4, {0xE4, 556, 556}},  {0x00E9, {0xE9, 556, 556}}, {0x00F6, {0xF6, 556, 611}},
      {0x00F8, {0xF8, 611, 611}},  {0x00FC, {0xFC, 556, 611}}, {0x2013, {0x96, 556, 556}},
      {0x2014, {0x97, 1000, 1000}}, {0x2022, {0x95, 350, 350}},
  };
  // The cast makes a failure print the code point as a number; C++20 deletes streaming a char32_t
  // to a char stream.
  for (const auto& row : rows) EXPECT_EQ(latin1_glyph_metrics(row.cp), row.m) << static_cast<std::uint32_t>(row.cp);
  int found = 0;
  // The range ends above U+2022, the highest symbol in the list, and has_value() adds 0 or 1.
  for (char32_t cp = 0; cp < 0x3000; ++cp) found += latin1_glyph_metrics(cp).has_value();
  EXPECT_EQ(found, 20);
  EXPECT_FALSE(latin1_glyph_metrics(U'A'));
  // The euro sign has no row, so its width comes from the fallback, as the last test checks.
  EXPECT_FALSE(latin1_glyph_metrics(0x20AC));
}

TEST(TextMetrics, WidthSumsAdvancesAndScalesByCapHeight) {
  EXPECT_EQ(text_width("", 3.5), 0.0);
  // The long factor is 3.5 / 0.718, millimetres per em at this cap height.
  EXPECT_DOUBLE_EQ(text_width("A", 3.5), 667.0 / 1000.0 * 4.874651810584958);
  EXPECT_NEAR(text_width("A", 3.5), 3.2514, 1e-3);
  EXPECT_NEAR(text_width("A", 3.5, true), 3.5195, 1e-3);
  // Ø6.6: 778 + 556 + 278 + 556 = 2168 units.
  EXPECT_DOUBLE_EQ(text_width("\xC3\x98" "6.6", 3.5), 2.168 * 4.874651810584958);
  EXPECT_NEAR(text_width("\xC3\x98" "6.6", 3.5), 10.568, 1e-3);
  // 'A' and 'B' are both 667 wide, so the sum is 1334 units.
  EXPECT_DOUBLE_EQ(text_width("AB", 2.5), 1.334 * 3.4818941504178276);
  EXPECT_DOUBLE_EQ(text_width("AB", 3.0), 1.334 * 4.178272980501393);
}

TEST(TextMetrics, UnknownAndControlCharactersCountAsFallback) {
  // Millimetres per table unit at height 3.5, so the expectations below can be written in units.
  const double unit = 3.5 / 0.718 / 1000.0;
  // Three bytes but one character, so one fallback advance and not three.
  EXPECT_DOUBLE_EQ(text_width("\xE2\x82\xAC", 3.5), 556 * unit);           // euro sign
  EXPECT_DOUBLE_EQ(text_width("\xE4\xB8\xAD", 3.5, true), 556 * unit);     // CJK
  EXPECT_DOUBLE_EQ(text_width("\n", 3.5), 556 * unit);
  // The literal is split because 'A' is a hex digit and would otherwise be read as part of the
  // escape.
  EXPECT_DOUBLE_EQ(text_width("\xFF" "A", 3.5), (556 + 667) * unit);       // stray byte
  EXPECT_DOUBLE_EQ(text_width("\xC3", 3.5), 556 * unit);                   // truncated
  EXPECT_DOUBLE_EQ(text_width("\xC2\xB5", 3.5, true), 611 * unit);         // µ bold
}

}  // namespace
}  // namespace vantorel::core::drawing
