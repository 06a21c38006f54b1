/*
 * Turns a drawing document and its projections into rendered sheets. Projected geometry is first
 * copied into the layout's own shapes, then each view that has a projection gets a position, scale
 * and centre. Labels are worked out separately from the document alone, so a missing projection
 * never shifts a letter. The last function runs these steps once and hands the same placed views
 * and labels to the layout of each sheet.
 */
#include "core/document/drawings/sheet_layout.hpp"

#include <cmath>
#include <map>

namespace vantorel::core::document {

namespace pj = drawing::projection;
using drawing::PlanePoint;

namespace {

PlanePoint plane(const pj::Point2& p) { return {p.x, p.y}; }

drawing::SheetShape sheet_shape(const pj::ViewCurve& curve) {
  if (const auto* l = std::get_if<pj::LineCurve>(&curve)) return drawing::SheetLine{plane(l->a), plane(l->b)};
  if (const auto* a = std::get_if<pj::ArcCurve>(&curve))
    return drawing::SheetArc{plane(a->center), a->radius, a->start, a->sweep};
  if (const auto* c = std::get_if<pj::CircleCurve>(&curve)) return drawing::SheetCircle{plane(c->center), c->radius};
  // Polyline is the one alternative left here; std::get throws if the variant holds anything else,
  // so a new curve kind needs its own branch above.
  drawing::SheetPolyline poly;
  for (const pj::Point2& p : std::get<pj::PolylineCurve>(curve).points) poly.pts.push_back(plane(p));
  return poly;
}

// An inverted box, with min above max on either axis, yields the origin. The negated comparisons
// also catch NaN, which a plain min > max test would let through.
PlanePoint box_centre(const PlanePoint& min, const PlanePoint& max) {
  if (!(min.x <= max.x) || !(min.y <= max.y)) return {0, 0};
  return {(min.x + max.x) / 2, (min.y + max.y) / 2};
}

// NaN, infinity, zero and negative values all fail, which sends the caller on to its next
// fallback.
bool usable(double s) { return std::isfinite(s) && s > 0; }

}  // namespace

std::string view_letter(std::uint64_t index) {
  std::string letters;
  std::uint64_t n = index + 1;
  while (n > 0) {
    // There is no zero digit in this numbering, so one is taken off before each division. Index 27
    // starts as n = 28: 27 % 26 gives B, n becomes 1, then 0 gives A, making "AB".
    --n;
    letters.insert(letters.begin(), static_cast<char>('A' + n % 26));
    n /= 26;
  }
  return letters;
}

drawing::ViewProjection layout_projection(const pj::ProjectedView& view) {
  drawing::ViewProjection out;
  for (const pj::ProjectedPiece& piece : view.pieces)
    out.pieces.push_back({sheet_shape(piece.geometry), piece.key, piece.visible, static_cast<std::uint8_t>(piece.style)});
  for (const pj::ProjectedEdge& e : view.edges) {
    drawing::ViewEdge edge;
    edge.id = e.id;
    edge.shape = static_cast<std::uint8_t>(e.shape);
    edge.a = plane(e.a);
    edge.b = plane(e.b);
    if (e.center) edge.center = plane(*e.center);
    edge.radius = e.radius;
    if (e.hole) {
      drawing::EdgeHoleInfo hole;
      hole.thru = e.hole->thru;
      // Depth is copied just for blind holes; a through hole keeps the field's default.
      if (!e.hole->thru) hole.depth = e.hole->depth;
      edge.hole = hole;
    } else {
      edge.hole = std::nullopt;
    }
    out.edges.push_back(std::move(edge));
  }
  for (const pj::ProjectedCircle& c : view.circles) {
    drawing::ViewCircle circle;
    circle.center = plane(c.center);
    circle.a = plane(c.a);
    circle.b = plane(c.b);
    circle.radius = c.radius;
    circle.axis_along_view = c.axis_along_view;
    circle.full = c.full;
    circle.hole = c.hole;
    circle.mouth_rounds = c.mouth_rounds;
    out.circles.push_back(circle);
  }
  // A hatch that is present but has no loops stays present in the copy, distinct from no hatch at
  // all.
  if (view.hatch) {
    std::vector<std::vector<PlanePoint>> loops;
    for (const pj::ViewLoop& loop : *view.hatch) {
      std::vector<PlanePoint>& l = loops.emplace_back();
      for (const pj::Point2& p : loop) l.push_back(plane(p));
    }
    out.hatch = std::move(loops);
  }
  out.min = plane(view.min);
  out.max = plane(view.max);
  return out;
}

std::vector<drawing::PlacedView> place_views(const drawing::DrawingDocument& document, const drawing::Projections& projections) {
  // Views that share a projection share its layout copy.
  std::map<const pj::ProjectedView*, std::shared_ptr<const drawing::ViewProjection>> copies;
  std::vector<drawing::PlacedView> placed;
  for (const drawing::View& view : document.views) {
    const bool detail = view.type == drawing::ViewKind::kDetail;
    // A detail view is looked up by its parent's id, so it is dropped when the parent has no
    // projection.
    const std::string key = detail ? view.parent.value_or("") : view.id;
    const auto found = projections.find(key);
    // Skipped views leave no gap, so an index into the result need not match one into
    // document.views.
    if (found == projections.end() || !found->second) continue;
    // The first lookup inserts a null pointer, filled just below; later views with the same
    // projection reuse it.
    auto& copy = copies[found->second.get()];
    if (!copy) copy = std::make_shared<const drawing::ViewProjection>(layout_projection(*found->second));

    const drawing::SheetDef settings = drawing::DrawingDocument::view_sheet_settings(document, view);
    const drawing::PaperSize paper = drawing::sheet_paper_size(settings.size, settings.orientation);
    drawing::PlacedView pv;
    pv.is_detail = detail;
    pv.view = view;
    pv.projection = copy;
    const PlanePoint centre = box_centre(copy->min, copy->max);
    if (detail) {
      pv.detail_center = view.center ? PlanePoint{(*view.center)[0], (*view.center)[1]} : centre;
      // A given radius is raised to at least 1e-6, so 0 becomes 1e-6 rather than the default 10.
      pv.detail_radius = view.radius ? std::max(*view.radius, 1e-6) : 10.0;
    }
    pv.position = view.position ? PlanePoint{(*view.position)[0], (*view.position)[1]}
                                : PlanePoint{paper.width / 2, paper.height / 2};
    // For a detail view this reads detail_center, so it must come after the block that sets it.
    pv.model_center = detail ? pv.detail_center : centre;
    // An unusable scale counts as absent: a view scale of 0 falls through to the sheet's, then to
    // 1.
    if (view.scale && usable(view.scale->value)) pv.scale = view.scale->value;
    else if (settings.scale && usable(settings.scale->value)) pv.scale = settings.scale->value;
    else pv.scale = 1.0;
    placed.push_back(std::move(pv));
  }
  return placed;
}

drawing::ViewLabels view_labels(const drawing::DrawingDocument& document) {
  drawing::ViewLabels labels;
  std::uint64_t counter = 0;
  for (const drawing::View& view : document.views) {
    if (view.type == drawing::ViewKind::kStandard) continue;
    labels[view.id] = view.label ? *view.label : view_letter(counter);
    // Counts views with their own label too: a section labelled "S" followed by an unlabelled
    // detail gives "S" and "B".
    ++counter;
  }
  return labels;
}

std::vector<drawing::RenderedSheet> layout_drawing_sheets(const drawing::DrawingDocument& document,
                                                          const drawing::Projections& projections,
                                                          const drawing::LayoutSources& sources) {
  const std::vector<std::string> ids = drawing::DrawingDocument::sheet_ids(document);
  const std::vector<drawing::PlacedView> placed = place_views(document, projections);
  const drawing::ViewLabels labels = view_labels(document);
  std::vector<drawing::RenderedSheet> sheets;
  // The loop does not filter views by sheet; each call receives the full list with the sheet's
  // index, id and the total count.
  for (std::size_t i = 0; i < ids.size(); ++i)
    sheets.push_back(drawing::layout_sheet(document, placed, labels, i, ids[i], ids.size(), sources));
  return sheets;
}

}  // namespace vantorel::core::document
