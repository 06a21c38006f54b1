/*
 * Checks the exact text the value encoders and the header writer produce, since the written file
 * is made of those characters. Most tests run a table of inputs through an encoder that appends to
 * a string and compare the whole result. Two go further: random doubles are matched against the
 * real token's grammar and read back, and escaped strings pass through the STEP parser. Time
 * stamps come from fixed readings, so their expected texts do not depend on the day.
 */
#include "kernel/io/save/step_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "kernel/io/load/step_parser.hpp"

namespace vantorel::kernel::io::save {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The real token of the exchange format: sign, digits, a point, digits and
// an optional exponent.
bool is_exchange_real(const std::string& text) {
  // The point and at least one digit before it are required and the exponent letter must be a
  // capital, so "1E3", ".5" and "1.0e3" all fail.
  static const std::regex kReal(R"([+-]?[0-9]+\.[0-9]*(E[+-]?[0-9]+)?)");
  return std::regex_match(text, kReal);
}

// A refusal is recorded as a test failure but does not stop the test; the caller then compares
// whatever is in the string.
std::string measure(double x) {
  std::string out;
  EXPECT_TRUE(encode_step_real(x, out));
  return out;
}

std::string list(std::vector<double> xs) {
  std::string out;
  EXPECT_TRUE(encode_step_real_list(xs, out));
  return out;
}

// Comparing texts keeps the sign of zero visible: 0.0 == -0.0 holds for doubles, while "0.0E0" and
// "-0.0E0" differ.
TEST(StepRealEncoding, MeasureFormTable) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {1500, "1.5E3"},      {1, "1.0E0"},          {2, "2.0E0"},           {1e-7, "1.0E-7"},
      {-0.25, "-2.5E-1"},   {0.0, "0.0E0"},        {-0.0, "-0.0E0"},       {123.456, "1.23456E2"},
      {1e16, "1.0E16"},     {1e-6, "1.0E-6"},      {0.5, "5.0E-1"},        {1e300, "1.0E300"},
  };
  for (const auto& c : cases) EXPECT_EQ(measure(c.x), c.text) << c.text;
}

// The rows sit on the limits of the three spellings. 0.01 is still plain, while 0.00999 takes ten
// fractional digits and an exponent. 9999999999999998 is the largest double below 1e16, where the
// measure form takes over. Zero stays plain although it is below 0.01.
TEST(StepRealEncoding, ListFormTable) {
  const struct {
    std::vector<double> xs;
    const char* text;
  } cases[] = {
      {{0.01, 0.00999}, "(0.01, 9.9900000000E-3)"},
      {{1e-4}, "(1.0000000000E-4)"},
      {{0.0001, 1}, "(1.0000000000E-4, 1.0)"},
      {{10, 0.001, 0}, "(10.0, 1.0000000000E-3, 0.0)"},
      {{-0.005, 0.00012345}, "(-5.0000000000E-3, 1.2345000000E-4)"},
      {{-0.0, 0.5, 12.25, -100}, "(-0.0, 0.5, 12.25, -100.0)"},
      {{1e16, -2.5e17, 9999999999999998.0}, "(1.0E16, -2.5E17, 9999999999999998.0)"},
      {{}, "()"},
  };
  for (const auto& c : cases) EXPECT_EQ(list(c.xs), c.text) << c.text;
}

TEST(StepRealEncoding, NonFiniteValuesAreRefusedWithoutWriting) {
  for (double x : {kNaN, kInf, -kInf}) {
    std::string out = "kept";
    const auto single = encode_step_real(x, out);
    ASSERT_FALSE(single);
    EXPECT_EQ(out, "kept");
    // The finite value comes first, so an encoder that appended as it went would leave "(1.0"
    // behind before meeting the bad one.
    const double xs[] = {1.0, x};
    const auto many = encode_step_real_list(xs, out);
    ASSERT_FALSE(many);
    EXPECT_EQ(out, "kept");
    // The file writer picks its failure reason by recognising this sentence, so a list must refuse
    // in the same words as a single real.
    EXPECT_EQ(many.error(), single.error());
  }
  std::string out;
  EXPECT_EQ(encode_step_real(kNaN, out).error(),
            "A non-finite number (NaN) cannot be written to a STEP file.");
}

