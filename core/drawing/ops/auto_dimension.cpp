/*
 * Surrounds the dimension generator with the edits that make its result fit the drawing: old
 * dimensions are cleared on request, hole diameters become callouts, repeated hole locations are
 * dropped and assemblies keep only edge-to-edge sizes. One lookup decides whether a reference lies
 * on a recognised hole, and it serves both the callouts already drawn and the freshly generated
 * dimensions. The filter remembers what it has met from one dimension to the next. The order of
 * clearing, projecting, hole filtering and assembly filtering affects the result.
 */
#include "core/drawing/ops/auto_dimension.hpp"

#include <algorithm>
#include <set>
#include <tuple>

namespace vantorel::core::drawing {

namespace {

// The pointer goes into the view list and lasts only until that list changes.
const View* find_view(const DrawingDocument& d, std::string_view id) {
  const auto it = std::ranges::find(d.views, id, &View::id);
  return it == d.views.end() ? nullptr : &*it;
}

// The projection a view shows: a detail view its parent's.
const projection::ProjectedView* shown_projection(const Projections& projections, const View& v) {
  const std::string id = v.type == ViewKind::kDetail ? v.parent.value_or("") : v.id;
  const auto it = projections.find(id);
  // An id missing from the map and an entry holding a null pointer both come back as null.
  return it == projections.end() ? nullptr : it->second.get();
}

// Compares whole ids, so a point suffix has to be stripped first.
const projection::ProjectedEdge* find_edge(const projection::ProjectedView& p, std::string_view id) {
  const auto it = std::ranges::find(p.edges, id, &projection::ProjectedEdge::id);
  return it == p.edges.end() ? nullptr : &*it;
}

std::string base_of(const DrawingSourceServices& source, std::string_view reference) {
  return source.split_point_suffix ? source.split_point_suffix(reference) : std::string(reference);
}

using LocationKey = std::tuple<std::string, std::string, DrawingDimensionKind, std::int64_t>;

// Holds references to locals of run_auto_dimension and must not outlive that call. `existing` has
// the holes that already carry a callout, while `planned` pairs each new hole with the reference
// that first led to it.
struct FilterContext {
  const DrawingDocument& copy;
  const Projections& projections;
  const DrawingSourceServices& source;
  std::set<LocationKey> locations;
  std::vector<HoleMatch> existing;
  std::vector<std::pair<HoleMatch, std::string>> planned;
};

// Returns true to keep the dimension. It also records what it sees, so asking twice about the same
// hole location would answer false the second time.
bool keep_generated_dimension(FilterContext& c, const Dimension& d) {
  const bool round = d.kind == DrawingDimensionKind::kRadius || d.kind == DrawingDimensionKind::kDiameter;
  if (round && !d.refs.empty()) {
    auto match = resolve_hole_match(c.copy, c.projections, c.source, d.view, d.refs[0]);
    if (!match) return true;
    // A radius on a recognised hole is dropped without planning a callout; only a diameter plans
    // one.
    if (d.kind == DrawingDimensionKind::kRadius) return false;
    // Matches are equal when view, feature and callout lines agree, so two holes of one feature in
    // one view share a single callout.
    const bool known = std::ranges::find(c.existing, *match) != c.existing.end() ||
                       std::ranges::any_of(c.planned, [&](const auto& p) { return p.first == *match; });
    if (!known) c.planned.emplace_back(std::move(*match), d.refs[0]);
    return false;
  }
  const bool straight = d.kind == DrawingDimensionKind::kHorizontal || d.kind == DrawingDimensionKind::kVertical;
  // A second reference ending in ".center" marks a dimension that locates a circle rather than an
  // overall size.
  if (straight && d.refs.size() >= 2 && d.refs[1].ends_with(".center")) {
    if (!resolve_hole_match(c.copy, c.projections, c.source, d.view, d.refs[1])) return true;
    const View* view = find_view(c.copy, d.view);
    if (view == nullptr) return true;
    const projection::ProjectedView* p = shown_projection(c.projections, *view);
    if (p == nullptr) return true;
    const projection::ProjectedEdge* edge = find_edge(*p, base_of(c.source, d.refs[1]));
    if (edge == nullptr || !edge->center) return true;
    const double along = d.kind == DrawingDimensionKind::kHorizontal ? edge->center->x : edge->center->y;
    // Insertion fails when the same view, edge, direction and rounded coordinate were seen before.
    // Two holes both at y = 30, measured vertically from one edge, therefore keep one dimension.
    return c.locations.insert({d.view, d.refs[0], d.kind, rounded_thousandths(along)}).second;
  }
  return true;
}

}  // namespace

// Follows view, frame, projection, edge and hole in turn, and any missing link ends in no match. A
// detail view uses its own frame with its parent's edges.
std::optional<HoleMatch> resolve_hole_match(const DrawingDocument& document, const Projections& projections,
                                            const DrawingSourceServices& source, std::string_view view_id,
                                            std::string_view reference) {
  const View* view = find_view(document, view_id);
  if (view == nullptr || !source.view_frame || !source.find_hole_at_circle) return std::nullopt;
  const auto frame = source.view_frame(document, *view);
  if (!frame) return std::nullopt;
  const projection::ProjectedView* p = shown_projection(projections, *view);
  if (p == nullptr) return std::nullopt;
  const projection::ProjectedEdge* edge = find_edge(*p, base_of(source, reference));
  // Straight edges end here, as they lack a centre or radius.
  if (edge == nullptr || !edge->center || !edge->radius) return std::nullopt;
  auto hole = source.find_hole_at_circle(*frame, *edge->center, *edge->radius);
  if (!hole) return std::nullopt;
  // The match carries the view asked for, not a detail's parent, so one hole shown in both counts
  // as two matches.
  return HoleMatch{std::string(view_id), std::move(hole->feature), std::move(hole->callout)};
}

base::Result<std::uint64_t, std::string> run_auto_dimension(DrawingDocument& document,
                                                            const DrawingSourceServices& source,
                                                            const std::optional<std::vector<std::string>>& views,
                                                            bool replace, bool assembly) {
  // All ids are checked before anything is removed, so one unknown id refuses the whole request.
  if (views) {
    for (const std::string& id : *views) {
      if (find_view(document, id) == nullptr) return base::Err("auto_dimension: no view '" + id + "'");
    }
  }
  if (replace && !document.dimensions.empty()) {
    // The ids are gathered first because the annotations attached to these dimensions are found by
    // them after the dimensions are gone.
    std::set<std::string> removed;
    for (const Dimension& d : document.dimensions) {
      // No list means every view; an empty list matches none and so removes nothing.
      if (!views || std::ranges::find(*views, d.view) != views->end()) removed.insert(d.id);
    }
    if (!removed.empty()) {
      std::erase_if(document.dimensions, [&](const Dimension& d) { return removed.contains(d.id); });
      std::erase_if(document.annotations, [&](const Annotation& a) { return a.dimension && removed.contains(*a.dimension); });
    }
  }
  if (!source.project_views) return base::Err(std::string("internal: no projection"));
  // Projection follows the clearing, so after a replace an error here returns with the document
  // already edited.
  auto projected = source.project_views(document);
  if (!projected) return base::Err(std::move(projected.error()));
  const Projections& projections = projected.value();
  const DrawingDocument copy = document;

  DimensionIdSource ids;
  for (const Dimension& d : document.dimensions) ids.existing.push_back(d.id);
  std::vector<Dimension> generated =
      generate_auto_dimensions(copy, dimensionable_views(copy, projections, views), ids, source.value_text);

  FilterContext context{copy, projections, source, {}, {}, {}};
  // Without a hole search the generated list passes unfiltered and diameters stay.
  if (source.find_hole_at_circle) {
    for (const Annotation& a : copy.annotations) {
      if (a.type != AnnotationKind::kHoleCallout || !a.view || a.refs.empty()) continue;
      // Must be filled before the filter runs, or a second run would plan the same callout again.
      if (auto m = resolve_hole_match(copy, projections, source, *a.view, a.refs[0])) context.existing.push_back(*m);
    }
    std::erase_if(generated, [&](const Dimension& d) { return !keep_generated_dimension(context, d); });
  }
  // Has to follow the hole filter: this step drops diameters, and the callouts are planned from
  // them.
  if (assembly) {
    std::erase_if(generated, [](const Dimension& d) {
      const bool straight = d.kind == DrawingDimensionKind::kHorizontal || d.kind == DrawingDimensionKind::kVertical;
      return !straight || std::ranges::any_of(d.refs, [](const std::string& r) { return r.ends_with(".center"); });
    });
  }
  // For a plate with six dimensions kept and one callout planned this gives 7.
  const std::uint64_t added = generated.size() + context.planned.size();
  for (Dimension& d : generated) document.dimensions.push_back(std::move(d));
  for (auto& [match, reference] : context.planned) {
    Annotation a;
    a.id = next_annotation_id(document.annotations);
    a.type = AnnotationKind::kHoleCallout;
    a.view = match.view;
    // Only the reference is stored; the callout lines served the comparison and are not copied.
    a.refs = {reference};
    document.annotations.push_back(std::move(a));
  }
  return added;
}

}  // namespace vantorel::core::drawing
