#include "core/sketch/edit/cut_points.hpp"

#include <algorithm>
#include <cmath>

#include "base/total_order.hpp"
#include "core/sketch/curves/curve_entities.hpp"
#include "core/sketch/curves/curve_intersection.hpp"
#include "core/sketch/curves/curve_tolerances.hpp"
#include "core/sketch/curves/entity_curves.hpp"
#include "core/sketch/edit/edit_tolerances.hpp"

namespace vantorel::core::sketch::edit {

namespace {
// Cuts closer than this in parameter are one cut.
constexpr double kSameCut = 1e-9;
}  // namespace

std::vector<SketchCut> find_cuts(const SketchEditor& editor, std::string_view id, const Curve2d& curve) {
  const double tol = std::max(kMinCrossingTolerance, kCrossingOfScale * editor.scale);
  std::vector<SketchCut> cuts;
  const auto add = [&](double t, const std::string& cutter_id) {
    const bool seen = std::any_of(cuts.begin(), cuts.end(), [&](const SketchCut& c) {
      return std::fabs(c.t - t) < kSameCut;
    });
    if (!seen) cuts.push_back(SketchCut{t, cutter_id});
  };
  const auto cut_by = [&](const Curve2d& cutter, const std::string& cutter_id) {
    for (const auto& [t, unused] : intersect_curves(curve, cutter, tol)) {
      (void)unused;
      add(t, cutter_id);
    }
  };
  // An open cutter that ends on the curve cuts there too. The sampled
  // crossing misses such an end wherever the curve's samples are chords
  // (a line ending on a circle meets the chord's inside only), so a trim
  // would take the curve for uncut in one order of edits and cut in the other.
  // A line's box is exact; another curve's is sampled and may lie inside it by the sampling's sag.
  const Box2 box = curve.bounding_box();
  const bool exact_box = std::holds_alternative<Curve2d::Line>(curve.kind);
  const double margin = tol + (exact_box ? 0.0 : kBoxSampling * std::max(curve.size(), kMinSize));
  const auto near_box = [&](Point2 p) {
    return p.x >= box.min_x - margin && p.x <= box.max_x + margin && p.y >= box.min_y - margin &&
           p.y <= box.max_y + margin;
  };
  const auto cut_by_ends = [&](const Curve2d& cutter, const std::string& cutter_id) {
    if (curve_is_closed(cutter)) return;
    for (const double end : {0.0, 1.0}) {
      const Point2 p = cutter.point_at(end);
      if (!near_box(p)) continue;
      const ClosestParam on = curve.closest_param(p);
      if (on.distance <= tol) add(on.t, cutter_id);
    }
  };
  for (const part::SketchEntity& e : editor.entities) {
    const std::string& eid = part::entity_id(e);
    if (eid == id) continue;
    if (std::holds_alternative<part::SlotEntity>(e) || std::holds_alternative<part::ArcSlotEntity>(e)) {
      auto outline = slot_outline_curves(e);
      if (!outline) continue;
      for (const Curve2d& c : outline.value()) cut_by(c, eid);
      continue;
    }
    auto c = sketch_entity_curve(e);
    if (!c || !c.value()) continue;
    cut_by(*c.value(), eid);
    cut_by_ends(*c.value(), eid);
  }
  std::stable_sort(cuts.begin(), cuts.end(),
                   [](const SketchCut& a, const SketchCut& b) { return base::total_order_less(a.t, b.t); });
  return cuts;
}

}  // namespace vantorel::core::sketch::edit
