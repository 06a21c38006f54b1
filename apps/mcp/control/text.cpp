/*
 * Decodes UTF-8 one scalar at a time, trims white space on top of that decoder, and words system
 * errors.
 */
#include "apps/mcp/control/text.hpp"

#include <cstring>

namespace vantorel::apps::mcp::control {
char32_t decode_utf8_at(std::string_view text, std::size_t i, std::size_t& length) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  // Stays 1 until the whole sequence has been read, so a failed decode moves the caller on by one
  // byte and its loop can't stall.
  length = 1;
  if (b0 < 0x80) return b0;
  std::size_t n = 0;
  char32_t c = 0;
  if ((b0 & 0xE0) == 0xC0) { n = 2; c = b0 & 0x1F; }
  else if ((b0 & 0xF0) == 0xE0) { n = 3; c = b0 & 0x0F; }
  else if ((b0 & 0xF8) == 0xF0) { n = 4; c = b0 & 0x07; }
  else return 0xFFFD;
  if (i + n > text.size()) return 0xFFFD;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    // Each continuation byte adds six bits: E2 80 83 gives 0x2, then 0x80, then 0x2003, which
    // is_unicode_space() accepts.
    c = (c << 6) | (b & 0x3F);
  }
  length = n;
  return c;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t len = 0;
    if (!is_unicode_space(decode_utf8_at(text, begin, len))) break;
    begin += len;
  }
  // Scans forward and remembers the end of the last non-space, so inner spaces survive: two
  // blanks, "a b" and two blanks give begin 2 and end 5. Text of nothing but spaces gives an empty
  // view.
  std::size_t end = begin;
  std::size_t i = begin;
  while (i < text.size()) {
    std::size_t len = 0;
    const bool space = is_unicode_space(decode_utf8_at(text, i, len));
    i += len;
    if (!space) end = i;
  }
  return text.substr(begin, end - begin);
}

std::string os_error_text(int error_number) {
  char buffer[256];
  // The GNU form: returns the message, in `buffer` or a static table.
  const char* message = ::strerror_r(error_number, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace vantorel::apps::mcp::control
