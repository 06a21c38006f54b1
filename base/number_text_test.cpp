#include "base/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace vantorel::base {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct StyleCase {
  double value;
  const char* plain;
  const char* debug;
};

// Covers the threshold on both sides of 1e-4 and 1e16 in the debug style,
// values whose shortest digits straddle the point, and the extremes of the
// double range, which only the plain style writes out in full.
const StyleCase kStyleCases[] = {
    {0.0, "0", "0.0"},
    {-0.0, "-0", "-0.0"},
    {5.0, "5", "5.0"},
    {1.0, "1", "1.0"},
    {0.5, "0.5", "0.5"},
    {-2.5, "-2.5", "-2.5"},
    {0.1, "0.1", "0.1"},
    {1.0 / 3.0, "0.3333333333333333", "0.3333333333333333"},
    {123456.789, "123456.789", "123456.789"},
    {-1000.0, "-1000", "-1000.0"},
    {0.0001, "0.0001", "0.0001"},
    {0.000001, "0.000001", "1e-6"},
    {1e-5, "0.00001", "1e-5"},
    {2.5e-5, "0.000025", "2.5e-5"},
    {-2.5e-5, "-0.000025", "-2.5e-5"},
    {1.2345e-7, "0.00000012345", "1.2345e-7"},
    {9999999999999998.0, "9999999999999998", "9999999999999998.0"},
    // The literal 9.999999999999999e15 is the double 1e16.
    {9.999999999999999e15, "10000000000000000", "1e16"},
    {1e16, "10000000000000000", "1e16"},
    {1.5e16, "15000000000000000", "1.5e16"},
    {-1e16, "-10000000000000000", "-1e16"},
    {1e20, "100000000000000000000", "1e20"},
    {1.7976931348623157e308,
     "179769313486231570000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000",
     "1.7976931348623157e308"},
    {kNaN, "NaN", "NaN"},
    {-kNaN, "NaN", "NaN"},
    {kInf, "inf", "inf"},
    {-kInf, "-inf", "-inf"},
};

TEST(NumberText, PlainAndDebugStylesMatchTable) {
  for (const StyleCase& c : kStyleCases) {
    EXPECT_EQ(plain_number(c.value), c.plain) << "debug " << c.debug;
    EXPECT_EQ(debug_number(c.value), c.debug) << "plain " << c.plain;
  }
}

TEST(NumberText, SmallestSubnormalIsWrittenInFullByPlain) {
  const std::string text = plain_number(5e-324);
  EXPECT_EQ(text, "0." + std::string(323, '0') + "5");
  EXPECT_EQ(debug_number(5e-324), "5e-324");
}

// Both shortest styles must read back to the very same double.
TEST(NumberText, ShortestStylesRoundTrip) {
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 20000; ++i) {
    double value;
    do {
      const std::uint64_t bits = rng();
      std::memcpy(&value, &bits, sizeof value);
    } while (!std::isfinite(value));
    const std::string plain = plain_number(value);
    const std::string debug = debug_number(value);
    ASSERT_EQ(std::strtod(plain.c_str(), nullptr), value) << plain;
    ASSERT_EQ(std::strtod(debug.c_str(), nullptr), value) << debug;
    ASSERT_EQ(plain.find('e'), std::string::npos) << plain;
    ASSERT_NE(debug.find_first_of(".e"), std::string::npos) << debug;
  }
}

struct FixedCase {
  double value;
  int decimals;
  const char* text;
};

const FixedCase kFixedCases[] = {
    {1.0, 3, "1.000"},
    {-2.5, 3, "-2.500"},
    {1.0 / 3.0, 3, "0.333"},
    {2.0 / 3.0, 9, "0.666666667"},
    {0.0005, 3, "0.001"},   // the double lies just above the half
    {0.125, 2, "0.12"},     // an exact tie goes to the even digit
    {0.375, 2, "0.38"},
    {2.5, 0, "2"},
    {3.5, 0, "4"},
    {-0.0001, 3, "-0.000"},
    {-0.0, 1, "-0.0"},
    {1e20, 1, "100000000000000000000.0"},
    {123456.789, -4, "123457"},  // a negative count means no decimals
    {kNaN, 3, "NaN"},
    {kInf, 3, "inf"},
    {-kInf, 9, "-inf"},
};

TEST(NumberText, ScientificStyleMatchesTable) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {2.5e-5, 1, "2.5e-5"},     {1e-4, 1, "1.0e-4"},
      {150.0, 1, "1.5e2"},       {0.0, 1, "0.0e0"},
      {-0.00125, 10, "-1.2500000000e-3"}, {1e300, 2, "1.00e300"},
      {0.96, 0, "1e0"},          {std::nan(""), 3, "NaN"},
      {-HUGE_VAL, 1, "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scientific_number(c.value, c.decimals), c.text) << c.value;
  }
}

TEST(NumberText, FixedStyleMatchesTable) {
  for (const FixedCase& c : kFixedCases) {
    EXPECT_EQ(fixed_number(c.value, c.decimals), c.text)
        << c.value << " with " << c.decimals;
  }
}

// The fixed style promises printf's %.*f rounding for finite values.
TEST(NumberText, FixedStyleAgreesWithPrintf) {
  std::mt19937_64 rng(777);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-12, 25);
  std::uniform_int_distribution<int> decimals(0, 20);
  char expected[512];
  for (int i = 0; i < 20000; ++i) {
    const double value = mantissa(rng) * std::pow(10.0, exponent(rng));
    const int n = decimals(rng);
    std::snprintf(expected, sizeof expected, "%.*f", n, value);
    ASSERT_EQ(fixed_number(value, n), expected) << value << " with " << n;
  }
}

TEST(NumberText, FixedStyleWritesEveryDigitOfTinyAndHugeValues) {
  std::string expected(2000, '\0');
  for (double value : {5e-324, 1.7976931348623157e308, -1.0 / 3.0}) {
    const int written = std::snprintf(expected.data(), expected.size(),
                                      "%.1100f", value);
    EXPECT_EQ(fixed_number(value, 1100),
              expected.substr(0, static_cast<std::size_t>(written)));
  }
}

}  // namespace
}  // namespace vantorel::base
