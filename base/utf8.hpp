#pragma once
// UTF-8 validity as Unicode defines it: no overlong forms, no surrogates
// (U+D800..U+DFFF), nothing above U+10FFFF, no truncated sequences.
#include <string>
#include <string_view>

namespace vantorel::base {

bool is_valid_utf8(std::string_view text) noexcept;

// The text with every maximal ill-formed subsequence replaced by one U+FFFD
// (a truncated sequence is one replacement, a stray byte another).
std::string lossy_utf8(std::string_view bytes);

// How much of an input a refusal quotes: enough to find the place, never the
// whole of a long input (a 10 MB text echoed back could not be sent).
inline constexpr std::size_t kQuotedHeadBytes = 120;
// `text` when it has at most kQuotedHeadBytes; else its first bytes, cut
// before a character that would be split, and "…".
std::string quoted_head(std::string_view text);

// Appends the UTF-8 form of a scalar value (the caller keeps it below
// U+110000 and outside the surrogates).
inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace vantorel::base
