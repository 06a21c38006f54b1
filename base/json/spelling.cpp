/*
 * Spells numbers and strings for JSON output and for refusal texts. The float spellings build on
 * each other: the integer rule falls back to the plain rule, which takes the default spelling and
 * adds a plus sign to a positive exponent. The default spelling gets its shortest round-trip
 * digits from std::to_chars and then decides where the point goes. Strings are decoded from UTF-8
 * one character at a time, to choose between copying and escaping. The append functions only add
 * to the end of the string, so callers can build up one buffer.
 */
#include "base/json/spelling.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vantorel::base::json {

namespace {

// Where the shortest digits are written positionally: for magnitudes
// 10^(kk-1) <= |v| < 10^kk with min_kk < kk <= max_kk.
struct Layout {
  int max_kk;
  int min_kk;
};
// 9999999999999999 has kk 16 and stays positional; 1e16 has kk 17 and takes an exponent. These
// bounds must agree with the range test in append_json_float.
constexpr Layout kDoubleLayout{16, -5};
// At the low end 1e-6 has kk -5 and is written 0.000001, while 1e-7 has kk -6 and takes an
// exponent.
constexpr Layout kFloatLayout{13, -6};

// d.ddde±X from the shortest scientific form of a finite non-zero value;
// then laid out by the position of the decimal point.
template <class F>
void append_shortest(std::string& out, F value, Layout layout) {
  // The shortest form of a double has at most 17 significant digits, so these fixed buffers have
  // room to spare.
  char sci[40];
  const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  const char* p = sci;
  const char* end = res.ptr;
  char buf[48];
  char* o = buf;
  if (*p == '-') {
    *o++ = '-';
    ++p;
  }
  char digits[24];
  int length = 0;
  // Collects the digits without the point: "1.5e+03" leaves "15" with length 2.
  while (p < end && *p != 'e') {
    if (*p != '.') digits[length++] = *p;
    ++p;
  }
  // The scientific form always writes a sign after the 'e', so one character can be skipped
  // without a check.
  ++p;  // 'e'
  const bool negative_exp = *p == '-';
  ++p;  // sign
  int exponent = 0;
  for (; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  if (negative_exp) exponent = -exponent;
  const int kk = exponent + 1;  // 10^(kk-1) <= |value| < 10^kk
  // k is the number of zeros missing between the last digit and the point; when negative, some
  // digits fall behind the point.
  const int k = kk - length;
  auto put = [&o](const char* from, int n) {
    std::memcpy(o, from, static_cast<std::size_t>(n));
    o += n;
  };
  // Whole values: 1500 has digits "15", kk 4 and k 2, so two zeros and ".0" follow, giving
  // "1500.0".
  if (0 <= k && kk <= layout.max_kk) {
    put(digits, length);
    for (int z = 0; z < k; ++z) *o++ = '0';
    *o++ = '.';
    *o++ = '0';
  } else if (0 < kk && kk <= layout.max_kk) {
    // The point falls among the digits: 1234.5 has kk 4 and length 5, so four digits precede it
    // and one follows.
    put(digits, kk);
    *o++ = '.';
    put(digits + kk, length - kk);
  } else if (layout.min_kk < kk && kk <= 0) {
    *o++ = '0';
    *o++ = '.';
    // Magnitudes below 1: 0.025 has digits "25" and kk -1, so one zero stands between the point
    // and the digits.
    for (int z = 0; z < -kk; ++z) *o++ = '0';
    put(digits, length);
  } else {
    *o++ = digits[0];
    // A single digit gets no point, hence "1e16" and not "1.e16".
    if (length > 1) {
      *o++ = '.';
      put(digits + 1, length - 1);
    }
    *o++ = 'e';
    // Written anew from the number, the exponent loses the padding and plus sign of the scientific
    // form: "1.5e-07" becomes "1.5e-7".
    o = std::to_chars(o, buf + sizeof buf, kk - 1).ptr;
  }
  out.append(buf, o);
}

}  // namespace

void append_json_float(std::string& out, double value) {
  // Negative zero compares equal to zero, so the sign bit has to be asked for. append_shortest
  // does not take zero.
  if (value == 0.0) {
    out.append(std::signbit(value) ? "-0.0" : "0.0");
    return;
  }
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e-5 && magnitude < 1e16) {
    // In this range the shortest positional form has the shortest digits:
    // the integer part is fixed, so fewest fraction digits is fewest digits.
    char buf[40];
    // Two bytes are held back for the ".0" that a whole value gets below.
    char* end = std::to_chars(buf, buf + sizeof buf - 2, value, std::chars_format::fixed).ptr;
    if (std::memchr(buf, '.', static_cast<std::size_t>(end - buf)) == nullptr) {
      *end++ = '.';
      *end++ = '0';
    }
    out.append(buf, end);
    return;
  }
  append_shortest(out, value, kDoubleLayout);
}

