/*
 * Checks trimming and cutting of UTF-8 text, including bytes that are not valid UTF-8, which must
 * come through unchanged.
 */
#include "shell/files/unicode_text.hpp"

#include <gtest/gtest.h>

namespace vantorel::shell::files {
namespace {

TEST(UnicodeText, TrimsWhiteSpaceOfEveryKindButKeepsOtherBytes) {
  struct Row {
    std::string_view in;
    std::string_view out;
  };
  // In " \x80" the last byte is a continuation without a lead; the backward scan finds no whole
  // character and stops there.
  const Row rows[] = {
      {"  a b\t\n", "a b"},
      {"\u3000\u00a0x\u2029\u0085", "x"},
      {"\u200bx", "\u200bx"},  // zero-width space is no White_Space
      {"   ", ""},
      {"", ""},
      {"\xff x \xff", "\xff x \xff"},
      {" \x80", "\x80"},
      {"é\u2003", "é"},
  };
  for (const Row& row : rows) EXPECT_EQ(trim_unicode_white_space(row.in), row.out) << row.in;
}

TEST(UnicodeText, CutsAtScalarValuesNeverInsideOne) {
  // The emoji takes four bytes, so two scalar values here are five bytes.
  EXPECT_EQ(first_scalars("a😀b", 2), "a😀");
  EXPECT_EQ(first_scalars("😀😀", 1), "😀");
  EXPECT_EQ(first_scalars("ab", 5), "ab");
  EXPECT_EQ(first_scalars("\xff\xfe", 1), "\xff");
}

}  // namespace
}  // namespace vantorel::shell::files
