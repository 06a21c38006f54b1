/*
 * Compares the number, PDF, XML and DXF forms with fixed expected strings. The cases sit at the
 * edges of each rule: ties and signed zeros for numbers, escapes and unmapped characters for text,
 * and code widths for DXF groups.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/exchange/drawing/export_text.hpp"

namespace vantorel::core::exchange {
namespace {

TEST(ExportText, NumbersHaveFourDecimalsTrimmed) {
  struct Case {
    double value;
    const char* text;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // 0.03125 is exact in binary and so a true tie, which goes to the even digit: 0.0312. -0.00005
  // is stored slightly further from zero than it is written, so it rounds to -0.0001, while
  // -0.00001 rounds to zero and loses its sign.
  const Case cases[] = {
      {2.834645669291339, "2.8346"}, {100, "100"},     {0.5, "0.5"},       {-0.00001, "0"}, {12.30004, "12.3"},
      {0.03125, "0.0312"},           {0.03135, "0.0314"}, {-0.0, "0"},      {0, "0"},       {-2.5, "-2.5"},
      {1e20, "100000000000000000000"}, {std::nan(""), "NaN"}, {inf, "inf"}, {-inf, "-inf"}, {-0.00005, "-0.0001"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_export_number(c.value), c.text) << c.value;
  EXPECT_EQ(format_int(-42), "-42");
  EXPECT_EQ(format_int(INT32_MIN), "-2147483648");
}

TEST(ExportText, PdfLiteralsEscapeAndMapToWinAnsi) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Ø is 0xD8, octal 330, and the 10 after it stays text because the escape ends after three
  // digits. E4 B8 80 is one character and gives one question mark; the tab gives the other.
  const Case cases[] = {
      {"", "()"},
      {"a(b)c\\", "(a\\(b\\)c\\\\)"},
      {"\xC3\x98" "10 \xC2\xB1" "0.1\xC2\xB0", "(\\33010 \\2610.1\\260)"},
      {"\xE2\x80\x93\xE2\x80\x94\xE2\x80\xA2", "(\\226\\227\\225)"},
      {"\xE4\xB8\x80\tx", "(??x)"},  // controls have no WinAnsi code here
      {"\xFF", "(?)"},
  };
  for (const Case& c : cases) EXPECT_EQ(pdf_string_literal(c.in), c.out) << c.in;
}

TEST(ExportText, XmlEscapingKeepsApostrophes) {
  EXPECT_EQ(escape_xml("A&B <x> \"q\" 'a' &amp;"), "A&amp;B &lt;x&gt; &quot;q&quot; 'a' &amp;amp;");
}

TEST(ExportText, DxfGroupsAndTextEncoding) {
  std::string out;
  write_dxf_group(out, 0, "SECTION");
  write_dxf_group(out, 10, "1.5");
  write_dxf_group(out, 100, "");
  // Four digits do not fit the three columns and are written whole, without padding.
  write_dxf_group(out, 1071, "7");
  write_dxf_group(out, -5, "x");
  EXPECT_EQ(out, "  0\nSECTION\n 10\n1.5\n100\n\n1071\n7\n -5\nx\n");
  EXPECT_EQ(encode_dxf_text("\xC3\x98" "10 \xC2\xB1" "0.1"), "%%c10 %%p0.1");
  // The micro sign, the line feed, U+007F and the superscript two give one question mark each,
  // however many bytes they take.
  EXPECT_EQ(encode_dxf_text("\xC3\xB8\xC2\xB0 \xC2\xB5m\nx\x7F\xC2\xB2"), "%%c%%d ?m?x??");
}

}  // namespace
}  // namespace vantorel::core::exchange
