// Dimension graphics in sheet mm. map(q) is the view's mapping; the view
// box is (x0, y0)–(x1, y1) with centre c. For a linear dimension A, B are
// the mapped measured points, d the measuring direction, n = (−d.y, d.x)
// its normal, P the placement point, F_A and F_B the feet of A and B on
// the dimension line through P, e the unit vector F_A → F_B and t the
// reading direction (e turned to read left to right or bottom to top).
#include "core/drawing/dimensions/dimension_graphics.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "base/total_order.hpp"
#include "core/drawing/layout/text_metrics.hpp"

namespace vantorel::core::drawing {

namespace {

constexpr double kFirstRowOffset = 10.0;
constexpr double kRowPitch = 7.0;
constexpr double kSideSlack = 1e-6;
constexpr double kExtensionGap = 1.0;      // between feature and extension line
constexpr double kExtensionOverrun = 2.0;  // beyond the dimension line
constexpr double kArrowsInsideFrom = 8.0;  // shorter lines get their arrows outside
constexpr double kOutsideLineRun = 6.0;
constexpr double kTextLift = 1.0;
// A text stands centred between the extension lines when it keeps this much
// from each of them: above the line it clears the arrowheads (0.5 mm to
// either side of the line) wherever they sit.
constexpr double kTextSideClearance = 1.0;
// An outside text starts this far beyond what ends the line there: the
// extension line (arrows inside) or the arrowhead's base (arrows outside).
constexpr double kOutsideTextClearance = 2.0;
constexpr double kHalfSqrt2 = 0.7071067811865476;
constexpr double kLabelClearance = 8.0;  // from the circle, and between labels
constexpr double kLabelBoxMargin = 3.0;
constexpr double kLabelStep = 2.0;
constexpr double kLabelSearchReach = 200.0;
constexpr int kMaxLabelSteps = 96;  // (reach − clearance) / step
constexpr double kLabelMaxPush = 40.0;
constexpr double kLabelFallbackPitch = 6.0;
constexpr double kShoulder = 2.0;
constexpr double kRadialNotePitch = 5.6;  // 1.6 × the 3.5 mm text height
constexpr double kDefaultArcRadius = 15.0;
constexpr double kMinArcRadius = 5.0;
constexpr double kDegree = 0.017453292519943295;

double dot(PlanePoint u, PlanePoint v) { return u.x * v.x + u.y * v.y; }
double length(PlanePoint v) { return std::hypot(v.x, v.y); }

PlanePoint centre_of(const ViewBox& b) { return {(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2}; }

void line(SheetBuilder& b, PlanePoint p, PlanePoint q) { add_sheet_item(b, SheetLine{p, q}, SheetLayer::kDim); }

// An arrowhead given by its tip and the centre of its base.
void arrow(SheetBuilder& b, PlanePoint tip, PlanePoint base) { draw_arrowhead(b, tip, tip - base); }

void extension_line(SheetBuilder& b, PlanePoint x, PlanePoint foot) {
  const double l = length(foot - x);
  if (!(l > kExtensionGap)) return;
  const PlanePoint u = (1.0 / l) * (foot - x);
  line(b, x + kExtensionGap * u, foot + kExtensionOverrun * u);
}

}  // namespace

StackSide stack_side(const ResolvedDimension& r, const ViewMapping& mapping, const std::optional<ViewBox>& box) {
  if (!box) return StackSide::kBelow;
  const PlanePoint m = (mapping.to_sheet(r.a) + mapping.to_sheet(r.b)) * 0.5;
  const PlanePoint c = centre_of(*box);
  if (r.dir == PlanePoint{1, 0}) return m.y > c.y + kSideSlack ? StackSide::kAbove : StackSide::kBelow;
  if (r.dir == PlanePoint{0, 1}) return m.x > c.x + kSideSlack ? StackSide::kRight : StackSide::kLeft;
  return StackSide::kAligned;
}

void StackingGroups::enter(const std::string& view_id, const std::string& dimension_id, const ResolvedDimension& r,
                           const ViewMapping& mapping, const std::optional<ViewBox>& box) {
  const StackSide side = stack_side(r, mapping, box);
  // The extent the dimension spans along its own direction, which sets its
  // row: a hole's place measured from a corner spans its one coordinate, not
  // the slant distance to the corner, and stands inside the overall size.
  const double l = std::fabs(dot(r.dir, mapping.to_sheet(r.b) - mapping.to_sheet(r.a)));
  groups_[{view_id, static_cast<std::uint8_t>(side)}].emplace_back(dimension_id, l);
  sides_[dimension_id] = side;
}

void StackingGroups::assign_stack_indices() {
  for (auto& [key, members] : groups_) {
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& x, const auto& y) { return base::total_order_less(x.second, y.second); });
    for (std::size_t k = 0; k < members.size(); ++k) indices_[members[k].first] = static_cast<std::uint32_t>(k);
  }
}

