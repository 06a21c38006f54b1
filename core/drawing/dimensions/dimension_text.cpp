/*
 * Builds a dimension's text as separate parts and turns those parts into a plain line, a width or
 * sheet items. Composing goes in a fixed order: the measured value with its symbol, then the
 * user's text, then the tolerance, which may wrap or replace what the earlier steps left.
 * Measuring and drawing both walk the parts from lead to trail, and drawing uses the measured
 * width to align the text.
 */
#include "core/drawing/dimensions/dimension_text.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/drawing/dimensions/dimension_number.hpp"
#include "core/drawing/dimensions/iso286.hpp"
#include "core/drawing/layout/text_metrics.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::drawing {

namespace {

// In a user's text this mark stands for the generated value.
constexpr std::string_view kValueMark = "<>";
// Gap between the value and a stacked pair, and the padding of a basic
// dimension's frame on each side, mm.
constexpr double kStackGap = 0.8;
constexpr double kStackGapWithoutMain = 0.3;
constexpr double kBoxPadding = 0.8;

std::string_view leading_symbol(DrawingDimensionKind kind) {
  if (kind == DrawingDimensionKind::kRadius) return "R";
  if (kind == DrawingDimensionKind::kDiameter) return "\xC3\x98";  // Ø
  return "";
}

// The search goes on after each match and never looks at inserted text, so a replacement that
// contains the mark cannot loop. The text searched for must not be empty, or the position would
// not advance.
std::string replace_all(std::string_view text, std::string_view what, std::string_view with) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t found = text.find(what, at);
    if (found == std::string_view::npos) break;
    out.append(text.substr(at, found - at));
    out.append(with);
    at = found + what.size();
  }
  out.append(text.substr(at));
  return out;
}

// With main "Ø10", the text "2x <> THRU <>" gives lead "2x ", main "Ø10" and trail " THRU Ø10".
// The first mark keeps the value in main, where tolerances and the frame expect it; later marks
// become plain text in the trail.
void apply_user_text(DimensionText& t, const std::string& user) {
  const std::size_t mark = user.find(kValueMark);
  if (mark != std::string::npos) {
    t.lead = user.substr(0, mark);
    t.trail = replace_all(std::string_view(user).substr(mark + kValueMark.size()), kValueMark, t.main);
  } else if (!core::part::trim_white_space(user).empty()) {
    t.main = user;
  }
}

// "H7/g6" gives "H7" and "g6", and an empty string gives one empty piece. The pieces point into
// the caller's string, which must outlive them.
std::vector<std::string_view> split_classes(std::string_view fit) {
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  while (true) {
    const std::size_t slash = fit.find('/', at);
    pieces.push_back(fit.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at));
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  return pieces;
}

// The bool is always true on success; callers only need to look for the error.
base::Result<bool, std::string> apply_tolerance(DimensionText& t, const Dimension& d, const Tolerance& tol,
                                                double v, std::uint8_t value_decimals) {
  const std::uint8_t td = tol.decimals.value_or(kDefaultToleranceDecimals);
  switch (tol.type) {
    case ToleranceKind::kSymmetric:
      t.tol = " \xC2\xB1" + format_dimension_value(tol.value.value_or(0.0), td);  // ±
      break;
    case ToleranceKind::kDeviation:
      t.stacked = StackedText{format_deviation(tol.upper.value_or(0.0), td),
                              format_deviation(tol.lower.value_or(0.0), td)};
      break;
    case ToleranceKind::kLimits: {
      // Both limits use the finer of the two settings, so a value with 2 decimals and a tolerance
      // with 3 are written with 3.
      const std::uint8_t m = std::max(value_decimals, td);
      // The symbol moves to the lead because clearing main removes it. A diameter of 10 with +0.1
      // and -0.05 then reads "Ø10.1/9.95" on one line.
      t.lead += leading_symbol(d.kind);
      t.main.clear();
      t.stacked = StackedText{format_dimension_value(v + tol.upper.value_or(0.0), m),
                              format_dimension_value(v + tol.lower.value_or(0.0), m)};
      break;
    }
    case ToleranceKind::kFit: {
      const std::string fit = tol.fit.value_or("");
      std::optional<FitLimits> single;
      // Every class is looked up, so one bad half fails the whole fit. After the loop the limits
      // are those of the last piece, which is why they are used only when there is no slash.
      for (std::string_view piece : split_classes(fit)) {
        auto limits = iso286_limits(piece, std::fabs(v));
        if (!limits) return base::Err(limits.error());
        single = limits.value();
      }
      t.tol = " " + fit;
      if (fit.find('/') == std::string::npos && single) {
        if (tol.show == FitDisplay::kDeviations) {
          t.tol += " (" + format_deviation(single->upper, td) + "/" + format_deviation(single->lower, td) + ")";
        } else if (tol.show == FitDisplay::kLimits) {
          // Limits of a fit show at least 3 decimals: H7 on 10 reads "H7 (10.015/10)". The
          // template argument is spelled out because the two operands differ in type.
          const std::uint8_t e = std::max<std::uint8_t>(td, 3);
          t.tol += " (" + format_dimension_value(v + single->upper, e) + "/" +
                   format_dimension_value(v + single->lower, e) + ")";
        }
      }
      break;
    }
    case ToleranceKind::kBasic:
      t.boxed = true;
      break;
    case ToleranceKind::kReference:
      // The parentheses go outside the user's words: "2x <> THRU" around 10 becomes "(2x 10
      // THRU)".
      t.lead = "(" + t.lead;
      t.trail += ")";
      break;
  }
  return true;
}

}  // namespace

