/*
 * Turns the raw bytes of one DXF value into text, a real, an integer or a group code. Both number
 * readers first go through decoded_trimmed, whose view may point into their local scratch string,
 * so that string has to outlive the view. Whole numbers are tried as digits first and as a decimal
 * second.
 */
#include "core/exchange/dxf/dxf_values.hpp"

#include <charconv>

#include "base/saturating_cast.hpp"
#include "base/utf8.hpp"
#include "core/exchange/drawing/decimal_text.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::exchange {
namespace {

void append_latin1(std::string& out, std::string_view bytes) {
  out.reserve(out.size() + bytes.size() * 2);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      // A high byte becomes two: 0xE9 gives 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
}

template <class Int>
std::optional<Int> read_digits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  if (s.front() == '+') {
    s.remove_prefix(1);
    // from_chars would take "+-5" after the plus sign as a negative number.
    if (s.empty() || s.front() == '-') return std::nullopt;
  }
  Int out = 0;
  const char* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, out, 10);
  // Leftover characters ("1.5") and values out of range for Int both count as unreadable.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return out;
}

}  // namespace

std::string decode_dxf_text(std::string_view bytes) {
  if (base::is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  append_latin1(out, bytes);
  return out;
}

std::string_view decoded_trimmed(std::string_view bytes, std::string& scratch) {
  if (base::is_valid_utf8(bytes)) return part::trim_white_space(bytes);
  scratch.clear();
  append_latin1(scratch, bytes);
  return part::trim_white_space(scratch);
}

double dxf_real(std::string_view bytes) {
  std::string scratch;
  return read_decimal(decoded_trimmed(bytes, scratch)).value_or(0.0);
}

std::int64_t dxf_int(std::string_view bytes) {
  std::string scratch;
  const std::string_view t = decoded_trimmed(bytes, scratch);
  // Digits come first because a double cannot hold every 64-bit integer exactly.
  if (const auto whole = read_digits<std::int64_t>(t)) return *whole;
  // 9223372036854775808 overflows the digit reader, arrives here and clamps to the largest
  // integer.
  if (const auto real = read_decimal(t)) return base::saturating_cast<std::int64_t>(*real);
  return 0;
}

std::optional<std::int32_t> read_group_code(std::string_view trimmed) {
  return read_digits<std::int32_t>(trimmed);
}

}  // namespace vantorel::core::exchange
