/*
 * Narrows the listed edges with the filters first, then lets near points and ids pick from what is
 * left. The radius expression is evaluated once up front, so the check made for each edge compares
 * plain numbers and cannot fail. The first problem found ends the call with its text, in the order
 * empty selector, radius, near points, ids, nothing matched.
 */
#include "core/regen/selectors/edge_selector.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/total_order.hpp"
#include "core/regen/selectors/face_selector.hpp"
#include "core/regen/selectors/limits.hpp"
#include "core/regen/selectors/selection_common.hpp"

namespace vantorel::core::regen {

namespace {

using kernel::api::ListedEdge;

struct EdgeFilters {
  std::optional<part::AxisName> parallel;
  std::optional<part::EdgeKind> type;
  std::optional<part::BoundsFilter> plane;
  std::optional<double> radius;
};

// Compares by number, so both enums must give a kind the same value; a kind inserted in one of
// them alone would make the type filter match the wrong edges.
bool same_kind(kernel::api::EdgeKind listed, part::EdgeKind wanted) {
  return static_cast<int>(listed) == static_cast<int>(wanted);
}

// The filters combine with "and"; an unset one lets the edge through.
bool edge_passes(const EdgeFilters& filters, const ListedEdge& edge,
                 const kernel::api::BoundingBox& box) {
  // The absolute value accepts a direction pointing either way along the axis.
  if (filters.parallel &&
      !(edge.kind == kernel::api::EdgeKind::Line && edge.direction &&
        std::abs((*edge.direction)[selection::axis_index(*filters.parallel)]) > kAxisAlignmentCosine))
    return false;
  if (filters.type && !same_kind(edge.kind, *filters.type)) return false;
  if (filters.plane) {
    const auto side = selection::box_side(*filters.plane, box);
    // One sample off the side rejects the edge, so touching the side with one end is not enough.
    // The negated comparison also rejects a NaN coordinate.
    for (const auto& p : edge.samples)
      if (!(std::abs(p[side.axis] - side.bound) <= kBoundsSideTolerance)) return false;
  }
  if (filters.radius &&
      !(edge.kind == kernel::api::EdgeKind::Circle && edge.radius &&
        std::abs(*edge.radius - *filters.radius) <= kRadiusTolerance))
    return false;
  return true;
}

}  // namespace

base::Result<std::vector<std::uint32_t>, std::string> resolve_edge_selector(
    const part::EdgeSelector& selector, std::span<const ListedEdge> edges,
    const kernel::api::BoundingBox& box, const part::ParameterScope& scope) {
  using Out = base::Result<std::vector<std::uint32_t>, std::string>;
  const bool has_near = selector.near && !selector.near->empty();
  const bool has_ids = selector.ids && !selector.ids->empty();
  const bool has_filter = selector.parallel || selector.type || selector.plane || selector.radius;
  // An explicit false for `all` counts as not given, as do empty pick lists. `all` is not read
  // after this, so near points and ids still narrow the answer when it is true.
  if (selector.all != true && !has_filter && !has_near && !has_ids)
    return Out::err("empty edge selector: give at least one of all, parallel, type, plane, radius, near, ids");

  EdgeFilters filters{selector.parallel, selector.type, selector.plane, std::nullopt};
  if (selector.radius) {
    auto r = part::evaluate_expr(scope, *selector.radius);
    if (!r) return Out::err("edges.radius: " + r.error());
    filters.radius = *r;
  }

  std::vector<const ListedEdge*> kept;
  for (const ListedEdge& e : edges)
    if (edge_passes(filters, e, box)) kept.push_back(&e);

  // Ids are looked up in sets, so that long pick lists stay linear.
  std::unordered_set<std::uint32_t> listed_ids, kept_ids, added;
  // An id the body lacks is an error, while an id the filters dropped is skipped, hence one set
  // for each.
  for (const ListedEdge& e : edges) listed_ids.insert(e.index);
  for (const ListedEdge* e : kept) kept_ids.insert(e->index);
  std::vector<std::uint32_t> result;
  auto add = [&result, &added](std::uint32_t id) {
    if (added.insert(id).second) result.push_back(id);
  };
  if (!has_near && !has_ids) {
    for (const ListedEdge* e : kept) result.push_back(e->index);
  } else {
    if (has_near) {
      for (std::size_t i = 0; i < selector.near->size(); ++i) {
        auto point = selection::evaluate_near_point((*selector.near)[i], "edges.near", i, scope);
        if (!point) return Out::err(std::move(point).error());
        // Tested after the point is evaluated, so a bad expression is reported even when the
        // filters kept nothing.
        if (kept.empty()) continue;
        const ListedEdge* best = kept.front();
        if (kept.size() > 1) {
          double best_distance = polyline_distance(best->samples, *point);
          for (std::size_t k = 1; k < kept.size(); ++k) {
            const double d = polyline_distance(kept[k]->samples, *point);
            // Strictly less, so on a tie the edge listed earlier stays.
            if (base::total_order_less(d, best_distance)) {
              best = kept[k];
              best_distance = d;
            }
          }
        }
        add(best->index);
      }
    }
    if (has_ids) {
      for (std::uint32_t id : *selector.ids) {
        if (!listed_ids.contains(id))
          return Out::err("edge id " + std::to_string(id) + " does not exist (body has " +
                          std::to_string(edges.size()) + " edges)");
        if (kept_ids.contains(id)) add(id);
      }
    }
  }
  if (result.empty())
    return Out::err("edge selector matched no edges (body has " + std::to_string(edges.size()) +
                    " edges, " + std::to_string(kept.size()) + " pass the filters)");
  // Picks arrive near points first, then ids: 7 from a point and 0 from the ids stand as 7, 0
  // until here.
  std::sort(result.begin(), result.end());
  return result;
}

}  // namespace vantorel::core::regen