std::uint32_t StackingGroups::stack_index(const std::string& id) const {
  const auto it = indices_.find(id);
  return it == indices_.end() ? 0 : it->second;
}

StackSide StackingGroups::side(const std::string& id) const {
  const auto it = sides_.find(id);
  return it == sides_.end() ? StackSide::kBelow : it->second;
}

DimensionTextAnchor draw_linear_dimension(SheetBuilder& b, const ViewMapping& mapping, const ViewBox& box,
                                          const ResolvedDimension& r, const std::optional<PlanePoint>& position,
                                          StackSide side, std::uint32_t stack_index) {
  const PlanePoint a = mapping.to_sheet(r.a);
  const PlanePoint bb = mapping.to_sheet(r.b);
  const PlanePoint m = (a + bb) * 0.5;
  const PlanePoint d = r.dir;
  const PlanePoint n{-d.y, d.x};
  PlanePoint p;
  if (position) {
    p = mapping.to_sheet(*position);
  } else {
    const double delta = kFirstRowOffset + kRowPitch * stack_index;
    switch (side) {
      case StackSide::kBelow:
        p = {m.x, box.min.y - delta};
        break;
      case StackSide::kAbove:
        p = {m.x, box.max.y + delta};
        break;
      case StackSide::kLeft:
        p = {box.min.x - delta, m.y};
        break;
      case StackSide::kRight:
        p = {box.max.x + delta, m.y};
        break;
      case StackSide::kAligned:
        p = dot(n, m - centre_of(box)) >= 0 ? m + delta * n : m - delta * n;
        break;
    }
  }
  const PlanePoint fa = a + dot(n, p - a) * n;
  const PlanePoint fb = bb + dot(n, p - bb) * n;
  extension_line(b, a, fa);
  extension_line(b, bb, fb);

  const double l = length(fb - fa);
  const PlanePoint e = l > 1e-12 ? (1.0 / l) * (fb - fa) : PlanePoint{1, 0};
  const bool reverse = e.x < -1e-9 || (std::fabs(e.x) <= 1e-9 && e.y < 0);
  const PlanePoint t = reverse ? -1.0 * e : e;
  const double rho = std::atan2(t.y, t.x) * 180.0 / std::numbers::pi;
  const bool arrows_inside = l >= kArrowsInsideFrom;
  const double w = measure_dimension_text(r.text);
  // A text that fits between the extension lines stands centred on its own
  // line whether the arrows fit inside or not; only one wider than the gap
  // goes out beyond an end, where it would otherwise read as a neighbour's.
  const bool text_inside = l >= w + 2 * kTextSideClearance;
  // The line's runs beyond F_A and F_B (along −e and +e). An outside text
  // stands on the line's run beyond the end the reading direction points
  // to, close after its arrow, so that it reads as this dimension's.
  double run_a = arrows_inside ? 0.0 : kOutsideLineRun;
  double run_b = run_a;
  const bool text_beyond_a = dot(fb - fa, t) < 0;
  const double text_start = (arrows_inside ? 0.0 : kArrowLength) + kOutsideTextClearance;
  if (!text_inside) (text_beyond_a ? run_a : run_b) = std::max(text_start + w, arrows_inside ? 0.0 : kOutsideLineRun);
  line(b, fa - run_a * e, fb + run_b * e);
  if (arrows_inside) {
    arrow(b, fa, fa + kArrowLength * e);
    arrow(b, fb, fb - kArrowLength * e);
  } else {
    arrow(b, fa, fa - kArrowLength * e);
    arrow(b, fb, fb + kArrowLength * e);
  }

  const PlanePoint left{-t.y, t.x};
  if (text_inside) {
    const PlanePoint anchor = (fa + fb) * 0.5 + kTextLift * left;
    draw_dimension_text(b, anchor, TextAlignment::kMiddle, rho, r.text);
    return {anchor, rho};
  }
  const PlanePoint end = text_beyond_a ? fa : fb;
  const PlanePoint anchor = end + text_start * t + kTextLift * left;
  draw_dimension_text(b, anchor, TextAlignment::kStart, rho, r.text);
  return {anchor + (w / 2) * t, rho};
}

