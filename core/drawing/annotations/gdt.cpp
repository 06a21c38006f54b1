/*
 * Measures and draws feature control frames and datum symbols and ties them to an edge or a
 * dimension text. Annotation texts are first parsed into letters and modifiers; cell widths follow
 * from those, and the drawing walks through the cells with the same width functions. That shared
 * measuring keeps separators, texts and outline in step, so a cell's width and its drawing have to
 * change together. The layout functions at the end choose the place, either a given one or one
 * found clear of the occupied boxes, and then call the drawing functions.
 */
#include "core/drawing/annotations/gdt.hpp"

#include <algorithm>
#include <cmath>

#include "core/drawing/dimensions/dimension_number.hpp"
#include "core/drawing/layout/text_metrics.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::drawing {

namespace {

constexpr double kTextHeight = 3.5;
// Total for both sides of a text, not for each side.
constexpr double kCellPadding = 3.0;
constexpr double kMinToleranceCell = 10.0;
constexpr double kMinDatumCell = 7.0;
constexpr double kModifierRadius = 2.17;
// Cells reserve kModifierRoom for this gap and the circle after it, which together take 0.8 + 2 *
// 2.17 = 5.14 mm.
constexpr double kModifierGap = 0.8;
constexpr double kBaselineRaise = 1.75;  // text baseline above a cell's bottom

std::string_view modifier_letter(MaterialCondition m) { return m == MaterialCondition::kMaximum ? "M" : "L"; }

void line(std::vector<DrawnShape>& g, PlanePoint a, PlanePoint b, SheetLayer layer) {
  append_shape(g, SheetLine{a, b}, layer);
}

void circle(std::vector<DrawnShape>& g, PlanePoint c, double r, SheetLayer layer) {
  append_shape(g, SheetCircle{c, r}, layer);
}

// A datum reference as drawn: its parsed letters and modifier, or the whole
// text without modifier when it does not parse.
DatumRef drawn_datum(std::string_view reference) {
  // Measuring and drawing both come through here, so a reference that doesn't parse still gets a
  // cell wide enough for its full text.
  if (auto parsed = parse_datum_refs(reference)) return parsed.value();
  return DatumRef{std::string(reference), std::nullopt};
}

}  // namespace

// Splits a reference into letters and an optional modifier in parentheses, ignoring white space
// around each part: " A-B (M) " gives A-B with kMaximum. An unknown or empty modifier fails before
// the letters are looked at.
base::Result<DatumRef, std::string> parse_datum_refs(std::string_view reference) {
  const std::string_view trimmed = core::part::trim_white_space(reference);
  DatumRef out;
  std::string_view letters = trimmed;
  const std::size_t paren = trimmed.find('(');
  if (paren != std::string_view::npos) {
    // The rest after the parenthesis may be empty, but the start index never passes the end, so
    // substr can't throw.
    std::string_view inner = trimmed.substr(paren + 1);
    while (!inner.empty() && inner.back() == ')') inner.remove_suffix(1);
    inner = core::part::trim_white_space(inner);
    if (inner == "M") {
      out.modifier = MaterialCondition::kMaximum;
    } else if (inner == "L") {
      out.modifier = MaterialCondition::kLeast;
    } else {
      return base::Err("unknown datum modifier '" + std::string(inner) + "' (M or L)");
    }
    letters = core::part::trim_white_space(trimmed.substr(0, paren));
  }
  // One to three characters from A to Z and the hyphen, just enough for a pair such as A-B; lower
  // case is refused.
  const bool letters_ok = !letters.empty() && letters.size() <= 3 &&
                          std::all_of(letters.begin(), letters.end(),
                                      [](char c) { return (c >= 'A' && c <= 'Z') || c == '-'; });
  if (!letters_ok) {
    // Quotes the reference as written, untrimmed, so it can be found again in the drawing.
    return base::Err("datum reference '" + std::string(reference) + "' must be letters like \"A\" or \"A-B\"");
  }
  out.letters = std::string(letters);
  return out;
}

std::string tolerance_cell_text(const Annotation& a) {
  // A missing tolerance is shown as zero rather than leaving the cell empty.
  std::string value = format_dimension_value(a.tolerance.value_or(0.0), 3);
  return a.diameter ? "\xC3\x98" + value : value;  // Ø
}

