#pragma once
// The text of one dimension: value with its kind symbol, the user's text
// around or instead of it, and the tolerance, composed once and then written
// on one line, measured or drawn along a rotated baseline.
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/drawing/layout/sheet_items.hpp"
#include "core/drawing/records/dimension.hpp"

namespace vantorel::core::drawing {

// Cap heights of dimension texts and of their stacked deviations, mm.
inline constexpr double kDimensionTextHeight = 3.5;
inline constexpr double kStackedTextHeight = 2.5;
// Decimals of a value and of tolerance numbers when the record gives none.
inline constexpr std::uint8_t kDefaultValueDecimals = 2;
inline constexpr std::uint8_t kDefaultToleranceDecimals = 3;

struct StackedText {
  std::string upper;
  std::string lower;
  friend bool operator==(const StackedText&, const StackedText&) = default;
};

// Drawn in this order along the baseline: lead, main, tol, stacked, trail.
struct DimensionText {
  std::string lead;
  std::string main;
  std::string tol;
  std::string trail;
  std::optional<StackedText> stacked;
  bool boxed = false;  // basic dimension: lead and main framed
  friend bool operator==(const DimensionText&, const DimensionText&) = default;
};

// Where a drawn dimension's text stands, for the annotations that keep
// clear of it or attach to it: its middle (an angular text's anchor) and
// its rotation in degrees.
struct DimensionTextAnchor {
  PlanePoint middle;
  double rotation = 0.0;
  friend bool operator==(const DimensionTextAnchor&, const DimensionTextAnchor&) = default;
};

enum class TextAlignment : std::uint8_t { kStart, kMiddle, kEnd };

// The text of `dimension` measuring `value` (mm, degrees for an angle);
// fails only for a fit whose class cannot be evaluated, with the fit
// lookup's sentence.
base::Result<DimensionText, std::string> compose_dimension_text(const Dimension& dimension, double value);

std::string dimension_text_line(const DimensionText& text);

// Whether a label with this user text still shows what was generated for
// it: no text, a blank one, or one that embeds it at "<>".
bool user_text_shows_generated(const std::optional<std::string>& user);

// One note per round on a hole's mouths, as a round's radius reads: "R1",
// "R0.5".
std::vector<std::string> round_notes(const std::vector<double>& radii);

// Drawn width, sheet mm.
double measure_dimension_text(const DimensionText& text);

// Adds the text items (and the frame of a basic dimension) with `anchor` on
// the baseline at the start, middle or end, rotated by `rotation` degrees.
void draw_dimension_text(SheetBuilder& builder, PlanePoint anchor, TextAlignment alignment, double rotation,
                         const DimensionText& text);

}  // namespace vantorel::core::drawing