namespace {

// The text's anchor beside a radial label point Q reached from the centre
// C: 2.8 mm past the shoulder's start, its baseline 1.75 mm under Q.
PlanePoint radial_text_anchor(PlanePoint c, PlanePoint q) {
  const bool right = q.x - c.x >= 0;
  return {right ? q.x + 2.8 : q.x - 2.8, q.y - 1.75};
}

// The box of a label's text with its notes at Q, grown by half a millimetre.
OccupiedBox radial_text_box(const RadialLabelRoom& room, PlanePoint c, PlanePoint q) {
  constexpr double kGrow = 0.5;
  const PlanePoint a = radial_text_anchor(c, q);
  const bool right = q.x - c.x >= 0;
  return {(right ? a.x : a.x - room.text_width) - kGrow,
          a.y - kRadialNotePitch * static_cast<double>(room.notes) - kGrow,
          (right ? a.x + room.text_width : a.x) + kGrow, a.y + kDimensionTextHeight + kGrow};
}

// Whether a label's text at Q would cross the frame of the room's sheet.
bool radial_label_leaves_frame(const RadialLabelRoom& room, PlanePoint c, PlanePoint q) {
  if (!room.inside) return false;
  const OccupiedBox text = radial_text_box(room, c, q);
  const OccupiedBox& in = *room.inside;
  return text.min_x < in.min_x || text.max_x > in.max_x || text.min_y < in.min_y ||
         text.max_y > in.max_y;
}

// Q moved in from the sides of the frame its text would cross (twice: a move
// can turn the text to the leader's other side); a text wider than the frame
// keeps its left end inside.
PlanePoint radial_label_inside(const RadialLabelRoom& room, PlanePoint c, PlanePoint q) {
  if (!room.inside) return q;
  const OccupiedBox& in = *room.inside;
  for (int pass = 0; pass < 2; ++pass) {
    if (const OccupiedBox b = radial_text_box(room, c, q); b.max_x > in.max_x)
      q.x -= b.max_x - in.max_x;
    if (const OccupiedBox b = radial_text_box(room, c, q); b.min_x < in.min_x)
      q.x += in.min_x - b.min_x;
    if (const OccupiedBox b = radial_text_box(room, c, q); b.max_y > in.max_y)
      q.y -= b.max_y - in.max_y;
    if (const OccupiedBox b = radial_text_box(room, c, q); b.min_y < in.min_y)
      q.y += in.min_y - b.min_y;
  }
  return q;
}

// Whether a label at Q (its leader from the circle, shoulder and text with
// its notes, grown by half a millimetre) runs into a line or text of the room.
bool radial_label_blocked(const RadialLabelRoom& room, PlanePoint c, double radius, PlanePoint q) {
  const bool right = q.x - c.x >= 0;
  const OccupiedBox text = radial_text_box(room, c, q);
  for (const SheetLine& l : room.lines) {
    if (segment_meets_box(text, l.a, l.b)) return true;
  }
  const double reach = length(q - c);
  const PlanePoint u = reach > kMinDirectionLength ? (1.0 / reach) * (q - c) : PlanePoint{1, 0};
  const PlanePoint e = c + radius * u;
  const PlanePoint shoulder = right ? q + PlanePoint{kShoulder, 0} : q - PlanePoint{kShoulder, 0};
  for (const OccupiedBox& t : room.texts) {
    const bool apart = text.max_x <= t.min_x || t.max_x <= text.min_x || text.max_y <= t.min_y ||
                       t.max_y <= text.min_y;
    if (!apart || segment_meets_box(t, e, q) || segment_meets_box(t, q, shoulder)) return true;
  }
  return false;
}

}  // namespace