double tolerance_cell_width(const Annotation& a) {
  // The minimum applies to the sum of text, padding and modifier room, so a modifier widens the
  // cell only once that sum exceeds 10 mm.
  return std::max(kMinToleranceCell, text_width(tolerance_cell_text(a), kTextHeight) + kCellPadding +
                                         (a.modifier ? kModifierRoom : 0.0));
}

double datum_cell_width(std::string_view reference) {
  const DatumRef d = drawn_datum(reference);
  return std::max(kMinDatumCell,
                  text_width(d.letters, kTextHeight) + kCellPadding + (d.modifier ? kModifierRoom : 0.0));
}

// Must add up the same cells that draw_feature_control_frame steps through, or the last datum
// would miss the outline's right edge.
double feature_control_frame_width(const Annotation& a) {
  double w = kSymbolCellWidth + tolerance_cell_width(a);
  for (const std::string& d : a.datums) w += datum_cell_width(d);
  return w;
}

// The given point is the left end of the circle on the text baseline. Raising the centre by 1.75,
// half the text height, lines the circle up with the middle of the neighbouring text.
void draw_material_modifier(std::vector<DrawnShape>& g, PlanePoint at, MaterialCondition m) {
  const PlanePoint c{at.x + kModifierRadius, at.y + kBaselineRaise};
  circle(g, c, kModifierRadius, SheetLayer::kText);
  draw_text_item(g, {c.x, c.y - 1.12}, kModifierRadius, modifier_letter(m), TextAnchor::kMiddle, false);
}

// Draws the symbol around c from fixed millimetre offsets; nothing here scales with the frame, so
// the offsets have to fit the symbol cell as they are.
void draw_characteristic_symbol(std::vector<DrawnShape>& g, GdtCharacteristic ch, PlanePoint c) {
  const auto at = [c](double x, double y) { return PlanePoint{c.x + x, c.y + y}; };
  const auto stroke = [&](double x0, double y0, double x1, double y1) {
    line(g, at(x0, y0), at(x1, y1), SheetLayer::kText);
  };
  switch (ch) {
    case GdtCharacteristic::kStraightness:
      stroke(-2.17, 0, 2.17, 0);
      break;
    case GdtCharacteristic::kFlatness:
      append_shape(g, SheetPolyline{{at(-2.387, -1.085), at(1.085, -1.085), at(2.387, 1.085), at(-1.085, 1.085)}, true},
                   SheetLayer::kText);
      break;
    case GdtCharacteristic::kCircularity:
      circle(g, c, 1.8228, SheetLayer::kText);
      break;
    case GdtCharacteristic::kCylindricity:
      circle(g, c, 1.302, SheetLayer::kText);
      // Two parallel strokes at 60 degrees, each 1.302 from the centre. That equals the circle's
      // radius, so they touch it without cutting it; changing the radius means recomputing these
      // ends.
      stroke(-2.321065075727339, -1.416202638833455, 0.065934924272661, 2.718202638833455);
      stroke(-0.065934924272661, -2.718202638833455, 2.321065075727339, 1.416202638833455);
      break;
    case GdtCharacteristic::kProfileLine:
      // The upper half of a circle, with its ends at (-1.953, -1.085) and (1.953, -1.085); the
      // surface variant closes it with a stroke between the same two points.
      append_shape(g, SheetArc{at(0, -1.085), 1.953, 0, 180}, SheetLayer::kText);
      break;
    case GdtCharacteristic::kProfileSurface:
      append_shape(g, SheetArc{at(0, -1.085), 1.953, 0, 180}, SheetLayer::kText);
      stroke(-1.953, -1.085, 1.953, -1.085);
      break;
    case GdtCharacteristic::kPerpendicularity:
      stroke(-2.17, -1.953, 2.17, -1.953);
      stroke(0, -1.953, 0, 2.17);
      break;
    case GdtCharacteristic::kParallelism:
      stroke(-1.953, -1.953, -0.217, 2.17);
      stroke(0.217, -1.953, 1.953, 2.17);
      break;
    case GdtCharacteristic::kAngularity:
      stroke(-2.17, -1.736, 2.17, -1.736);
      stroke(-2.17, -1.736, 1.953, 1.519);
      break;
    case GdtCharacteristic::kPosition:
      circle(g, c, 1.302, SheetLayer::kText);
      stroke(-2.17, 0, 2.17, 0);
      stroke(0, -2.17, 0, 2.17);
      break;
    case GdtCharacteristic::kConcentricity:
      circle(g, c, 0.9548, SheetLayer::kText);
      circle(g, c, 1.953, SheetLayer::kText);
      break;
    case GdtCharacteristic::kSymmetry:
      stroke(-2.17, 0, 2.17, 0);
      stroke(-1.302, 1.302, 1.302, 1.302);
      stroke(-1.302, -1.302, 1.302, -1.302);
      break;
    case GdtCharacteristic::kRunout:
      stroke(-1.519, -1.953, 1.085, 1.519);
      // The shaft stops about 0.93 mm short of the tip, inside the 1.519 mm long head, so no line
      // end sticks out past the point. The direction (0.6, 0.8) is that of the shaft.
      draw_leader_arrow(g, at(1.6492, 2.2568), {0.6, 0.8}, 1.519, 1.085);
      break;
    case GdtCharacteristic::kTotalRunout:
      stroke(-2.387, -1.953, 1.519, -1.953);
      stroke(-2.387, -1.953, -0.434, 1.302);
      draw_leader_arrow(g, at(0.0434, 2.17), {0.5, 0.866}, 1.302, 0.9548);
      // The second arrow is the first one moved 2.17 to the right, shaft and tip alike.
      stroke(-0.217, -1.953, 1.736, 1.302);
      draw_leader_arrow(g, at(2.2134, 2.17), {0.5, 0.866}, 1.302, 0.9548);
      break;
  }
}

