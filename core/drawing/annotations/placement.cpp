/*
 * Finds where an annotation touches an edge and where its label goes. A reference is resolved to
 * geometry and turned into an anchor in sheet coordinates; the label then starts at an offset
 * along the outward normal, walks out of the view and takes the nearest free spot. The chosen box
 * is added to the caller's occupied list, so the order in which labels are placed affects the
 * result.
 */
#include "core/drawing/annotations/placement.hpp"

#include <algorithm>
#include <array>

#include "base/total_order.hpp"

namespace vantorel::core::drawing {

namespace {

constexpr double kHalfSqrt2 = 0.7071067811865476;
// The outward walk leaves the view box grown by this much, in steps of twice it.
constexpr double kViewClearance = 2.0;
// With steps of 2 mm the walk reaches at most 200 mm.
constexpr int kMaxOutwardSteps = 100;
// Candidate offsets along the edge and steps away from it, mm.
constexpr std::array<double, 11> kAlongOffsets = {0, 8, -8, 16, -16, 24, -24, 32, -32, 48, -48};
constexpr int kAwaySteps = 30;
constexpr double kAwayPitch = 3.0;

// A point exactly on the grown border counts as outside, which ends the walk there.
bool strictly_inside_grown(const ViewBox& v, PlanePoint p) {
  return v.min.x - kViewClearance < p.x && p.x < v.max.x + kViewClearance && v.min.y - kViewClearance < p.y &&
         p.y < v.max.y + kViewClearance;
}

}  // namespace

PlanePoint unit_or_x(PlanePoint v) {
  const double len = std::hypot(v.x, v.y);
  // Written as a negation so that a NaN length also gives (1, 0).
  if (!(len > 1e-12)) return {1.0, 0.0};
  return {v.x / len, v.y / len};
}

Anchor anchor_from_geometry(const RefGeometry& geometry, double t, PlanePoint point_direction,
                            const ViewMapping& mapping) {
  if (const auto* s = std::get_if<RefSegment>(&geometry)) {
    // Only the point is mapped; the direction is used as it is in view coordinates. t is not
    // clamped to the segment.
    return {mapping.to_sheet(s->a + t * (s->b - s->a)), unit_or_x(s->b - s->a)};
  }
  if (const auto* c = std::get_if<RefCircle>(&geometry)) {
    // t plays no part on a circle: the point is at 45° and the direction is the counter-clockwise
    // tangent there.
    return {mapping.to_sheet(c->center + c->radius * PlanePoint{kHalfSqrt2, kHalfSqrt2}), {-kHalfSqrt2, kHalfSqrt2}};
  }
  return {mapping.to_sheet(std::get<RefPoint>(geometry).p), point_direction};
}

base::Result<Anchor, std::string> annotation_anchor(const ViewReferences& references, const ViewMapping& mapping,
                                                    std::string_view reference, double t) {
  auto geometry = references.resolve(reference);
  if (!geometry) return base::Err(geometry.error());
  PlanePoint direction{1.0, 0.0};
  if (std::holds_alternative<RefPoint>(geometry.value())) {
    // The suffix is cut off to look up the edge the point belongs to; if that has no vector, (1,
    // 0) stays.
    if (auto v = references.edge_vector(split_point_suffix(reference).base)) direction = unit_or_x(*v);
  }
  return anchor_from_geometry(geometry.value(), t, direction, mapping);
}

PlanePoint outward_normal(const ViewBox& view, const Anchor& anchor) {
  const PlanePoint m{(view.min.x + view.max.x) / 2, (view.min.y + view.max.y) / 2};
  const PlanePoint a = anchor.point;
  const PlanePoint u = anchor.direction;
  // Compares the signed distance from the middle along the left normal with zero. For a middle at
  // y = 25, an anchor at y = 10 and direction (1, 0), it is -15, so the result is (0, -1). A tie
  // takes the left normal.
  if ((a.y - m.y) * u.x < (a.x - m.x) * u.y) return {u.y, -u.x};
  return {-u.y, u.x};
}

PlanePoint place_annotation_label(const ViewBox& view, const Anchor& anchor, double offset, double hw, double hh,
                                  OccupiedList& occupied) {
  const PlanePoint n = outward_normal(view, anchor);
  const PlanePoint a = anchor.point;
  const PlanePoint p0 = a + offset * n;
  // Stays at p0 when the walk never leaves the grown view box.
  PlanePoint base = p0;
  for (int k = 0; k <= kMaxOutwardSteps; ++k) {
    const PlanePoint p = p0 + (2.0 * k) * n;
    if (!strictly_inside_grown(view, p)) {
      base = p;
      break;
    }
  }

  struct Candidate {
    PlanePoint centre;
    double score;
  };
  const PlanePoint along = unit_or_x(anchor.direction);
  const PlanePoint away = unit_or_x(base - a);
  std::vector<Candidate> candidates;
  candidates.reserve(kAlongOffsets.size() * kAwaySteps);
  for (double o : kAlongOffsets) {
    for (int j = 0; j < kAwaySteps; ++j) {
      const double s = kAwayPitch * j;
      candidates.push_back({base + o * along + s * away, o * o + s * s});
    }
  }
  // Scores are squared distances from the base, so the base itself comes first. The stable sort
  // keeps +8 ahead of -8, which both score 64, and so makes the choice repeatable.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& x, const Candidate& y) { return base::total_order_less(x.score, y.score); });

  PlanePoint chosen = base;
  for (const Candidate& c : candidates) {
    if (box_is_free(occupied, c.centre, hw, hh)) {
      chosen = c.centre;
      break;
    }
  }
  // Recorded even when no candidate was free and the base was used.
  occupied.push_back({chosen.x - hw, chosen.y - hh, chosen.x + hw, chosen.y + hh});
  return chosen;
}

PlanePoint nearest_box_midpoint(const OccupiedBox& b, PlanePoint t) {
  const auto distance = [t](PlanePoint p) { return std::hypot(p.x - t.x, p.y - t.y); };
  const double mid_y = (b.min_y + b.max_y) / 2;
  const double mid_x = (b.min_x + b.max_x) / 2;
  PlanePoint best{b.min_x, mid_y};
  for (PlanePoint p : {PlanePoint{b.max_x, mid_y}, PlanePoint{mid_x, b.min_y}, PlanePoint{mid_x, b.max_y}}) {
    if (base::total_order_less(distance(p), distance(best))) best = p;
  }
  return best;
}

void emit_item_group(SheetBuilder& builder, std::vector<DrawnShape>& group) {
  add_drawn_shapes(builder, std::move(group));
  // A moved-from vector has unspecified contents, so clearing it lets the caller reuse the group.
  group.clear();
}

}  // namespace vantorel::core::drawing
