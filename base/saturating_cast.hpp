#pragma once
// Float to integer conversion that never has undefined behaviour: the value
// is truncated toward zero, values beyond the integer's range give its
// minimum or maximum (infinities included), and NaN gives 0.
#include <concepts>
#include <limits>

namespace vantorel::base {

template <std::integral Int>
  requires(!std::same_as<Int, bool>)
constexpr Int saturating_cast(double value) noexcept {
  using Limits = std::numeric_limits<Int>;
  if (value != value) return 0;  // NaN
  // 2^digits is the first value above the range; it and its negation (the
  // minimum of a signed type) are exact doubles for every width. Found at
  // compile time: a loop left to run costs more than the conversion.
  constexpr double above = [] {
    double a = 1.0;
    for (int i = 0; i < Limits::digits; ++i) a *= 2.0;
    return a;
  }();
  if (value >= above) return Limits::max();
  if constexpr (Limits::is_signed) {
    if (value <= -above) return Limits::min();
  } else {
    if (value <= -1.0) return 0;
  }
  return static_cast<Int>(value);
}

}  // namespace vantorel::base