base::Result<DimensionText, std::string> compose_dimension_text(const Dimension& dimension, double value) {
  const std::uint8_t decimals = dimension.decimals.value_or(kDefaultValueDecimals);
  DimensionText t;
  // The symbol is part of main, so each mark in the user's text brings it along.
  t.main = std::string(leading_symbol(dimension.kind)) + format_dimension_value(value, decimals);
  if (dimension.kind == DrawingDimensionKind::kAngle) t.main += "\xC2\xB0";  // °
  if (dimension.text) apply_user_text(t, *dimension.text);
  if (dimension.tolerance) {
    auto applied = apply_tolerance(t, dimension, *dimension.tolerance, value, decimals);
    if (!applied) return base::Err(applied.error());
  }
  return t;
}

// Must agree with the cases in apply_user_text: true exactly when that function keeps the
// generated value in main.
bool user_text_shows_generated(const std::optional<std::string>& user) {
  return !user || user->find(kValueMark) != std::string::npos || core::part::trim_white_space(*user).empty();
}

std::vector<std::string> round_notes(const std::vector<double>& radii) {
  std::vector<std::string> notes;
  for (const double r : radii) notes.push_back("R" + format_dimension_value(r, kDefaultValueDecimals));
  return notes;
}

std::string dimension_text_line(const DimensionText& t) {
  std::string line = t.lead;
  line += t.boxed ? "[" + t.main + "]" : t.main;
  line += t.tol;
  if (t.stacked) {
    // Limits leave main empty, and then no space separates the pair from the lead.
    if (!t.main.empty()) line += " ";
    line += t.stacked->upper + "/" + t.stacked->lower;
  }
  line += t.trail;
  return line;
}

namespace {

// Both lines start at the same point, so the wider one sets the width.
double stacked_width(const StackedText& s) {
  return std::max(text_width(s.upper, kStackedTextHeight), text_width(s.lower, kStackedTextHeight));
}

}  // namespace

double measure_dimension_text(const DimensionText& t) {
  double w = text_width(t.lead + t.main, kDimensionTextHeight) + text_width(t.tol, kDimensionTextHeight);
  if (t.stacked) w += stacked_width(*t.stacked) + kStackGap;
  w += text_width(t.trail, kDimensionTextHeight);
  if (t.boxed) w += 2 * kBoxPadding;
  return w;
}

void draw_dimension_text(SheetBuilder& builder, PlanePoint anchor, TextAlignment alignment, double rotation,
                         const DimensionText& t) {
  const double r = rotation * std::numbers::pi / 180.0;
  // e runs along the baseline and n points up from it. At 90 degrees e is (0, 1) and n is (-1, 0),
  // so the text reads upwards with its top to the left.
  const PlanePoint e{std::cos(r), std::sin(r)};
  const PlanePoint n{-std::sin(r), std::cos(r)};
  const auto at = [&](double g, double h) { return anchor + g * e + h * n; };
  const auto text = [&](double g, double h, std::string s, double height) {
    if (s.empty()) return;
    add_sheet_item(builder, SheetText{std::move(s), at(g, h), height, rotation, false, TextAnchor::kStart},
                   SheetLayer::kText);
  };

  const double width = measure_dimension_text(t);
  // g is the running offset along the baseline. For a width of 20 it starts at 0, -10 or -20,
  // which puts the anchor at the start, middle or end.
  double g = alignment == TextAlignment::kStart ? 0.0 : alignment == TextAlignment::kMiddle ? -width / 2 : -width;
  if (t.boxed) {
    const double w = text_width(t.lead + t.main, kDimensionTextHeight);
    const double right = g + w + 2 * kBoxPadding;
    // The frame reaches 1 mm below the baseline and 1 mm above the 3.5 mm capitals, and closes
    // before the tolerance.
    add_sheet_item(builder, SheetPolyline{{at(g, -1.0), at(right, -1.0), at(right, 4.5), at(g, 4.5)}, true},
                   SheetLayer::kDim);
    text(g + kBoxPadding, 0.0, t.lead + t.main, kDimensionTextHeight);
    g += kBoxPadding + w + kBoxPadding;
    text(g, 0.0, t.tol, kDimensionTextHeight);
    g += text_width(t.tol, kDimensionTextHeight);
  } else {
    // Without a frame these three parts form a single text item.
    const std::string run = t.lead + t.main + t.tol;
    text(g, 0.0, run, kDimensionTextHeight);
    g += text_width(run, kDimensionTextHeight);
  }
  if (t.stacked) {
    g += t.main.empty() ? kStackGapWithoutMain : kStackGap;
    // At a height of 2.5 the upper line spans 1.9 to 4.4 and the lower one -0.7 to 1.8, so they
    // stay 0.1 mm apart.
    text(g, 1.9, t.stacked->upper, kStackedTextHeight);
    text(g, -0.7, t.stacked->lower, kStackedTextHeight);
    g += stacked_width(*t.stacked);
  }
  text(g, 0.0, t.trail, kDimensionTextHeight);
}

}  // namespace vantorel::core::drawing