// Random doubles over the whole exponent range: both forms always give the
// exchange format's real token, and the shortest forms read back exactly.
TEST(StepRealEncoding, EveryFiniteValueIsAValidRealToken) {
  std::mt19937_64 rng(20261219);
  for (int i = 0; i < 20000; ++i) {
    // Random bits spread the draws over all exponents, very small and very large ones alike; a
    // uniform range of values would hardly ever give a tiny one.
    std::uint64_t bits = rng();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    // An exponent field of all ones means NaN or infinity, about one draw in 2048.
    if (!std::isfinite(x)) continue;
    const std::string m = measure(x);
    const std::string l = step_list_real_text(x);
    ASSERT_TRUE(is_exchange_real(m)) << m;
    ASSERT_TRUE(is_exchange_real(l)) << l;
    EXPECT_EQ(std::strtod(m.c_str(), nullptr), x) << m;
    // Below 0.01 a list real keeps only eleven significant digits, too few to restore every
    // double, so only its form is checked there.
    if (x == 0.0 || std::fabs(x) >= 0.01) {
      EXPECT_EQ(std::strtod(l.c_str(), nullptr), x) << l;
    }
  }
}

TEST(StepValueEncoding, LogicalsAndPrefixes) {
  std::string out;
  encode_step_logical(true, out);
  encode_step_logical(false, out);
  for (SiPrefix p : {SiPrefix::Exa, SiPrefix::Deca, SiPrefix::None, SiPrefix::Deci,
                     SiPrefix::Milli, SiPrefix::Atto}) {
    // The encoders add no separator of their own, as ".T..F." shows.
    out += ' ';
    encode_si_prefix(p, out);
  }
  EXPECT_EQ(out, ".T..F. .EXA. .DECA. $ .DECI. .MILLI. .ATTO.");
}

std::string encoded(std::string_view text) {
  std::string out;
  encode_step_string(text, out);
  return out;
}

TEST(StepStringEncoding, EscapesTable) {
  const struct {
    const char* text;
    const char* written;
  } cases[] = {
      {"bracket", "'bracket'"},
      {"O'Neil", "'O''Neil'"},
      {"a\\b", "'a\\\\b'"},
      {"", "''"},
      {"M\xC3\xBCller", "'M\\X2\\00FC\\X0\\ller'"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "'\\X2\\65E5672C\\X0\\'"},
      {"\xF0\x9F\x98\x80", "'\\X4\\0001F600\\X0\\'"},
      {"a\xE2\x82\xAC\xF0\x9F\x98\x80" "b", "'a\\X2\\20AC\\X0\\\\X4\\0001F600\\X0\\b'"},
      {"tab\there", "'tab\\X2\\0009\\X0\\here'"},
      {"\x7F", "'\\X2\\007F\\X0\\'"},
      {"bad\xFF", "'bad\\X2\\FFFD\\X0\\'"},
      {"cut\xE6\x97", "'cut\\X2\\FFFDFFFD\\X0\\'"},
  };
  for (const auto& c : cases) EXPECT_EQ(encoded(c.text), c.written) << c.text;
  const std::vector<std::string> two{"a", "b"};
  std::string out;
  encode_step_string_list(two, out);
  EXPECT_EQ(out, "('a', 'b')");
}

