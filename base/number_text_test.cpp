#include "base/number_text.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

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

// Exact ties between the two shortest digit strings round up in magnitude;
// to_chars would give ...312, ...000.2 and ...695312e-5. The last rows lie
// halfway too, but to_chars's even digit is already the upper one.
TEST(NumberText, ShortestStylesRoundExactTiesUpInMagnitude) {
  const StyleCase cases[] = {
      {1.0 + std::ldexp(1.0, -17), "1.0000076293945313", "1.0000076293945313"},
      {-(1.0 + std::ldexp(1.0, -17)), "-1.0000076293945313", "-1.0000076293945313"},
      {1e15 + 0.25, "1000000000000000.3", "1000000000000000.3"},
      {std::ldexp(1.0, -25), "0.000000029802322387695313", "2.9802322387695313e-8"},
      {std::ldexp(125.0, -22), "0.000029802322387695313", "2.9802322387695313e-5"},
      {1e15 + 0.75, "1000000000000000.8", "1000000000000000.8"},
  };
  for (const StyleCase& c : cases) {
    EXPECT_EQ(plain_number(c.value), c.plain) << "debug " << c.debug;
    EXPECT_EQ(debug_number(c.value), c.debug) << "plain " << c.plain;
  }
}

// Single precision writes the digits of the float, not of its double.
TEST(NumberText, FloatFormsUseTheFloatsOwnShortestDigits) {
  const struct {
    float value;
    const char* plain;
    const char* debug;
  } cases[] = {
      {0.1f, "0.1", "0.1"},
      {-2.5f, "-2.5", "-2.5"},
      {3.0f, "3", "3.0"},
      {1e-4f, "0.0001", "0.0001"},  // the threshold is the float 1e-4
      {1e-5f, "0.00001", "1e-5"},
      {1e16f, "10000000000000000", "1e16"},
      {16777216.0f, "16777216", "16777216.0"},
      {3191708.25f, "3191708.3", "3191708.3"},  // tie: to_chars gives .2
      {41039.0625f, "41039.063", "41039.063"},
      {2166775.75f, "2166775.8", "2166775.8"},
      {std::numeric_limits<float>::max(), "340282350000000000000000000000000000000",
       "3.4028235e38"},
      {std::numeric_limits<float>::denorm_min(), "0.000000000000000000000000000000000000000000001",
       "1e-45"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN", "NaN"},
      {-std::numeric_limits<float>::infinity(), "-inf", "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plain_number(c.value), c.plain) << "debug " << c.debug;
    EXPECT_EQ(debug_number(c.value), c.debug) << "plain " << c.plain;
  }
  EXPECT_EQ(plain_number(7), "7");  // integers still take the double form
}

// The exact decimal expansion of a finite value, by schoolbook arithmetic
// on base-10^9 limbs: |value| = digits x 10^(exponent - digits.size() + 1),
// without trailing zeros.
ShortestDigits exact_decimal(double value) {
  int binary_exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &binary_exponent);
  auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  int e = binary_exponent - 53;
  constexpr std::uint64_t kBase = 1000000000;
  std::vector<std::uint64_t> limbs;  // least significant first
  for (; m > 0; m /= kBase) limbs.push_back(m % kBase);
  auto multiply = [&](std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (std::uint64_t& limb : limbs) {
      const std::uint64_t x = limb * factor + carry;
      limb = x % kBase;
      carry = x / kBase;
    }
    for (; carry > 0; carry /= kBase) limbs.push_back(carry % kBase);
  };
  int scale = 0;  // value = limbs x 10^scale
  for (; e >= 16; e -= 16) multiply(1u << 16);
  for (; e > 0; --e) multiply(2);
  for (; e <= -12; e += 12) {  // x / 2^12 = x * 5^12 / 10^12
    multiply(244140625);
    scale -= 12;
  }
  for (; e < 0; ++e) {
    multiply(5);
    --scale;
  }
  std::string text;  // most significant first
  for (std::size_t i = limbs.size(); i-- > 0;) {
    std::string limb = std::to_string(limbs[i]);
    if (i + 1 < limbs.size()) limb.insert(0, 9 - limb.size(), '0');
    text += limb;
  }
  ShortestDigits out;
  out.exponent = scale + static_cast<int>(text.size()) - 1;
  while (text.size() > 1 && text.back() == '0') text.pop_back();
  out.digits = text;
  return out;
}

std::string to_chars_text(double value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  return std::string(buffer, end);
}

std::string to_chars_text(float value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  return std::string(buffer, end);
}

// Checks one value against to_chars and the exact expansion; returns whether
// it was a tie.
template <class F>
bool check_against_to_chars(F value) {
  const ShortestDigits ours = shortest_digits(value, DigitTies::kUpInMagnitude);
  const ShortestDigits even = shortest_digits(value, DigitTies::kToEven);
  const std::string context = to_chars_text(value);
  EXPECT_EQ(ours.digits.size(), even.digits.size()) << context;
  F back = 0;
  const std::string text = exponential_text(ours);
  std::from_chars(text.data(), text.data() + text.size(), back);
  EXPECT_EQ(back, value) << context << " written " << text;

  const ShortestDigits exact = exact_decimal(static_cast<double>(value));
  const bool tie = exact.digits.size() == even.digits.size() + 1 && exact.digits.back() == '5';
  if (!tie) {
    EXPECT_EQ(ours.digits, even.digits) << context;
    EXPECT_EQ(ours.exponent, even.exponent) << context;
    return false;
  }
  // The two neighbours at that length: the truncation and one unit above.
  std::string upper = exact.digits.substr(0, even.digits.size());
  std::size_t i = upper.size();
  while (i > 0 && upper[i - 1] == '9') upper[--i] = '0';
  if (i > 0) ++upper[i - 1];
  EXPECT_TRUE(ours.digits == upper || (upper.back() == '0' && ours.digits.size() < upper.size()))
      << context << " gave " << ours.digits;
  return true;
}

// Random mantissas with few significant bits near the exponents where a
// double's expansion is short enough to end halfway; to_chars is the
// reference everywhere else.
TEST(NumberText, ShortestDigitsDifferFromToCharsOnlyOnExactTies) {
  std::mt19937_64 rng(2024);
  int double_ties = 0;
  int float_ties = 0;
  for (int i = 0; i < 40000; ++i) {
    const int bits = 1 + static_cast<int>(rng() % 53);
    const double mantissa = static_cast<double>((rng() >> (64 - bits)) | 1);
    const int exponent = static_cast<int>(rng() % 100) - 60;
    const double value = std::ldexp(mantissa, exponent) * (rng() % 2 ? 1 : -1);
    if (check_against_to_chars(value)) ++double_ties;
    if (check_against_to_chars(static_cast<float>(value))) ++float_ties;
    if (HasFailure()) return;
  }
  for (int i = 0; i < 2000; ++i) {  // the whole range
    double value;
    do {
      const std::uint64_t raw = rng();
      std::memcpy(&value, &raw, sizeof value);
    } while (!std::isfinite(value) || value == 0);
    check_against_to_chars(value);
    if (HasFailure()) return;
  }
  EXPECT_GT(double_ties, 200);
  EXPECT_GT(float_ties, 200);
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

TEST(NumberText, ExponentStyleMatchesTable) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.002, "2e-3"},   {0.0004, "4e-4"}, {0.0017320508075688772, "1.7320508075688772e-3"},
      {150.0, "1.5e2"},  {1.0, "1e0"},     {0.0, "0e0"},
      {-0.03, "-3e-2"},  {1e300, "1e300"}, {std::nan(""), "NaN"},
      {-HUGE_VAL, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(exponent_number(c.value), c.text) << c.value;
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
