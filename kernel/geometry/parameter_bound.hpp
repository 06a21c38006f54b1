#pragma once
// One end of a parameter interval: included with its value, excluded with
// its value (a periodic direction's seam, e.g. 2π), or unbounded (a plane's
// extent). Searches and tessellation treat included and excluded ends alike
// and use only the value; an unbounded end means no range in that direction.
#include <cstdint>
#include <optional>
#include <utility>

namespace vantorel::kernel::geometry {

struct ParameterBound {
  enum class Kind : std::uint8_t { Included, Excluded, Unbounded };

  Kind kind = Kind::Unbounded;
  double value = 0.0;  // meaningless when unbounded

  static constexpr ParameterBound included(double v) { return {Kind::Included, v}; }
  static constexpr ParameterBound excluded(double v) { return {Kind::Excluded, v}; }
  static constexpr ParameterBound unbounded() { return {Kind::Unbounded, 0.0}; }

  constexpr bool is_bounded() const { return kind != Kind::Unbounded; }
  // The value of a bounded end.
  constexpr std::optional<double> bound() const {
    return is_bounded() ? std::optional<double>(value) : std::nullopt;
  }

  friend constexpr bool operator==(const ParameterBound& a, const ParameterBound& b) {
    return a.kind == b.kind && (a.kind == Kind::Unbounded || a.value == b.value);
  }
};

// (start, end) of one parameter direction.
using ParameterBounds = std::pair<ParameterBound, ParameterBound>;

}  // namespace vantorel::kernel::geometry
