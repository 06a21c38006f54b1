/*
 * Lays out one sheet by running a series of passes that append to one shared SheetBuilder, so the
 * order of the calls is the order of the finished items. The main function first draws the frame,
 * then picks the placed views that belong to the sheet, draws them and records their boxes. Those
 * boxes feed the overlap check, the dimension pass and the annotation pass, and the annotations
 * also receive the dimension results. While a view's items are drawn, the builder's current_view
 * names the view they belong to, so the helpers set it and clear it again when done. Problems are
 * collected as warnings and do not stop the layout.
 */
#include "core/drawing/sheets/layout_sheet.hpp"

#include "core/drawing/annotations/annotation_pass.hpp"
#include "core/drawing/annotations/sheet_annotations.hpp"
#include "core/drawing/dimensions/dimension_pass.hpp"
#include "core/drawing/layout/occupancy.hpp"
#include "core/drawing/layout/sheet_frame.hpp"
#include "core/drawing/layout/view_frame.hpp"

namespace vantorel::core::drawing {

namespace {

// Returns a pointer into the given vector, valid only while that vector is unchanged, or null when
// no view has the id. With duplicate ids the first one wins.
const PlacedView* find_placed(const std::vector<PlacedView>& views, std::string_view id) {
  for (const PlacedView& v : views) {
    if (v.view.id == id) return &v;
  }
  return nullptr;
}

// The result views the string stored in the map, so it must not outlive the labels. An id without
// a label gives an empty designation.
std::string_view designation(const ViewLabels& labels, const std::string& id) {
  const auto it = labels.find(id);
  return it == labels.end() ? std::string_view() : std::string_view(it->second);
}

// Cutting-plane lines and detail circles on the parents of this sheet, and
// the warning for a section or detail view on it without a placed parent.
void draw_parent_marks(SheetBuilder& b, const DrawingDocument& document, const std::vector<PlacedView>& placed,
                       const ViewLabels& labels, std::string_view sheet_id, std::vector<std::string>& warnings) {
  // Walks the views of the whole drawing, not just this sheet's, because a section placed on
  // another sheet still marks its parent here.
  for (const PlacedView& pv : placed) {
    const View& v = pv.view;
    if (v.type == ViewKind::kStandard) continue;
    const PlacedView* parent = v.parent ? find_placed(placed, *v.parent) : nullptr;
    if (!parent) {
      // The warning goes to the sheet that holds the orphaned view; otherwise laying out a drawing
      // of several sheets would repeat it on every one.
      if (view_sheet_id(document, v) == sheet_id) warnings.push_back("view " + v.id + ": parent view not found");
      continue;
    }
    // From here on the parent's sheet decides, not the sheet of the section or detail itself.
    if (view_sheet_id(document, parent->view) != sheet_id) continue;
    // The mark is drawn over the parent, so it is tagged with the parent's id although the loop is
    // at the child.
    b.current_view = parent->view.id;
    const std::string_view g = designation(labels, v.id);
    if (v.type == ViewKind::kSection && v.plane) {
      // A parent without a projection has no bounds, so both corners fall back to the default
      // point.
      const PlanePoint lo = parent->projection ? parent->projection->min : PlanePoint{};
      const PlanePoint hi = parent->projection ? parent->projection->max : PlanePoint{};
      draw_cutting_plane(b, parent->mapping(), lo, hi, *v.plane, g);
    } else if (v.type == ViewKind::kDetail) {
      // Centre and radius come from the detail's own placement, but they are mapped to the sheet
      // with the parent's mapping.
      draw_detail_circle(b, parent->mapping(), pv.detail_center, pv.detail_radius, g);
    }
  }
  // Without this reset the items of later passes could carry the tag of the last parent.
  b.current_view.reset();
}

void draw_threads(SheetBuilder& b, const DrawingDocument& document, const std::vector<const PlacedView*>& on_sheet,
                  const std::vector<CachedThread>& threads) {
  for (const PlacedView* pv : on_sheet) {
    const auto axes = view_frame(document, pv->view);
    if (!axes) continue;
    // Stays empty except for section views, where the thread shapes also depend on where the
    // cutting plane lies.
    std::optional<ModelVector> origin;
    if (pv->view.type == ViewKind::kSection) origin = section_plane_origin(document, pv->view);
    b.current_view = pv->view.id;
    const bool hidden = view_display(pv->view).hidden;
    for (const CachedThread& t : threads) {
      for (const DrawnShape& s : cosmetic_thread_shapes(*axes, origin, hidden, t)) draw_view_shape(b, *pv, s.shape, s.layer);
    }
  }
  b.current_view.reset();
}

// Whether two view boxes share more than an edge. A view that drew nothing
// has an empty box and overlaps nothing.
bool boxes_overlap(const SheetView& a, const SheetView& b) {
  // Strict comparisons make touching boxes count as apart: with x ranges 80 to 120 and 120 to 160,
  // the test 120 < 120 fails.
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// One warning per view whose drawing lies over views before it on the sheet:
// a view added without a position lands at the sheet's centre when no free
// place is left, and the lines of both would be drawn through each other
// unnoticed.
void warn_overlapping_views(const std::vector<SheetView>& views, std::vector<std::string>& warnings) {
  // Starts at the second view, as the first has nothing before it. Comparing only with earlier
  // views reports a pair once, under the later view's name.
  for (std::size_t j = 1; j < views.size(); ++j) {
    std::vector<std::string_view> under;
    for (std::size_t i = 0; i < j; ++i)
      if (boxes_overlap(views[i], views[j])) under.push_back(views[i].id);
    if (under.empty()) continue;
    std::string names;
    for (std::string_view id : under) names += (names.empty() ? "" : ", ") + std::string(id);
    warnings.push_back("view " + views[j].id + " overlaps " + (under.size() == 1 ? "view " : "views ") + names +
                       " on the sheet; move it to a free place or choose a smaller scale");
  }
}

}  // namespace

RenderedSheet layout_sheet(const DrawingDocument& document, const std::vector<PlacedView>& placed_views,
                           const ViewLabels& labels, std::uint64_t sheet_index, std::string_view sheet_id,
                           std::uint64_t sheet_count, const LayoutSources& sources) {
  const EffectiveSheet sheet = effective_sheet(document, sheet_index);
  RenderedSheet out;
  SheetBuilder builder;
  draw_sheet_frame(builder, document, sheet, sheet_index, sheet_count);

  std::vector<const PlacedView*> on_sheet;
  std::vector<ViewOnSheet> views;
  // A named empty list lets the conditional below yield a reference in both cases; with a
  // temporary in its place the projection's edges would be copied.
  static const std::vector<ViewEdge> kNoEdges;
  for (const PlacedView& pv : placed_views) {
    if (view_sheet_id(document, pv.view) != sheet_id) continue;
    const SheetView where = draw_view_contents(builder, pv, labels, sheet.scale);
    out.views.push_back(where);
    // The pointers refer to the caller's placed_views, which outlives this call.
    on_sheet.push_back(&pv);
    const std::vector<ViewEdge>& edges = pv.projection ? pv.projection->edges : kNoEdges;
    views.push_back({pv.view.id, pv.mapping(), ViewBox{where.min, where.max}, ViewReferences::over(edges),
                     pv.projection.get(), view_frame(document, pv.view)});
  }
  builder.current_view.reset();
  // Needs the boxes of all views on the sheet, so it runs after the loop; its warnings come before
  // those about missing parents.
  warn_overlapping_views(out.views, out.warnings);
  draw_parent_marks(builder, document, placed_views, labels, sheet_id, out.warnings);
  draw_threads(builder, document, on_sheet, sources.threads);

  const DimensionPassOutput dims = run_dimension_pass(document, sheet_id, views, builder,
                                                      frame_inside(sheet.width, sheet.height));
  out.dimensions = dims.results;
  // A null pointer tells the annotation pass that there are no rows, as when the source is not an
  // assembly.
  const BomRows* rows = sources.bom_rows ? &*sources.bom_rows : nullptr;
  lay_out_sheet_annotations({document, sheet_id, out.views, views, dims, rows, sources.balloons, sheet.width,
                             sheet.height, &sources.holes},
                            builder, out.warnings);

  out.id = std::string(sheet_id);
  // Moving the items out must wait until the annotation pass, the last to append, has finished.
  out.items = std::move(builder.items);
  out.name = sheet.name;
  out.index = sheet_index;
  out.width = sheet.width;
  out.height = sheet.height;
  return out;
}

}  // namespace vantorel::core::drawing