PlanePoint place_radial_label(const ViewBox& box, PlanePoint c, double radius,
                              std::vector<PlanePoint>& placed, const RadialLabelRoom* room) {
  std::array<PlanePoint, 4> dirs = {PlanePoint{kHalfSqrt2, kHalfSqrt2}, PlanePoint{-kHalfSqrt2, kHalfSqrt2},
                                    PlanePoint{kHalfSqrt2, -kHalfSqrt2}, PlanePoint{-kHalfSqrt2, -kHalfSqrt2}};
  const PlanePoint away = c - centre_of(box);
  std::stable_sort(dirs.begin(), dirs.end(), [&](PlanePoint x, PlanePoint y) {
    return base::total_order_less(dot(y, away), dot(x, away));  // descending
  });
  const auto crowded = [&](PlanePoint q) {
    return std::any_of(placed.begin(), placed.end(), [&](PlanePoint p) { return length(p - q) <= kLabelClearance; });
  };
  const auto inside_grown = [&](PlanePoint q) {
    return box.min.x - kLabelBoxMargin <= q.x && q.x <= box.max.x + kLabelBoxMargin &&
           box.min.y - kLabelBoxMargin <= q.y && q.y <= box.max.y + kLabelBoxMargin;
  };
  // A label kept off the room lies within the push's reach of the circle:
  // only the room's lines and texts near enough can block it.
  std::vector<SheetLine> near_lines;
  OccupiedList near_texts;
  if (room != nullptr) {
    const double reach = radius + kLabelMaxPush + kLabelStep + kShoulder + 2.8 + room->text_width +
                         1.0 + kRadialNotePitch * static_cast<double>(room->notes) +
                         kDimensionTextHeight;
    const OccupiedBox around{c.x - reach, c.y - reach, c.x + reach, c.y + reach};
    for (const SheetLine& l : room->lines) {
      if (std::max(l.a.x, l.b.x) >= around.min_x && std::min(l.a.x, l.b.x) <= around.max_x &&
          std::max(l.a.y, l.b.y) >= around.min_y && std::min(l.a.y, l.b.y) <= around.max_y) {
        near_lines.push_back(l);
      }
    }
    for (const OccupiedBox& t : room->texts) {
      if (t.max_x >= around.min_x && t.min_x <= around.max_x && t.max_y >= around.min_y &&
          t.min_y <= around.max_y) {
        near_texts.push_back(t);
      }
    }
  }
  const std::optional<RadialLabelRoom> near =
      room != nullptr ? std::optional<RadialLabelRoom>(RadialLabelRoom{
                            near_lines, near_texts, room->text_width, room->notes, room->inside})
                      : std::nullopt;
  const auto leaves_frame = [&](PlanePoint q) {
    return near && radial_label_leaves_frame(*near, c, q);
  };
  std::optional<PlanePoint> chosen;
  // First clear of the room as well, then (where nothing is) of the placed
  // points alone, as without a room.
  for (int pass = room != nullptr ? 0 : 1; pass < 2 && !chosen; ++pass) {
    for (PlanePoint d : dirs) {
      double delta = radius + kLabelClearance;
      PlanePoint q = c + delta * d;
      // The step count bounds the walk where 2 mm no longer changes a huge
      // radius; for any other radius the reach ends it first.
      int step = 0;
      for (; inside_grown(q) && delta < radius + kLabelSearchReach && step < kMaxLabelSteps;
           ++step) {
        delta += kLabelStep;
        q = c + delta * d;
      }
      // Out of the view, on past the dimensions in the way, as far as a
      // label may be pushed.
      if (pass == 0) {
        for (; delta - radius <= kLabelMaxPush && step < kMaxLabelSteps &&
               radial_label_blocked(*near, c, radius, q);
             ++step) {
          delta += kLabelStep;
          q = c + delta * d;
        }
        if (radial_label_blocked(*near, c, radius, q)) continue;
      }
      if (delta - radius > kLabelMaxPush || crowded(q) || leaves_frame(q)) continue;
      chosen = q;
      break;
    }
  }
  if (!chosen) {
    for (PlanePoint d : dirs) {
      const PlanePoint q = c + (radius + kLabelClearance) * d;
      if (!crowded(q) && !leaves_frame(q)) {
        chosen = q;
        break;
      }
    }
  }
  if (!chosen) {
    chosen = c + (radius + kLabelClearance + kLabelFallbackPitch * static_cast<double>(placed.size())) * dirs[0];
    if (near) chosen = radial_label_inside(*near, c, *chosen);
  }
  placed.push_back(*chosen);
  return *chosen;
}

