#pragma once
// Lengths, diameters and angles in hole and thread messages: two decimals
// with trailing zeros and a trailing point dropped (6.60 → "6.6",
// 10.00 → "10"), "-0" written "0", exact halves rounded away from zero.
#include <string>

namespace vantorel::core::regen {

std::string format_length(double v);

}  // namespace vantorel::core::regen