// The corner is the lower left one. Cells run to the right from it: symbol, tolerance, then one
// for each datum in the order listed.
void draw_feature_control_frame(std::vector<DrawnShape>& g, const Annotation& a, PlanePoint corner) {
  const double x = corner.x;
  const double y = corner.y;
  const double w = feature_control_frame_width(a);
  append_shape(g, SheetPolyline{{{x, y}, {x + w, y}, {x + w, y + kFrameHeight}, {x, y + kFrameHeight}}, true},
               SheetLayer::kDim);
  if (a.characteristic) draw_characteristic_symbol(g, *a.characteristic, {x + 3.5, y + 3.5});
  line(g, {x + kSymbolCellWidth, y}, {x + kSymbolCellWidth, y + kFrameHeight}, SheetLayer::kDim);

  const std::string tolerance = tolerance_cell_text(a);
  draw_text_item(g, {x + 8.5, y + kBaselineRaise}, kTextHeight, tolerance, TextAnchor::kStart, false);
  if (a.modifier) {
    // The modifier follows the measured end of the tolerance text, so the text has to be measured
    // at the height it is drawn with.
    draw_material_modifier(g, {x + 8.5 + text_width(tolerance, kTextHeight) + kModifierGap, y + kBaselineRaise},
                           *a.modifier);
  }

  // Left edge of the next datum cell; each pass draws the separator there and moves on by that
  // cell's width.
  double xc = x + kSymbolCellWidth + tolerance_cell_width(a);
  for (const std::string& reference : a.datums) {
    const DatumRef d = drawn_datum(reference);
    const double wd = datum_cell_width(reference);
    const double tw = text_width(d.letters, kTextHeight);
    line(g, {xc, y}, {xc, y + kFrameHeight}, SheetLayer::kDim);
    // Centres letters and modifier together in the cell. A letter 3 mm wide without modifier sits
    // in the 7 mm minimum cell, starting (7 - 3) / 2 = 2 mm in.
    const double tx = (wd - tw - (d.modifier ? kModifierRoom : 0.0)) / 2 + xc;
    draw_text_item(g, {tx, y + kBaselineRaise}, kTextHeight, d.letters, TextAnchor::kStart, false);
    if (d.modifier) draw_material_modifier(g, {tx + tw + kModifierGap, y + kBaselineRaise}, *d.modifier);
    xc += wd;
  }
}

void draw_frame_leader(std::vector<DrawnShape>& g, const OccupiedBox& frame, PlanePoint anchor) {
  const PlanePoint p = nearest_box_midpoint(frame, anchor);
  line(g, p, anchor, SheetLayer::kDim);
  // When the anchor coincides with the frame's side the leader has no direction to point an arrow
  // along, so the head is left out.
  if (std::hypot(anchor.x - p.x, anchor.y - p.y) > 1e-6) {
    draw_leader_arrow(g, anchor, anchor - p, kArrowLength, kArrowWidth);
  }
}

