#pragma once
// The one number writer of drawing texts: dimension values, tolerance
// numbers, table cells and callouts.
#include <cstdint>
#include <string>

namespace vantorel::core::drawing {

// Most decimals a drawing text shows; finer digits are below any
// manufacturing tolerance the sheet can state.
inline constexpr std::uint8_t kMaxDrawingDecimals = 6;

// The value with min(decimals, 6) fixed decimals (exact ties to even), then
// trailing zeros and a trailing point removed; "-0" becomes "0".
std::string format_dimension_value(double value, std::uint8_t decimals);

}  // namespace vantorel::core::drawing
