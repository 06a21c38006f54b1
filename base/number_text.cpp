// All three styles start from the same decomposition of a finite double:
// std::to_chars in scientific form with no precision gives the shortest
// digit string D = d0 d1 ... that reads back to the same value, and the
// decimal exponent E of d0, so |value| = d0.d1d2... x 10^E. The styles only
// differ in where they put the point and whether they keep the exponent.
#include "base/number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace vantorel::base {
namespace {

struct ShortestDigits {
  bool negative = false;
  std::string digits;  // no leading zeros except for the value 0 ("0")
  int exponent = 0;    // decimal exponent of digits[0]
};

ShortestDigits shortest_digits(double value) {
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

// NaN carries no sign in any style; infinities do.
bool append_non_finite(double value, std::string& out) {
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

// The digits laid out positionally, without exponent. Whole values get no
// fraction part.
std::string positional(const ShortestDigits& d) {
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

// d0[.d1d2...]e<E>, the exponent without '+' or leading zeros.
std::string exponential(const ShortestDigits& d) {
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

}  // namespace

std::string plain_number(double value) {
  std::string out;
  if (append_non_finite(value, out)) return out;
  return positional(shortest_digits(value));
}

std::string debug_number(double value) {
  std::string out;
  if (append_non_finite(value, out)) return out;
  const double magnitude = std::fabs(value);
  const ShortestDigits d = shortest_digits(value);
  if (magnitude != 0.0 && (magnitude < 1e-4 || magnitude >= 1e16)) {
    return exponential(d);
  }
  out = positional(d);
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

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