// What the writer escapes, the reader decodes back to the same text.
TEST(StepStringEncoding, ParserReadsBackEveryEscapedText) {
  const char* texts[] = {"O'Neil", "a\\b\\\\", "M\xC3\xBCller \xE6\x97\xA5 \xF0\x9F\x98\x80!",
                         "line\nbreak", "\xF0\x9F\x98\x80\xF0\x9F\x98\x81", "''"};
  for (const char* text : texts) {
    // The text is the sole parameter of the sole instance, so the lookups below can use fixed
    // positions.
    const std::string file = "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n#1 = PRODUCT(" +
                             encoded(text) + ");\nENDSEC;\nEND-ISO-10303-21;\n";
    auto parsed = load::parse_step_text(file);
    ASSERT_TRUE(parsed) << load::describe_step_parse_error(parsed.error()) << file;
    const auto& record = parsed->data_sections.at(0).instances.at(0).records[0];
    EXPECT_EQ(record.parameter->list()[0].text(), text);
  }
}

// The cut comes before the choice of digits: 199 ns becomes 100 ns and needs nine, 99 ns becomes
// nothing and drops the fraction, 125'000 ns is whole microseconds and needs six.
TEST(StepTimeStamp, FractionDigitsFollowTheReading) {
  constexpr std::int64_t k20240305 = 1709622489;  // 2024-03-05 07:08:09
  const struct {
    std::int64_t seconds;
    std::int64_t nanos;
    const char* text;
  } cases[] = {
      {k20240305, 250'000'000, "2024-03-05 07:08:09.250"},
      {k20240305, 0, "2024-03-05 07:08:09"},
      {k20240305, 125'000, "2024-03-05 07:08:09.000125"},
      {k20240305, 100, "2024-03-05 07:08:09.000000100"},
      {k20240305, 199, "2024-03-05 07:08:09.000000100"},   // cut to 100 ns first
      {k20240305, 99, "2024-03-05 07:08:09"},              // nothing left after the cut
      {k20240305, 1'000'100, "2024-03-05 07:08:09.001000100"},
      {k20240305, 999'999'999, "2024-03-05 07:08:09.999999900"},
      {0, 0, "1970-01-01 00:00:00"},
      {951868799, 0, "2000-02-29 23:59:59"},
      {253402300799, 0, "9999-12-31 23:59:59"},
      {253402300800, 0, "+10000-01-01 00:00:00"},
  };
  for (const auto& c : cases) {
    auto text = format_step_time_stamp({c.seconds, c.nanos});
    ASSERT_TRUE(text) << c.text;
    EXPECT_EQ(*text, c.text);
  }
  EXPECT_FALSE(format_step_time_stamp({-1, 0}));
  EXPECT_FALSE(format_step_time_stamp({0, 1'000'000'000}));
  // A refused clock reading must fail the header as well.
  EXPECT_FALSE(new_step_header([] { return StepClockReading{-5, 0}; }));
}

TEST(StepHeaderText, FiveLinesWithEscapedTexts) {
  auto header = new_step_header([] { return StepClockReading{1709622489, 250'000'000}; });
  ASSERT_TRUE(header);
  EXPECT_EQ(header->time_stamp, "2024-03-05 07:08:09.250");
  EXPECT_TRUE(header->name.empty() && header->author.empty() && header->schema.empty());
  header->name = "bracket";
  header->originating_system = "Vantorel";
  header->schema = "AUTOMOTIVE_DESIGN";
  std::string out;
  write_step_header(*header, out);
  EXPECT_EQ(out,
            "HEADER;\n"
            "FILE_DESCRIPTION(('Shape Data from Vantorel'), '2;1');\n"
            "FILE_NAME('bracket', '2024-03-05 07:08:09.250', (''), (''), 'Vantorel', "
            "'Vantorel', '');\n"
            "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\n"
            "ENDSEC;\n");

  header->name = "O'Neil";
  header->author = {"a", "b\\c"};
  // The writer appends, so the first header would otherwise still stand in front.
  out.clear();
  write_step_header(*header, out);
  EXPECT_NE(out.find("FILE_NAME('O''Neil', '2024-03-05 07:08:09.250', ('a', 'b\\\\c'), (''), "),
            std::string::npos)
      << out;
  // The system clock gives a stamp too.
  EXPECT_TRUE(new_step_header());
}

}  // namespace
}  // namespace vantorel::kernel::io::save
