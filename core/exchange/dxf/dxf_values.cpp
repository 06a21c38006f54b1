#include "core/exchange/dxf/dxf_values.hpp"

#include <charconv>
#include <cstdlib>
#include <limits>

#include "base/saturating_cast.hpp"
#include "base/utf8.hpp"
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
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
}

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[i]) return false;
  }
  return true;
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

std::optional<double> read_decimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
  if (equals_ignoring_case(s, "inf") || equals_ignoring_case(s, "infinity")) {
    const double inf = std::numeric_limits<double>::infinity();
    return negative ? -inf : inf;
  }
  if (equals_ignoring_case(s, "nan")) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return negative ? -nan : nan;
  }
  // Only digits, one point and an exponent: from_chars would also take
  // "nan(...)" and hexadecimal-looking words.
  for (const char c : s) {
    const bool ok = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    if (!ok) return std::nullopt;
  }
  double out = 0.0;
  const char* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, out, std::chars_format::general);
  if (ptr != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // The text still names the nearest value: zero or an infinity.
    const std::string copy(s);
    out = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -out : out;
}

double dxf_real(std::string_view bytes) {
  std::string scratch;
  return read_decimal(decoded_trimmed(bytes, scratch)).value_or(0.0);
}

std::int64_t dxf_int(std::string_view bytes) {
  std::string scratch;
  const std::string_view t = decoded_trimmed(bytes, scratch);
  if (const auto whole = read_digits<std::int64_t>(t)) return *whole;
  if (const auto real = read_decimal(t)) return base::saturating_cast<std::int64_t>(*real);
  return 0;
}

std::optional<std::int32_t> read_group_code(std::string_view trimmed) {
  return read_digits<std::int32_t>(trimmed);
}

}  // namespace vantorel::core::exchange
