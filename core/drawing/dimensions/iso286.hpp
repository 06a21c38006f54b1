#pragma once
// ISO 286-1 limits of one tolerance class ("H7", "g6", "JS6") at one
// nominal size, and the signed display of a deviation.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantorel::core::drawing {

// Upper and lower deviation, mm.
struct FitLimits {
  double upper = 0.0;
  double lower = 0.0;
  friend bool operator==(const FitLimits&, const FitLimits&) = default;
};

// Largest tabulated nominal size, mm.
inline constexpr double kIso286MaxSize = 500.0;
// Slack added to every range bound so that a size computed as exactly a
// bound (6.0000000000001 after unit conversions) stays in the range below.
inline constexpr double kIso286RangeSlack = 0.000000001;

// Index 0..12 of the size range that holds `size`, or none above 500 mm.
// The size must be finite and positive.
std::optional<std::size_t> iso286_size_range(double size);

// IT value of `grade` in the size range, micrometres.
base::Result<std::int32_t, std::string> it_tolerance(std::uint32_t grade, std::size_t range);

// Deviations of a tolerance class at a nominal size (mm), or the sentence
// that says why the class or size cannot be evaluated.
base::Result<FitLimits, std::string> iso286_limits(std::string_view tolerance_class, double size);

// A deviation with its sign: "+" before a positive value unless it reads "0".
std::string format_deviation(double deviation, std::uint8_t decimals);

}  // namespace vantorel::core::drawing
