/*
 * Turns numbers and text into the byte forms the exchange formats need. The append functions add
 * to the caller's string, and their by-value partners wrap them with a fresh one. The PDF and DXF
 * text functions and append_xml_text read through next_code_point, which takes any bytes and moves
 * on by at least one, so their loops end on broken UTF-8 too; escape_xml works byte by byte
 * instead. Nothing is kept between calls.
 */
#include "core/exchange/drawing/export_text.hpp"

#include <charconv>
#include <cmath>

#include "base/utf8.hpp"
#include "core/drawing/layout/text_metrics.hpp"

namespace vantorel::core::exchange {

// A value that is not finite still appends its word, so a caller that gets false has to discard
// the text if the word must not reach the file.
bool append_export_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += std::isnan(value) ? "NaN" : value < 0 ? "-inf" : "inf";
    return false;
  }
  // Sign, 309 whole digits, the point and four decimals.
  char buffer[320];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4).ptr;
  // Four decimals always bring a point, so trimming zeros stops at it.
  while (end[-1] == '0') --end;
  // 100 starts as 100.0000 and is trimmed to "100." and then "100"; its own zeros stay because the
  // point stopped the loop.
  if (end[-1] == '.') --end;
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  // The sign can only be judged after rounding: -0.00001 becomes -0.0000, is trimmed to -0 and
  // ends as 0.
  out += text == "-0" || text.empty() ? std::string_view("0") : text;
  return true;
}

std::string format_export_number(double value) {
  std::string out;
  append_export_number(out, value);
  return out;
}

std::string format_int(std::int32_t value) { return std::to_string(value); }

// `at` must be below s.size(), since the first byte is read without a test. C3 98 gives (3 << 6) |
// 0x18 = 0xD8. A rejected sequence uses up one byte, and the bytes after it are read anew.
char32_t next_code_point(std::string_view s, std::size_t& at) {
  const auto b0 = static_cast<unsigned char>(s[at]);
  // Tests the bound before it reads, so a sequence cut off by the end of the text fails here.
  const auto cont = [&](std::size_t k) {
    return at + k < s.size() && (static_cast<unsigned char>(s[at + k]) & 0xC0) == 0x80;
  };
  const auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[at + k]) & 0x3F); };
  char32_t c = b0;
  std::size_t len = 1;
  // C0 and C1 could only spell ASCII in two bytes, so the lead bytes start at C2.
  if (b0 >= 0xC2 && b0 < 0xE0 && cont(1)) {
    c = (static_cast<char32_t>(b0 & 0x1F) << 6) | byte(1);
    len = 2;
  } else if (b0 >= 0xE0 && b0 < 0xF0 && cont(1) && cont(2)) {
    c = (static_cast<char32_t>(b0 & 0x0F) << 12) | (byte(1) << 6) | byte(2);
    // Overlong forms and surrogates fall back to one byte: ED A0 80 decodes to U+D800 and
    // therefore reads as U+00ED.
    len = c >= 0x800 && (c < 0xD800 || c > 0xDFFF) ? 3 : 1;
  } else if (b0 >= 0xF0 && b0 < 0xF5 && cont(1) && cont(2) && cont(3)) {
    c = (static_cast<char32_t>(b0 & 0x07) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3);
    len = c >= 0x10000 && c <= 0x10FFFF ? 4 : 1;
  }
  // A rejected sequence has left its decoded value in c, which must go back to the single byte.
  if (len == 1) c = b0;
  at += len;
  return c;
}

void append_pdf_string_literal(std::string& out, std::string_view text) {
  out.push_back('(');
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = next_code_point(text, at);
    // Stays in place for a character that is neither printable ASCII nor in the glyph table.
    std::uint8_t b = '?';
    if (c >= 32 && c <= 126) {
      b = static_cast<std::uint8_t>(c);
    } else if (const auto glyph = drawing::latin1_glyph_metrics(c)) {
      b = glyph->code;
    }
    if (b == '(' || b == ')' || b == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(b));
    } else if (b < 32 || b > 126) {
      // All three digits are needed, or a digit that follows in the text would be read as part of
      // the escape. 0xD8 gives 3, 3, 0.
      out.push_back('\\');
      out.push_back(static_cast<char>('0' + (b >> 6)));
      out.push_back(static_cast<char>('0' + ((b >> 3) & 7)));
      out.push_back(static_cast<char>('0' + (b & 7)));
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  out.push_back(')');
}

std::string pdf_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_pdf_string_literal(out, text);
  return out;
}

// Goes over the input once, so the ampersands of inserted entities are not escaped again. Control
// characters and broken UTF-8 pass through unchanged, unlike in append_xml_text.
std::string escape_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

void append_xml_text(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = next_code_point(text, at);
    switch (c) {
      // Inside this switch, continue goes on with the next character and skips the check below.
      case U'&': out += "&amp;"; continue;
      case U'<': out += "&lt;"; continue;
      case U'>': out += "&gt;"; continue;
      case U'"': out += "&quot;"; continue;
      default: break;
    }
    // Surrogates need no test, because next_code_point never returns one.
    const bool allowed = (c >= 0x20 || c == U'\t' || c == U'\n' || c == U'\r') && c != 0xFFFE && c != 0xFFFF;
    if (!allowed) {
      out.push_back('?');
    } else {
      base::append_utf8(out, c);
    }
  }
}

// The value is copied as it is. A line feed inside it would shift all the lines after it, so free
// text has to go through append_dxf_text first.
void write_dxf_group(std::string& out, std::int32_t code, std::string_view value) {
  const std::string c = std::to_string(code);
  if (c.size() < 3) out.append(3 - c.size(), ' ');
  out += c;
  out.push_back('\n');
  out += value;
  out.push_back('\n');
}

// A line feed comes out as a question mark, which keeps the value on one line.
void append_dxf_text(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = next_code_point(text, at);
    if (c >= 0x20 && c <= 0x7E) {
      out.push_back(static_cast<char>(c));
    } else if (c == U'°') {
      out += "%%d";
    } else if (c == U'±') {
      out += "%%p";
    } else if (c == U'Ø' || c == U'ø') {
      out += "%%c";
    } else {
      out.push_back('?');
    }
  }
}

std::string encode_dxf_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_dxf_text(out, text);
  return out;
}

}  // namespace vantorel::core::exchange
