#include "core/exchange/drawing/export_text.hpp"

#include <array>
#include <utility>

#include "base/number_text.hpp"

namespace vantorel::core::exchange {

std::string format_export_number(double value) {
  std::string t = base::fixed_number(value, 4);
  if (t.find('.') != std::string::npos) {
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
  }
  if (t == "-0" || t.empty()) return "0";
  return t;
}

std::string format_int(std::int32_t value) { return std::to_string(value); }

char32_t next_code_point(std::string_view s, std::size_t& at) {
  const auto b0 = static_cast<unsigned char>(s[at]);
  const auto cont = [&](std::size_t k) {
    return at + k < s.size() && (static_cast<unsigned char>(s[at + k]) & 0xC0) == 0x80;
  };
  const auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[at + k]) & 0x3F); };
  char32_t c = b0;
  std::size_t len = 1;
  if (b0 >= 0xC2 && b0 < 0xE0 && cont(1)) {
    c = (static_cast<char32_t>(b0 & 0x1F) << 6) | byte(1);
    len = 2;
  } else if (b0 >= 0xE0 && b0 < 0xF0 && cont(1) && cont(2)) {
    c = (static_cast<char32_t>(b0 & 0x0F) << 12) | (byte(1) << 6) | byte(2);
    len = c >= 0x800 && (c < 0xD800 || c > 0xDFFF) ? 3 : 1;
  } else if (b0 >= 0xF0 && b0 < 0xF5 && cont(1) && cont(2) && cont(3)) {
    c = (static_cast<char32_t>(b0 & 0x07) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3);
    len = c >= 0x10000 && c <= 0x10FFFF ? 4 : 1;
  }
  if (len == 1) c = b0;
  at += len;
  return c;
}

std::uint8_t winansi_code(char32_t c) {
  // The non-ASCII characters of drawing texts and their WinAnsi bytes (the
  // same set the sheet layout measures).
  static constexpr std::array<std::pair<char32_t, std::uint8_t>, 20> kCodes{{
      {U'°', 176}, {U'±', 177}, {U'²', 178}, {U'³', 179}, {U'µ', 181}, {U'·', 183}, {U'Ä', 196},
      {U'Ö', 214}, {U'×', 215}, {U'Ø', 216}, {U'Ü', 220}, {U'ß', 223}, {U'ä', 228}, {U'é', 233},
      {U'ö', 246}, {U'ø', 248}, {U'ü', 252}, {U'\u2013', 150}, {U'\u2014', 151}, {U'\u2022', 149}}};
  for (const auto& [ch, code] : kCodes) {
    if (ch == c) return code;
  }
  return 0;
}

std::string pdf_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('(');
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = next_code_point(text, at);
    std::uint8_t b = '?';
    if (c >= 32 && c <= 126) {
      b = static_cast<std::uint8_t>(c);
    } else if (const std::uint8_t code = winansi_code(c); code != 0) {
      b = code;
    }
    if (b == '(' || b == ')' || b == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(b));
    } else if (b < 32 || b > 126) {
      out.push_back('\\');
      out.push_back(static_cast<char>('0' + (b >> 6)));
      out.push_back(static_cast<char>('0' + ((b >> 3) & 7)));
      out.push_back(static_cast<char>('0' + (b & 7)));
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  out.push_back(')');
  return out;
}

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

void write_dxf_group(std::string& out, std::int32_t code, std::string_view value) {
  const std::string c = std::to_string(code);
  if (c.size() < 3) out.append(3 - c.size(), ' ');
  out += c;
  out.push_back('\n');
  out += value;
  out.push_back('\n');
}

std::string encode_dxf_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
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
  return out;
}

}  // namespace vantorel::core::exchange
