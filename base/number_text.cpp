// The shortest styles start from one decomposition of a finite value:
// std::to_chars in scientific form with no precision gives the shortest
// digit string D = d0 d1 ... d(n-1) that reads back to the same value, and
// the decimal exponent E of d0, so |value| = d0.d1d2... x 10^E. The styles
// only differ in where they put the point and whether they keep the exponent.
//
// Ties: to_chars picks the even last digit when the exact value lies halfway
// between D and D + 1 (in units of the last digit); plain and debug take the
// one larger in magnitude. Halfway means |value| = N x 10^q exactly, with
// N = 10 D + 5 and q = E - n. Writing |value| = m x 2^e with m odd, and N
// being odd, that holds exactly when e = q and m 5^q = N (q >= 0: m = N 5^q;
// q < 0: N = m 5^-q), which 128-bit integers decide without big numbers.
#include "base/number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace vantorel::base {
namespace {

template <class F>
ShortestDigits to_chars_digits(F value) {
  // "-d.ddddddddddddddddde-308" is at most 24 characters.
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                 std::chars_format::scientific)
                       .ptr;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));

  ShortestDigits out;
  if (!text.empty() && text.front() == '-') {
    out.negative = true;
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') out.digits.push_back(c);
  }
  std::string_view exponent = text.substr(e + 1);
  if (!exponent.empty() && exponent.front() == '+') exponent.remove_prefix(1);
  std::from_chars(exponent.data(), exponent.data() + exponent.size(),
                  out.exponent);
  return out;
}

// Whether |value| lies exactly halfway between d.digits and the next digit
// string of the same length above it.
template <class F>
bool is_halfway_above(F value, const ShortestDigits& d) {
  if (value == 0 || d.digits.size() > 17) return false;
  int binary_exponent = 0;
  const F fraction = std::frexp(std::fabs(value), &binary_exponent);
  constexpr int kBits = std::numeric_limits<F>::digits;
  auto m = static_cast<std::uint64_t>(std::ldexp(fraction, kBits));
  int e = binary_exponent - kBits;
  while ((m & 1) == 0) {
    m >>= 1;
    ++e;
  }
  std::uint64_t n = 0;
  for (char c : d.digits) n = n * 10 + static_cast<std::uint64_t>(c - '0');
  n = n * 10 + 5;
  const int q = d.exponent - static_cast<int>(d.digits.size());
  if (e != q) return false;
  // m < 2^53 and n < 10^18 < 5^26, so only small powers can match, and
  // their products stay far below 2^128.
  __extension__ typedef unsigned __int128 U128;
  const int power = q >= 0 ? q : -q;
  if (power > 26) return false;
  U128 five_power = 1;
  for (int i = 0; i < power; ++i) five_power *= 5;
  return q >= 0 ? U128{m} == U128{n} * five_power : U128{n} == U128{m} * five_power;
}

template <class F>
ShortestDigits shortest_digits_of(F value, DigitTies ties) {
  ShortestDigits d = to_chars_digits(value);
  if (ties == DigitTies::kToEven || !is_halfway_above(value, d)) return d;
  ShortestDigits up = d;
  std::size_t i = up.digits.size();
  while (i > 0 && up.digits[i - 1] == '9') up.digits[--i] = '0';
  if (i == 0) {
    up.digits.insert(up.digits.begin(), '1');
    ++up.exponent;
  } else {
    ++up.digits[i - 1];
  }
  while (up.digits.size() > 1 && up.digits.back() == '0') up.digits.pop_back();
  // Both neighbours lie at the same distance, so the upper one reads back
  // too unless the value's rounding interval is asymmetric; keep to_chars's
  // digits should it not.
  const std::string text = up.digits + "e" + std::to_string(up.exponent - static_cast<int>(up.digits.size()) + 1);
  F back = 0;
  std::from_chars(text.data(), text.data() + text.size(), back);
  return back == std::fabs(value) ? up : d;
}

