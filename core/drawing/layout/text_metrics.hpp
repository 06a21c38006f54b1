#pragma once
// Width estimates of drawing texts. The layout has no font engine: it sizes
// cells, boxes and runs from fixed advance widths (1/1000 em) of the two
// sans-serif faces that the exported sheets use, regular and bold, and turns
// a sum of advances into millimetres through the cap height (capitals are
// 0.718 em high).
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantorel::core::drawing {

// Capital height of the drawing faces as a fraction of their em.
inline constexpr double kCapHeightPerEm = 0.718;
// Advance of every character that neither table holds, in both styles.
inline constexpr std::uint16_t kFallbackAdvance = 556;

// Advances of the printable ASCII characters 32..126, by code point − 32.
extern const std::array<std::uint16_t, 95> regular_widths;
extern const std::array<std::uint16_t, 95> bold_widths;

// A symbol outside printable ASCII: its single-byte code in the export's
// text encoding (Windows code page 1252) and its two advances.
struct GlyphMetrics {
  std::uint8_t code = 0;
  std::uint16_t width = 0;
  std::uint16_t bold_width = 0;
  friend bool operator==(const GlyphMetrics&, const GlyphMetrics&) = default;
};

// The row of one of the twenty symbols the drawings use (°, ±, Ø, µ, …), or
// none for any other code point, printable ASCII included.
std::optional<GlyphMetrics> latin1_glyph_metrics(char32_t code_point);

// Estimated advance of the whole text drawn on one line at cap height
// `height` mm. Invalid UTF-8 bytes count as one unknown character each.
double text_width(std::string_view text, double height, bool bold = false);

}  // namespace vantorel::core::drawing
