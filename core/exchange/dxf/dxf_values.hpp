#pragma once
// How the DXF reader reads one value text: line bytes as UTF-8 when they are
// valid UTF-8 and as ISO 8859-1 otherwise (so no byte is ever refused),
// Unicode White_Space trimmed at both ends, reals in the decimal form with
// an optional sign and the words inf, infinity and nan, integers by digits
// or else by the truncated real.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/exchange/drawing/decimal_text.hpp"

namespace vantorel::core::exchange {

// The text of a line or binary string: UTF-8 kept, other bytes one
// character each.
std::string decode_dxf_text(std::string_view bytes);

// decode_dxf_text then trimmed; the view points into `bytes` when they are
// valid UTF-8, else into `scratch`.
std::string_view decoded_trimmed(std::string_view bytes, std::string& scratch);

// The real value of a pair: the trimmed text as a decimal, 0 when unreadable.
double dxf_real(std::string_view bytes);

// The integer value of a pair: an optional sign and ASCII digits into 64
// bits; otherwise the real value truncated toward zero and clamped (NaN and
// unreadable texts give 0).
std::int64_t dxf_int(std::string_view bytes);

// An optional sign and ASCII digits only, within 32 bits.
std::optional<std::int32_t> read_group_code(std::string_view trimmed);

}  // namespace vantorel::core::exchange
