// Ordinate sets. "Along" is the set's axis coordinate (x for axis x), "across"
// the other; Y is the baseline's across coordinate, σ = ±1 the side of the
// baseline the texts go on, S(along, across) the sheet point.
#include "core/drawing/dimensions/ordinate_sets.hpp"

#include <algorithm>
#include <cmath>

#include "base/total_order.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::drawing {

namespace {

constexpr double kDefaultBaselineGap = 10.0;
constexpr double kSameAlong = 1e-6;
// Both jog distances are measured from the baseline: the slanted piece of a leader runs from 4 mm
// to 1.5 mm before it.
constexpr double kJogStart = 4.0;
constexpr double kJogEnd = 1.5;
// Half of the 3.5 text height, used to centre a label on its leader.
constexpr double kTextHalfHeight = 1.75;

double along(PlanePoint p, DimensionAxis axis) { return axis == DimensionAxis::kX ? p.x : p.y; }
double across(PlanePoint p, DimensionAxis axis) { return axis == DimensionAxis::kX ? p.y : p.x; }
// The inverse of along() and across(), which lets the drawing code be written once for both axes.
PlanePoint sheet_point(double a, double c, DimensionAxis axis) {
  return axis == DimensionAxis::kX ? PlanePoint{a, c} : PlanePoint{c, a};
}

}  // namespace

void join_ordinate_set(std::vector<OrdinateSet>& sets, const Dimension& d, const ResolvedDimension& r,
                       const ViewMapping& mapping) {
  // A dimension without an axis joins the same set as one that names x.
  const DimensionAxis axis = d.axis.value_or(DimensionAxis::kX);
  const std::string origin_ref = d.refs.empty() ? std::string() : d.refs.front();
  auto set = std::find_if(sets.begin(), sets.end(), [&](const OrdinateSet& s) {
    return s.view == d.view && s.axis == axis && s.origin_ref == origin_ref;
  });
  if (set == sets.end()) {
    OrdinateSet created;
    created.view = d.view;
    created.axis = axis;
    created.origin_ref = origin_ref;
    // The origin point is taken from the first member only. Later members are matched by the
    // reference text, not by their own r.a.
    created.origin = mapping.to_sheet(r.a);
    sets.push_back(std::move(created));
    // push_back may move the elements, so the iterator has to be taken again.
    set = sets.end() - 1;
  }
  // The first member with a position fixes the baseline, and later positions are ignored. Only the
  // across part is used.
  if (!set->baseline_set && d.position) {
    const PlanePoint p = mapping.to_sheet({(*d.position)[0], (*d.position)[1]});
    set->baseline = across(p, axis);
    set->baseline_set = true;
  }
  set->members.push_back({d.id, mapping.to_sheet(r.b), dimension_text_line(r.text)});
}

void sort_ordinate_labels(std::vector<OrdinateLabel>& labels, DimensionAxis axis) {
  // Stability matters for ties: the origin label is inserted first and so stays ahead of a member
  // at the same coordinate.
  std::stable_sort(labels.begin(), labels.end(), [axis](const OrdinateLabel& x, const OrdinateLabel& y) {
    return base::total_order_less(along(x.point, axis), along(y.point, axis));
  });
}

void draw_ordinate_set(SheetBuilder& b, const OrdinateSet& set, const ViewBox& box) {
  const DimensionAxis axis = set.axis;
  b.current_view = set.view;
  const double y = set.baseline_set ? set.baseline
                                    : (axis == DimensionAxis::kX ? box.min.y : box.min.x) - kDefaultBaselineGap;
  std::vector<OrdinateLabel> labels = {{std::nullopt, set.origin, "0"}};
  for (const OrdinateMember& m : set.members) {
    // Both conditions are needed: a member at the origin with its own text, such as "DATUM", is
    // still drawn.
    const bool repeats_origin = std::fabs(along(m.point, axis) - along(set.origin, axis)) <= kSameAlong &&
                                core::part::trim_white_space(m.text) == "0";
    if (!repeats_origin) labels.push_back({m.id, m.point, m.text});
  }
  sort_ordinate_labels(labels, axis);

  // The label with the smallest along coordinate decides the side for the whole set. Features
  // above the baseline put the texts below it.
  const double sigma = across(labels.front().point, axis) > y ? -1.0 : 1.0;
  double previous = 0.0;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const OrdinateLabel& label = labels[i];
    const double u = along(label.point, axis);
    const double w = across(label.point, axis);
    // Labels move only forward, which is why they are sorted first. Coordinates 0, 20 and 22 give
    // positions 0, 20 and 24.5.
    const double pos = i == 0 ? u : std::max(u, previous + kOrdinateLabelPitch);
    previous = pos;
    b.current_dimension = label.id;
    const auto line = [&](double a0, double c0, double a1, double c1) {
      add_sheet_item(b, SheetLine{sheet_point(a0, c0, axis), sheet_point(a1, c1, axis)}, SheetLayer::kDim);
    };
    if (std::fabs(pos - u) < kSameAlong) {
      // The leader starts 1 mm off the feature point: with w = 30 and σ = -1 it begins at 29.
      line(u, w + sigma, u, y);
    } else {
      line(u, w + sigma, u, y - kJogStart * sigma);
      line(u, y - kJogStart * sigma, pos, y - kJogEnd * sigma);
      line(pos, y - kJogEnd * sigma, pos, y);
    }
    if (!label.text.empty()) {
      const TextAnchor anchor = sigma > 0 ? TextAnchor::kStart : TextAnchor::kEnd;
      const bool along_x = axis == DimensionAxis::kX;
      const PlanePoint p = along_x ? PlanePoint{pos + kTextHalfHeight, y + sigma} : PlanePoint{y + sigma, pos - kTextHalfHeight};
      add_sheet_item(b, SheetText{label.text, p, 3.5, along_x ? 90.0 : 0.0, false, anchor}, SheetLayer::kText);
    }
  }
  // Keeps items drawn later from inheriting the last label's id.
  b.current_dimension.reset();
}

}  // namespace vantorel::core::drawing
