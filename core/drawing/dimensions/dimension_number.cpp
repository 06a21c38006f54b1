/*
 * Writes a number for the drawing with capped decimals and then strips the zeros that say nothing.
 */
#include "core/drawing/dimensions/dimension_number.hpp"

#include <algorithm>

#include "base/number_text.hpp"

namespace vantorel::core::drawing {

std::string format_dimension_value(double value, std::uint8_t decimals) {
  std::string text = base::fixed_number(value, std::min(decimals, kMaxDrawingDecimals));
  // Without a point the zeros count: 100 would otherwise become 1.
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    while (!text.empty() && text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

}  // namespace vantorel::core::drawing