DimensionTextAnchor draw_radial_dimension(SheetBuilder& b, PlanePoint c, double radius, PlanePoint q,
                                          const DimensionText& text, const std::vector<std::string>& notes) {
  const double reach = length(q - c);
  const PlanePoint u = reach > 1e-12 ? (1.0 / reach) * (q - c) : PlanePoint{1, 0};
  const PlanePoint e = c + radius * u;
  line(b, e, q);
  arrow(b, e, reach >= radius ? e + kArrowLength * u : e - kArrowLength * u);
  const bool right = u.x >= 0;
  line(b, q, right ? q + PlanePoint{kShoulder, 0} : q - PlanePoint{kShoulder, 0});
  const double w = measure_dimension_text(text);
  const PlanePoint anchor = radial_text_anchor(c, q);
  draw_dimension_text(b, anchor, right ? TextAlignment::kStart : TextAlignment::kEnd, 0.0, text);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const double y = anchor.y - kRadialNotePitch * static_cast<double>(i + 1);
    const double x = right ? anchor.x : anchor.x - text_width(notes[i], kDimensionTextHeight);
    add_sheet_item(b, SheetText{notes[i], {x, y}, kDimensionTextHeight, 0, false, TextAnchor::kStart}, SheetLayer::kText);
  }
  return {{right ? anchor.x + w / 2 : anchor.x - w / 2, anchor.y}, 0.0};
}

DimensionTextAnchor draw_angular_dimension(SheetBuilder& b, const ViewMapping& mapping, const ResolvedDimension& r,
                                           const std::optional<PlanePoint>& position) {
  const PlanePoint v = mapping.to_sheet(r.a);
  const PlanePoint u1 = r.b;
  const PlanePoint u2 = r.dir;
  double radius = kDefaultArcRadius;
  if (position) {
    const double reach = length(mapping.to_sheet(*position) - v);
    radius = reach > kMinArcRadius ? reach : kMinArcRadius;
  }
  const double theta = std::atan2(u1.y, u1.x) * 180.0 / std::numbers::pi;
  double sweep = std::atan2(u2.y, u2.x) * 180.0 / std::numbers::pi - theta;
  // Atan2 differences exceed −360°, so one turn is enough; NaN stays NaN.
  if (sweep < 0) sweep += 360;
  add_sheet_item(b, SheetArc{v, radius, theta, sweep}, SheetLayer::kDim);
  line(b, v + (0.15 * radius) * u1, v + (radius + kExtensionOverrun) * u1);
  line(b, v + (0.15 * radius) * u2, v + (radius + kExtensionOverrun) * u2);
  const PlanePoint t1 = v + radius * u1;
  const PlanePoint t2 = v + radius * u2;
  arrow(b, t1, t1 + kArrowLength * PlanePoint{-u1.y, u1.x});
  arrow(b, t2, t2 + kArrowLength * PlanePoint{u2.y, -u2.x});
  const double mu = (theta + sweep / 2) * kDegree;
  const double cm = std::cos(mu);
  const double sm = std::sin(mu);
  const PlanePoint anchor{v.x + cm * (radius + 2.5), v.y + sm * (radius + 2.5) - 1.75};
  const TextAlignment alignment = cm > 0.3 ? TextAlignment::kStart : cm < -0.3 ? TextAlignment::kEnd : TextAlignment::kMiddle;
  draw_dimension_text(b, anchor, alignment, 0.0, r.text);
  return {anchor, 0.0};
}

}  // namespace vantorel::core::drawing