// NaN carries no sign in any style; infinities do.
template <class F>
bool append_non_finite(F value, std::string& out) {
  if (std::isnan(value)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}

template <class F>
std::string plain_of(F value) {
  std::string out;
  if (append_non_finite(value, out)) return out;
  return positional_text(shortest_digits(value, DigitTies::kUpInMagnitude));
}

// The thresholds are compared in the value's own precision: 1e-4f is
// written 0.0001 although the float lies just below 1e-4.
template <class F>
std::string debug_of(F value) {
  std::string out;
  if (append_non_finite(value, out)) return out;
  const F magnitude = std::fabs(value);
  const ShortestDigits d = shortest_digits(value, DigitTies::kUpInMagnitude);
  if (magnitude != 0 && (magnitude < F(1e-4) || magnitude >= F(1e16))) {
    return exponential_text(d);
  }
  out = positional_text(d);
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

}  // namespace

ShortestDigits shortest_digits(double value, DigitTies ties) {
  return shortest_digits_of(value, ties);
}

ShortestDigits shortest_digits(float value, DigitTies ties) {
  return shortest_digits_of(value, ties);
}

std::string positional_text(const ShortestDigits& d) {
  std::string out;
  if (d.negative) out.push_back('-');
  const int count = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
  } else if (count <= d.exponent + 1) {
    out += d.digits;
    out.append(static_cast<std::size_t>(d.exponent + 1 - count), '0');
  } else {
    const auto whole = static_cast<std::size_t>(d.exponent + 1);
    out.append(d.digits, 0, whole);
    out.push_back('.');
    out.append(d.digits, whole);
  }
  return out;
}

std::string exponential_text(const ShortestDigits& d) {
  std::string out;
  if (d.negative) out.push_back('-');
  out.push_back(d.digits[0]);
  if (d.digits.size() > 1) {
    out.push_back('.');
    out.append(d.digits, 1);
  }
  out.push_back('e');
  out += std::to_string(d.exponent);
  return out;
}

std::string plain_number(double value) { return plain_of(value); }
std::string debug_number(double value) { return debug_of(value); }
std::string exponent_number(double value) {
  std::string out;
  if (append_non_finite(value, out)) return out;
  return exponential_text(shortest_digits(value, DigitTies::kUpInMagnitude));
}
std::string plain_number_single(float value) { return plain_of(value); }
std::string debug_number_single(float value) { return debug_of(value); }

std::string fixed_number(double value, int decimals) {
  std::string out;
  if (append_non_finite(value, out)) return out;
  decimals = std::max(decimals, 0);
  // A double has at most 1074 significant fraction digits; every decimal
  // beyond that is 0, so only that many are asked of to_chars.
  constexpr int kMaxFractionDigits = 1074;
  const int computed = std::min(decimals, kMaxFractionDigits);
  // Sign, 309 whole digits, point, fraction.
  out.resize(static_cast<std::size_t>(computed) + 320);
  const auto end = std::to_chars(out.data(), out.data() + out.size(), value,
                                 std::chars_format::fixed, computed)
                       .ptr;
  out.resize(static_cast<std::size_t>(end - out.data()));
  if (decimals > computed) {
    out.append(static_cast<std::size_t>(decimals - computed), '0');
  }
  return out;
}

std::string scientific_number(double value, int decimals) {
  std::string out;
  if (append_non_finite(value, out)) return out;
  // At most 17 significant digits carry information; more decimals than a
  // double's 767 significant digits are never asked for.
  decimals = std::clamp(decimals, 0, 767);
  char buffer[800];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                 std::chars_format::scientific, decimals)
                       .ptr;
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = text.find('e');
  out.assign(text.substr(0, e));
  out.push_back('e');
  std::string_view exponent = text.substr(e + 1);
  if (exponent.front() == '-') {
    out.push_back('-');
    exponent.remove_prefix(1);
  } else if (exponent.front() == '+') {
    exponent.remove_prefix(1);
  }
  while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
  out += exponent;
  return out;
}

}  // namespace vantorel::base