void append_json_float_single(std::string& out, float value) {
  if (value == 0.0f) {
    out.append(std::signbit(value) ? "-0.0" : "0.0");
    return;
  }
  append_shortest(out, value, kFloatLayout);
}

// For 0.1f the text is "0.1", which reads back as the double 0.1, where a plain cast would give
// 0.10000000149011612.
double with_float_digits(float value) {
  if (!std::isfinite(value)) return static_cast<double>(value);
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  double out = 0.0;
  std::from_chars(buf, r.ptr, out);
  return out;
}

void append_plain_float(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  // The search starts at the newly added text, so an 'e' already in the string is left alone.
  const std::size_t start = out.size();
  append_json_float(out, value);
  const std::size_t e = out.find('e', start);
  if (e != std::string::npos && out[e + 1] != '-') out.insert(e + 1, 1, '+');
}

void append_integer_rule_float(std::string& out, double value) {
  // The magnitude test also keeps the cast in range and sends NaN and infinities to the plain
  // rule. Negative zero passes and comes out as "0", since an integer has no signed zero.
  if (std::fabs(value) < 9e15 && std::trunc(value) == value) {
    // Exact: the magnitude is below 2^53.
    const auto whole = static_cast<std::int64_t>(value);
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, whole).ptr);
    return;
  }
  append_plain_float(out, value);
}

namespace {

// Characters shown as \u{..} although valid: controls, format and
// invisible characters, combining marks (they would attach to the quote),
// private use and non-characters.
bool shown_as_escape(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD) return true;
  struct Range { char32_t lo, hi; };
  static constexpr Range kRanges[] = {
      {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0600, 0x0605}, {0x061C, 0x061C},
      {0x06DD, 0x06DD}, {0x070F, 0x070F}, {0x180E, 0x180E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
      {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x206F}, {0x20D0, 0x20FF}, {0xD800, 0xF8FF},
      {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xFFF0, 0xFFFB}, {0xFFFE, 0xFFFF},
      {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF}, {0xF0000, 0x10FFFF},
  };
  // Both ends of a range belong to it.
  for (const Range& r : kRanges) {
    if (c >= r.lo && c <= r.hi) return true;
  }
  // Catches the last two code points of every plane: 0x1FFFE and 0x1FFFF both leave 0xFFFE under
  // the mask. U+FFFD leaves 0xFFFC and is shown as it is.
  return (c & 0xFFFE) == 0xFFFE;
}

void append_unicode_escape(std::string& out, char32_t c) {
  char buf[16];
  const int n = std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
  out.append(buf, static_cast<std::size_t>(n));
}

}  // namespace

void append_quoted_for_message(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      // The short escapes must be tried first, as shown_as_escape would also claim tab, line
      // breaks and zero.
      switch (b) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\t': out.append("\\t"); break;
        case '\r': out.append("\\r"); break;
        case '\n': out.append("\\n"); break;
        case 0: out.append("\\0"); break;
        default:
          if (shown_as_escape(b)) {
            append_unicode_escape(out, b);
          } else {
            out.push_back(static_cast<char>(b));
          }
      }
      ++i;
      continue;
    }
    // Texts here are valid UTF-8 (the reader refuses others).
    const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    // A character cut off by the end of the text is copied raw, which keeps the loop below from
    // reading past the end. The closing quote is still added.
    if (i + len > text.size()) {
      out.append(text.substr(i));
      break;
    }
    char32_t c = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (shown_as_escape(c)) {
      append_unicode_escape(out, c);
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  out.push_back('"');
}

}  // namespace vantorel::base::json