// The box is centred on the label point l, 7 mm high and as wide as its letters need. The triangle
// sits with its base on the edge at the anchor, and a line joins its apex to the box.
void draw_datum_symbol(std::vector<DrawnShape>& g, std::string_view letters, PlanePoint l, const Anchor& anchor) {
  const double w = std::max(kMinDatumCell, text_width(letters, kTextHeight) + kCellPadding);
  const OccupiedBox box{l.x - w / 2, l.y - 3.5, l.x + w / 2, l.y + 3.5};
  append_shape(g, SheetPolyline{{{box.min_x, box.min_y}, {box.max_x, box.min_y}, {box.max_x, box.max_y},
                              {box.min_x, box.max_y}},
                             true},
               SheetLayer::kDim);
  draw_text_item(g, {l.x, l.y - 1.75}, kTextHeight, letters, TextAnchor::kMiddle, false);

  const PlanePoint u = unit_or_x(anchor.direction);
  const PlanePoint a = anchor.point;
  // Picks the normal of the edge that points to the label's side. With u = (1, 0), the anchor at
  // the origin and the label at (0, 10), the test 0 > 10 fails and m is (0, 1), towards the label;
  // at (0, -10) it holds and m is (0, -1).
  const PlanePoint m = (l.x - a.x) * u.y > (l.y - a.y) * u.x ? PlanePoint{u.y, -u.x} : PlanePoint{-u.y, u.x};
  const PlanePoint apex = a + 2.9 * m;
  // The base runs 1.7 mm to either side of the anchor along the edge, and the apex stands 2.9 mm
  // off it.
  append_shape(g, SheetFill{{a + 1.7 * u, a - 1.7 * u, apex}}, SheetLayer::kDim);
  line(g, nearest_box_midpoint(box, apex), apex, SheetLayer::kDim);
}

void layout_datum_symbol(std::vector<DrawnShape>& g, const Annotation& a, const Anchor& anchor,
                         std::optional<PlanePoint> label, const ViewBox& view, OccupiedList& occupied) {
  // A given label is used as it is, with no look at the occupied boxes; the search for a free
  // place runs only without one.
  const PlanePoint l = label ? *label : place_annotation_label(view, anchor, 12, 4.5, 4.5, occupied);
  const std::string letters = a.text ? std::string(core::part::trim_white_space(*a.text)) : std::string("A");
  draw_datum_symbol(g, letters, l, anchor);
}

void layout_frame_on_edge(std::vector<DrawnShape>& g, const Annotation& a, const Anchor& anchor,
                          std::optional<PlanePoint> centre, const ViewBox& view, OccupiedList& occupied) {
  const double w = feature_control_frame_width(a);
  // The centre of the frame is placed, not its corner. The half sizes include 1 mm of margin: w /
  // 2 + 1 across and 3.5 + 1 = 4.5 in height.
  const PlanePoint p = centre ? *centre : place_annotation_label(view, anchor, 14, w / 2 + 1, 4.5, occupied);
  const PlanePoint corner{p.x - w / 2, p.y - 3.5};
  draw_feature_control_frame(g, a, corner);
  draw_frame_leader(g, {corner.x, corner.y, corner.x + w, corner.y + kFrameHeight}, anchor.point);
}

PlanePoint frame_corner_at_dimension(const Annotation& a, const DimensionTextAnchor& text, double width) {
  // Without a view the position is taken as sheet coordinates of the corner. With a view it is
  // passed over here, and the dimension text decides.
  if (a.position && !a.view) return {(*a.position)[0], (*a.position)[1]};
  // Under a roughly level text the frame is centred below: a middle at (100, 50) and a width of 40
  // give the corner (80, 41.5). For a steeper text, turned either way, it goes 2 mm to the right
  // of the middle, centred in height.
  if (std::fabs(text.rotation) < 45.0) return {text.middle.x - width / 2, text.middle.y - 8.5};
  return {text.middle.x + 2, text.middle.y - 3.5};
}

}  // namespace vantorel::core::drawing
