/*
 * Estimates how wide a text will be by adding up fixed glyph advances and scaling the sum to
 * millimetres. text_width decodes the UTF-8 text one code point at a time, looks up printable
 * ASCII in one of two tables by index and other characters in a short symbol list, and uses a
 * fixed advance for the rest. Malformed input never fails; it only adds fallback advances.
 */
#include "core/drawing/layout/text_metrics.hpp"

#include <cstddef>

namespace vantorel::core::drawing {

// Position decides the character: 'A' is 65, so entry 33 holds its 667. A surplus entry would not
// compile, but a missing one would shift the rest and leave a zero at the end.
const std::array<std::uint16_t, 95> regular_widths = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,   // space .. slash
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556,                                 // 0 .. 9
    278, 278, 584, 584, 584, 556, 1015,                                               // : .. @
    667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833,                  // A .. M
    722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611,                  // N .. Z
    278, 278, 278, 469, 556, 333,                                                     // [ .. `
    556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833,                  // a .. m
    556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500,                  // n .. z
    334, 260, 334, 584,                                                               // { .. ~
};

const std::array<std::uint16_t, 95> bold_widths = {
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,   // space .. slash
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556,                                 // 0 .. 9
    333, 333, 584, 584, 584, 611, 975,                                                // : .. @
    722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833,                  // A .. M
    722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611,                  // N .. Z
    333, 278, 333, 584, 556, 333,                                                     // [ .. `
    556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889,                  // a .. m
    611, 611, 611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500,                  // n .. z
    389, 280, 389, 584,                                                               // { .. ~
};

namespace {

struct SymbolRow {
  char32_t code_point;
  GlyphMetrics metrics;
};

// Each row gives the code point, then export code, regular and bold advance. Code and code point
// agree up to U+00FC but not for the dashes and the bullet: U+2013 has code 0x96.
constexpr SymbolRow kSymbols[] = {
    {0x00B0, {0xB0, 400, 400}},  {0x00B1, {0xB1, 584, 584}},   {0x00B2, {0xB2, 333, 333}},
    {0x00B3, {0xB3, 333, 333}},  {0x00B5, {0xB5, 556, 611}},   {0x00B7, {0xB7, 278, 278}},
    {0x00C4, {0xC4, 667, 722}},  {0x00D6, {0xD6, 778, 778}},   {0x00D7, {0xD7, 584, 584}},
    {0x00D8, {0xD8, 778, 778}},  {0x00DC, {0xDC, 722, 722}},   {0x00DF, {0xDF, 611, 611}},
    {0x00E4, {0xE4, 556, 556}},  {0x00E9, {0xE9, 556, 556}},   {0x00F6, {0xF6, 556, 611}},
    {0x00F8, {0xF8, 611, 611}},  {0x00FC, {0xFC, 556, 611}},   {0x2013, {0x96, 556, 556}},
    {0x2014, {0x97, 1000, 1000}}, {0x2022, {0x95, 350, 350}},
};

// A code point for the byte sequence at `at`, advancing `at`; a byte that
// starts no well-formed sequence yields U+FFFD and advances by one.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  // Where char is signed, a byte such as 0xC3 would be negative and pass for ASCII without this
  // cast.
  const auto b0 = static_cast<unsigned char>(text[at]);
  if (b0 < 0x80) {
    ++at;
    return b0;
  }
  // The lead byte gives the sequence length. Continuation bytes, 0xC0, 0xC1 and anything from 0xF8
  // up give 0, as none of them can start a sequence.
  const std::size_t n = b0 >= 0xF8 ? 0 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (n == 0 || at + n > text.size()) {
    ++at;
    return 0xFFFD;
  }
  // The mask keeps the payload bits of the lead byte, 0x1F for n = 2. For C2 B5 that leaves 2, and
  // (2 << 6) | 0x35 is 0xB5.
  char32_t c = b0 & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[at + i]);
    if ((b & 0xC0) != 0x80) {
      // Skips the lead byte only, so the byte that broke the sequence is decoded afresh: C3
      // followed by 'A' gives U+FFFD and then 'A'.
      ++at;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  at += n;
  return c;
}

}  // namespace

std::optional<GlyphMetrics> latin1_glyph_metrics(char32_t code_point) {
  for (const SymbolRow& row : kSymbols) {
    if (row.code_point == code_point) return row.metrics;
  }
  return std::nullopt;
}

double text_width(std::string_view text, double height, bool bold) {
  const auto& table = bold ? bold_widths : regular_widths;
  std::uint64_t sum = 0;
  // The loop has no step of its own; next_code_point moves `at` on by at least one byte each time,
  // which is what ends it.
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = next_code_point(text, at);
    if (c >= 32 && c <= 126) {
      sum += table[c - 32];
    } else if (auto row = latin1_glyph_metrics(c)) {
      sum += bold ? row->bold_width : row->width;
    } else {
      // Control characters, 127 and the U+FFFD of malformed bytes land here too.
      sum += kFallbackAdvance;
    }
  }
  // The sum stays an integer until here, so rounding enters only once. "A" at height 3.5 gives
  // 0.667 * 3.5 / 0.718, about 3.251 mm.
  return static_cast<double>(sum) / 1000.0 * (height / kCapHeightPerEm);
}

}  // namespace vantorel::core::drawing
