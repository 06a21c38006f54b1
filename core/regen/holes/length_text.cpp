#include "core/regen/holes/length_text.hpp"

#include <cmath>

#include "base/number_text.hpp"

namespace vantorel::core::regen {

namespace {

// Only a value whose eighths are odd lies exactly halfway between two
// hundredths in binary (0.125, 2.375, ...); printf would round it to even.
bool exact_hundredth_tie(double v) {
  const double eighths = std::abs(v) * 8;
  return std::isfinite(v) && eighths < 0x1p52 && eighths == std::floor(eighths) &&
         std::fmod(eighths, 2.0) == 1.0;
}

}  // namespace

std::string format_length(double v) {
  if (exact_hundredth_tie(v)) v = std::round(v * 100) / 100;
  std::string text = base::fixed_number(v, 2);
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

}  // namespace vantorel::core::regen
