/*
 * Turns a surface finish annotation into sheet shapes appended to g. layout_surface_finish first
 * settles the symbol's root: on the shoulder of a leader to a given position, at the anchor
 * itself, or on a leader from a spot searched for in free space. Leader shapes go in before the
 * symbol's, and the tests index them in that order. The occupied list is used only by the
 * free-space search.
 */
#include "core/drawing/annotations/surface_finish.hpp"

#include <cmath>
#include <string>

#include "core/drawing/layout/text_metrics.hpp"

namespace vantorel::core::drawing {

namespace {

constexpr double kFinishTextHeight = 2.5;
constexpr double kShoulderLength = 8.0;
constexpr double kRootAlongShoulder = 5.0;
// The short leg is 5 mm at 120°, the long leg 10 mm at 60°.
constexpr PlanePoint kShortLeg{-2.5, 4.330127018922193};
constexpr PlanePoint kLongLeg{5.0, 8.660254037844386};
// The no-removal circle is inscribed in the legs' triangle.
constexpr PlanePoint kCircleCentre{0.0, 2.742413778650723};
// The centre is two radii above the root, so the circle touches both legs; its top, at about 4.11,
// stays under the short leg's end at 4.33.
constexpr double kCircleRadius = 1.3712068893253613;
// The label search for a free-standing symbol and where its leader ends.
constexpr double kLabelOffset = 12.0;
constexpr double kLabelHalfWidth = 11.0;
constexpr double kLabelHalfHeight = 6.0;
constexpr PlanePoint kLeaderFromLabel{-11.0, -5.5};
constexpr int kMaxOutwardSteps = 100;
constexpr double kViewClearance = 2.0;

void line(std::vector<DrawnShape>& g, PlanePoint a, PlanePoint b) { append_shape(g, SheetLine{a, b}, SheetLayer::kDim); }

bool strictly_inside_grown(const ViewBox& v, PlanePoint p) {
  return v.min.x - kViewClearance < p.x && p.x < v.max.x + kViewClearance && v.min.y - kViewClearance < p.y &&
         p.y < v.max.y + kViewClearance;
}

// The y of the first point outward of the anchor that lies outside the view.
double outward_exit_y(const ViewBox& view, const Anchor& anchor) {
  const PlanePoint n = outward_normal(view, anchor);
  const PlanePoint start = anchor.point + n;
  // With a unit normal the walk starts 1 mm out and steps by 2 mm. From a top edge at y = 90, 91
  // is still within the clearance and 93 is past it, so 93 is returned.
  for (int k = 0; k <= kMaxOutwardSteps; ++k) {
    const PlanePoint p = start + (2.0 * k) * n;
    if (!strictly_inside_grown(view, p)) return p.y;
  }
  return start.y;
}

}  // namespace

PlanePoint draw_finish_leader(std::vector<DrawnShape>& g, PlanePoint a, PlanePoint q) {
  line(g, a, q);
  draw_leader_arrow(g, a, a - q, kArrowLength, kArrowWidth);
  line(g, q, q + PlanePoint{kShoulderLength, 0});
  return {q.x + kRootAlongShoulder, q.y};
}

void draw_surface_finish_symbol(std::vector<DrawnShape>& g, PlanePoint e, std::optional<FinishProcess> process,
                                std::string_view text) {
  line(g, e, e + kShortLeg);
  line(g, e, e + kLongLeg);
  if (process == FinishProcess::kRemoval) {
    // At this height the long leg is at x = 2.5, so the bar ends on it.
    line(g, e + kShortLeg, e + PlanePoint{-kShortLeg.x, kShortLeg.y});
  } else if (process == FinishProcess::kNoRemoval) {
    append_shape(g, SheetCircle{e + kCircleCentre, kCircleRadius}, SheetLayer::kDim);
  }
  if (text.empty()) return;
  const PlanePoint v = e + kLongLeg;
  // The text starts 1 mm in, which leaves 1 mm of line at each end.
  line(g, v, {v.x + text_width(text, kFinishTextHeight) + 2, v.y});
  draw_text_item(g, v + PlanePoint{1, 0.8}, kFinishTextHeight, text, TextAnchor::kStart, false);
}

void layout_surface_finish(std::vector<DrawnShape>& g, const Annotation& annotation, const Anchor& anchor,
                           std::optional<PlanePoint> position, const ViewBox& view, OccupiedList& occupied) {
  const PlanePoint a = anchor.point;
  const PlanePoint u = anchor.direction;
  PlanePoint root = a;
  if (position) {
    root = draw_finish_leader(g, a, *position);
  } else if (!(std::fabs(u.x) >= std::fabs(u.y) && outward_exit_y(view, anchor) >= a.y)) {
    // The edge is steeper than 45° or has its outside below, so it cannot carry the symbol.
    const PlanePoint c = place_annotation_label(view, anchor, kLabelOffset, kLabelHalfWidth, kLabelHalfHeight, occupied);
    root = draw_finish_leader(g, a, c + kLeaderFromLabel);
  }
  draw_surface_finish_symbol(g, root, annotation.process, annotation.text.value_or(""));
}

}  // namespace vantorel::core::drawing
