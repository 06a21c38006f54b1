#pragma once
// Decimal numbers in outside text, read the way every exchange reader reads
// them: the whole text, an optional '+' or '-', digits with an optional
// fraction and exponent, or the words inf, infinity and nan in any case.
// Out-of-range texts name zero or an infinity, as their nearest value.
#include <optional>
#include <string_view>

namespace vantorel::core::exchange {

std::optional<double> read_decimal(std::string_view text);
std::optional<float> read_decimal_single(std::string_view text);

}  // namespace vantorel::core::exchange
