#pragma once
// IEEE 754 totalOrder on doubles, for sorts and tie rules that must be
// deterministic even with signed zeros and NaN:
//   -NaN < -inf < ... < -0.0 < +0.0 < ... < +inf < +NaN.
// The key is the value's bit pattern read as a signed integer, with the lower
// 63 bits flipped when the sign bit is set; keys compare like the values.
#include <bit>
#include <compare>
#include <cstdint>

namespace vantorel::base {

constexpr std::int64_t total_order_key(double value) noexcept {
  const auto bits = std::bit_cast<std::int64_t>(value);
  constexpr std::int64_t kLow63 = 0x7fff'ffff'ffff'ffff;
  return bits < 0 ? bits ^ kLow63 : bits;
}

constexpr std::strong_ordering total_order_compare(double a, double b) noexcept {
  return total_order_key(a) <=> total_order_key(b);
}

constexpr bool total_order_less(double a, double b) noexcept {
  return total_order_key(a) < total_order_key(b);
}

}  // namespace vantorel::base
