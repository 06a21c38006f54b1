#include "core/sketch/edit/cut_points.hpp"

#include <algorithm>
#include <cmath>

#include "base/total_order.hpp"
#include "core/sketch/curves/curve_intersection.hpp"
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
  const auto cut_by = [&](const Curve2d& cutter, const std::string& cutter_id) {
    for (const auto& [t, unused] : intersect_curves(curve, cutter, tol)) {
      (void)unused;
      const bool seen = std::any_of(cuts.begin(), cuts.end(),
                                    [&](const SketchCut& c) { return std::fabs(c.t - t) < kSameCut; });
      if (!seen) cuts.push_back(SketchCut{t, cutter_id});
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
  }
  std::stable_sort(cuts.begin(), cuts.end(),
                   [](const SketchCut& a, const SketchCut& b) { return base::total_order_less(a.t, b.t); });
  return cuts;
}

}  // namespace vantorel::core::sketch::edit
