/*
 * Adds one balloon for each bill-of-materials row that has a usable edge in one view and no
 * balloon there yet, then pins the new balloons where a layout pass drew them. Control runs
 * straight through: checks, projection, view choice, optional clearing, edge choice per row,
 * annotation creation, layout. Edges and rows meet only through the source's callables, which turn
 * a reference into a component path and a path into a row. Refusals all come before the first
 * change, so an error leaves the document as it was.
 */
#include "core/drawing/ops/auto_balloon.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

namespace vantorel::core::drawing {

namespace {

using projection::ProjectedEdge;
using projection::SummaryShape;

constexpr double kDefaultSpacing = 2.0;  // mm, the layout's own default
constexpr double kMaxSpacing = 100.0;
// Balloon circles are 4.5 mm in radius; the 0.6 mm leader dot is not one.
constexpr double kBalloonRadius = 4.499999;

// Rounds to 4 decimals, halves away from zero: 200.00008 becomes 200.0001.
double round4(double v) { return std::round(v * 10000.0) / 10000.0; }

// A circle counts by its circumference, so radius 10 gives about 62.8 and beats a 60 mm line.
// Anything else, including a circle without a radius, counts by the straight distance between its
// ends.
double edge_length(const ProjectedEdge& e) {
  if (e.shape == SummaryShape::Circle && e.radius) return 2.0 * std::numbers::pi * *e.radius;
  return std::hypot(e.b.x - e.a.x, e.b.y - e.a.y);
}

// Circles and points are anchored at their start, the rest at their middle: a circle "post/b0:e2"
// gives "post/b0:e2.start".
std::string reference_of(const ProjectedEdge& e) {
  const bool at_start = e.shape == SummaryShape::Circle || e.shape == SummaryShape::Point;
  return e.id + (at_start ? ".start" : ".mid");
}

// Null means the reference belongs to no row, whether a callable is unset, the reference has no
// component path or no row counts that path.
const BomRowItem* row_of(const BalloonSources& s, const std::vector<BomRowItem>& rows, std::string_view ref) {
  if (!s.edge_component_path || !s.find_bom_row) return nullptr;
  const auto path = s.edge_component_path(ref);
  if (!path) return nullptr;
  return s.find_bom_row(rows, *path);
}

}  // namespace

base::Result<std::uint64_t, std::string> run_auto_balloon(DrawingDocument& document, const BalloonSources& source,
                                                          const op::AutoBalloon& request) {
  // NaN and infinity are refused too; 0 and 100 themselves are accepted.
  if (request.spacing && !(std::isfinite(*request.spacing) && *request.spacing >= 0.0 &&
                           *request.spacing <= kMaxSpacing)) {
    return base::Err(std::string("spacing must be between 0 and 100 mm"));
  }
  if (!source.bom) return base::Err(std::string("balloons need an assembly drawing"));
  if (!source.project_views) return base::Err(std::string("internal: no projection"));
  auto projected = source.project_views(document);
  if (!projected) return base::Err(std::move(projected.error()));
  const Projections& projections = projected.value();

  const View* view = nullptr;
  if (request.view) {
    const auto it = std::ranges::find(document.views, *request.view, &View::id);
    if (it == document.views.end()) return base::Err("no view '" + *request.view + "'");
    view = &*it;
  } else {
    // With no view named, the first isometric view wins, then the first view of the list.
    const auto iso = std::ranges::find(document.views, std::optional(ViewOrientation::kIso), &View::orientation);
    if (iso != document.views.end()) view = &*iso;
    else if (!document.views.empty()) view = &document.views.front();
    else return base::Err(std::string("the drawing has no views"));
  }
  const std::string shown = view->type == ViewKind::kDetail ? view->parent.value_or("") : view->id;
  const auto found = projections.find(shown);
  if (found == projections.end() || !found->second) return base::Err(std::string("the view has no projection"));
  const projection::ProjectedView& projection = *found->second;
  const std::string view_id = view->id;  // the view list may change below

  // Must run before the ballooned rows are collected below; otherwise the removed balloons would
  // still block their rows.
  if (request.replace) {
    std::erase_if(document.annotations,
                  [&](const Annotation& a) { return a.type == AnnotationKind::kBalloon && a.view == view_id; });
  }
  // The first table in annotation order decides. With no table, or one without a structure, the
  // top-level rows are used.
  const auto table = std::ranges::find(document.annotations, AnnotationKind::kBomTable, &Annotation::type);
  const BomStructure structure =
      table != document.annotations.end() && table->structure ? *table->structure : BomStructure::kTop;
  // The enum value is the index, so its order has to match the array's.
  const std::vector<BomRowItem>& rows = (*source.bom)[static_cast<std::size_t>(structure)];

  std::set<std::string> ballooned;
  for (const Annotation& a : document.annotations) {
    if (a.type != AnnotationKind::kBalloon || a.view != view_id || a.refs.empty()) continue;
    if (const BomRowItem* row = row_of(source, rows, a.refs[0])) ballooned.insert(row->item);
  }

  std::vector<std::string> references;  // per row that gets a balloon, in row order
  for (const BomRowItem& row : rows) {
    if (ballooned.contains(row.item)) continue;
    const ProjectedEdge* best = nullptr;
    double best_length = 0.0;
    for (const ProjectedEdge& e : projection.edges) {
      // Ids containing ":s" never carry a balloon, however long the edge.
      if (!e.drawn || !e.visible || e.id.find(":s") != std::string::npos) continue;
      const BomRowItem* owner = row_of(source, rows, e.id);
      if (owner == nullptr || owner->item != row.item) continue;
      const double length = edge_length(e);
      // Equal lengths go to the later edge.
      if (best == nullptr || length >= best_length) {
        best = &e;
        best_length = length;
      }
    }
    if (best != nullptr) references.push_back(reference_of(*best));
  }
  // Nothing to add is a success; with replace, the old balloons are already gone here.
  if (references.empty()) return std::uint64_t{0};

  std::vector<std::string> added;
  for (std::string& reference : references) {
    Annotation a;
    // The id is taken from the list as grown so far, so each balloon must be appended before the
    // next id is asked for.
    a.id = next_annotation_id(document.annotations);
    a.type = AnnotationKind::kBalloon;
    a.view = view_id;
    a.refs = {std::move(reference)};
    added.push_back(a.id);
    document.annotations.push_back(std::move(a));
  }

  // Runs after the new balloons are in the document, since the layout has to draw them. Without a
  // layout they keep no position.
  if (source.layout) {
    const auto sheets = source.layout(document, projections, request.spacing.value_or(kDefaultSpacing),
                                      request.side.value_or(op::BalloonSide::kAround));
    for (const LaidOutSheet& sheet : sheets) {
      for (const LaidOutView& placed : sheet.views) {
        if (placed.id != view_id) continue;
        for (const LaidOutCircle& c : sheet.circles) {
          if (!(c.radius >= kBalloonRadius) || !c.annotation) continue;
          // Balloons from earlier runs keep their positions.
          if (std::ranges::find(added, *c.annotation) == added.end()) continue;
          const auto target = std::ranges::find(document.annotations, *c.annotation, &Annotation::id);
          if (target == document.annotations.end()) continue;
          // Undoes the view's placement on the sheet. With the view at x 200, scale 0.5 and anchor
          // 40, a circle at 20.123456 gives -359.753088 + 40, stored as -319.7531.
          target->position = Pair{round4((c.center.x - placed.position.x) / placed.scale + placed.anchor.x),
                                  round4((c.center.y - placed.position.y) / placed.scale + placed.anchor.y)};
        }
      }
    }
  }
  return static_cast<std::uint64_t>(added.size());
}

}  // namespace vantorel::core::drawing
