/*
 * Reads a whole text as a float or double, or returns nothing when a part of it does not fit. One
 * template serves both types: it takes off the sign, handles the words for infinity and NaN, and
 * leaves the digits to from_chars. Values beyond the type's range are read again by the C library,
 * which has a result for them.
 */
#include "core/exchange/drawing/decimal_text.hpp"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>

namespace vantorel::core::exchange {
namespace {

// The second argument must already be lower case; only ASCII letters of the first are folded,
// whatever the locale.
bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[i]) return false;
  }
  return true;
}

template <class F>
std::optional<F> read(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // from_chars accepts a minus itself, so without this check "+-1" would pass as -1.
  if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
  if (equals_ignoring_case(s, "inf") || equals_ignoring_case(s, "infinity")) {
    const F inf = std::numeric_limits<F>::infinity();
    return negative ? -inf : inf;
  }
  if (equals_ignoring_case(s, "nan")) {
    const F nan = std::numeric_limits<F>::quiet_NaN();
    return negative ? -nan : nan;
  }
  // Only digits, points and exponents: from_chars would also take
  // "nan(...)" and the other spellings of the words.
  for (const char c : s) {
    const bool ok = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    if (!ok) return std::nullopt;
  }
  F out = 0;
  const char* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, out, std::chars_format::general);
  // Rejects leftovers such as the second point in "1.2.3", and also texts without a number, where
  // ptr stays at the start.
  if (ptr != end) return std::nullopt;
  // from_chars leaves out unchanged here, while strtod turns 1e999 into infinity and 1e-999 into
  // 0. It needs a terminated string, hence the copy.
  if (ec == std::errc::result_out_of_range) {
    const std::string copy(s);
    if constexpr (std::is_same_v<F, float>) {
      out = std::strtof(copy.c_str(), nullptr);
    } else {
      out = std::strtod(copy.c_str(), nullptr);
    }
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -out : out;
}

}  // namespace

std::optional<double> read_decimal(std::string_view text) { return read<double>(text); }
std::optional<float> read_decimal_single(std::string_view text) { return read<float>(text); }

}  // namespace vantorel::core::exchange
