/*
 * Turns a stored drawing into the answer its commands give: source resolved, views projected,
 * sheets laid out, dimensions measured, and the whole written as JSON. get_drawing and
 * undo_redo_drawing both end in reproject_drawing, the first with a copy taken under the document
 * lock, the second through a callback handed to drawing_undo_redo. A failure in resolving,
 * projecting or layout ends the call with that error, so no half-filled state is returned. Text
 * and value JSON share write_state. balloon_sources wraps the same projection and layout steps as
 * functions for placing balloons.
 */
#include "core/document/drawings/drawing_results.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <mutex>
#include <shared_mutex>

#include "base/json/json.hpp"
#include "base/json/writer.hpp"
#include "core/document/drawings/sheet_layout.hpp"
#include "core/document/drawings/view_projection.hpp"
#include "core/drawing/dimensions/references.hpp"
#include "core/drawing/layout/placed_view.hpp"
#include "core/document/store/drawing_history.hpp"
#include "core/drawing/projection/view_json.hpp"

namespace vantorel::core::document {

namespace pj = drawing::projection;
using operation::ErrorCode;
using operation::OpError;

namespace {

// No default case, so a compiler that warns on switches can point at a kind added later. A part
// leaves the switch and takes the final return, as would a value outside the enum.
std::string_view source_kind_word(drawing::SourceKind kind) {
  switch (kind) {
    case drawing::SourceKind::kAssembly: return "assembly";
    case drawing::SourceKind::kStep: return "step";
    case drawing::SourceKind::kPart: break;
  }
  return "part";
}

// The edges a view's answer lists, the pieces of a circle drawn whole (a
// ring's outline in four quarters, a loft's rims) folded into that circle.
std::vector<pj::ProjectedEdge> listed_edges(const pj::ProjectedView& projection,
                                            std::vector<pj::ProjectedEdge> edges) {
  // Arcs of one circle, drawn alike, whose ends all meet another's end.
  const double tol =
      std::max({projection.max.x - projection.min.x, projection.max.y - projection.min.y, 1.0}) *
      1e-6;
  // The tolerance is a millionth of the longer side of the view's box, with the side taken as at
  // least 1: a 400 by 300 box gives 0.0004, a 0.5 by 0.2 box gives 0.000001.
  const auto same = [&](pj::Point2 a, pj::Point2 b) {
    return std::abs(a.x - b.x) <= tol && std::abs(a.y - b.y) <= tol;
  };
  // The arcs by their centres' x, each circle's pieces found among those
  // within the tolerance of it.
  std::vector<std::size_t> arcs;
  for (std::size_t i = 0; i < edges.size(); ++i)
    if (edges[i].shape == pj::SummaryShape::Arc && edges[i].center && edges[i].radius)
      arcs.push_back(i);
  // The order lets the search below stop at the first centre too far right instead of comparing
  // every pair of arcs. Only indices are sorted, so the edges keep their listing order.
  std::ranges::stable_sort(
      arcs, [&](std::size_t a, std::size_t b) { return edges[a].center->x < edges[b].center->x; });
  // Marks arcs already folded into a circle. Arcs of a group that is turned down stay unmarked and
  // can still start or join a later group.
  std::vector<char> taken(edges.size(), 0);
  for (std::size_t n = 0; n < arcs.size(); ++n) {
    const std::size_t i = arcs[n];
    const pj::ProjectedEdge& first = edges[i];
    if (taken[i]) continue;
    std::vector<std::size_t> circle{i};
    for (std::size_t m = n + 1;
         m < arcs.size() && edges[arcs[m]].center->x <= first.center->x + tol; ++m) {
      const std::size_t k = arcs[m];
      const pj::ProjectedEdge& e = edges[k];
      if (!taken[k] && e.visible == first.visible && e.tangent == first.tangent &&
          std::abs(*e.radius - *first.radius) <= tol && same(*e.center, *first.center))
        circle.push_back(k);
    }
    // An arc's own ends do not count, so each end needs a partner on another piece. Quarters
    // ending at 0, 90, 180 and 270 degrees all pass; without the one from 0 to 90, the ends at 0
    // and 90 meet nothing and the other three stay arcs.
    const auto meets = [&](pj::Point2 q, std::size_t own) {
      return std::ranges::any_of(circle, [&](std::size_t o) {
        return o != own && (same(edges[o].a, q) || same(edges[o].b, q));
      });
    };
    if (circle.size() < 2 || !std::ranges::all_of(circle, [&](std::size_t k) {
          return meets(edges[k].a, k) && meets(edges[k].b, k);
        }))
      continue;
    // Listed on the piece listed first.
    std::ranges::sort(circle);
    // After the sort, the front index is the earliest in the listing. The references into edges
    // stay valid because the vector is never resized here.
    pj::ProjectedEdge& head = edges[circle.front()];
    for (const std::size_t k : circle) {
      taken[k] = 1;
      // The head's own id goes in first, so parts names the full set of pieces.
      head.parts.push_back(edges[k].id);
      // The other pieces are not erased: they stay in the list as arcs and point to the head
      // through part_of.
      if (k != circle.front()) edges[k].part_of = head.id;
    }
    head.shape = pj::SummaryShape::Circle;
  }
  return edges;
}

void write_state(base::json::Writer& w, const DrawingState& s) {
  w.begin_object();
  w.key("modelId");
  w.string(s.model_id);
  w.key("revision");
  w.u64(s.revision);
  w.key("dirty");
  w.boolean(s.dirty);
  w.key("document");
  base::json::Mapping<drawing::DrawingDocument>::write(w, s.document);
  w.key("sheets");
  w.begin_array();
  for (const drawing::RenderedSheet& sheet : s.sheets) drawing::write_rendered_sheet(w, sheet);
  w.end_array();
  w.key("views");
  w.begin_array();
  for (const ViewResult& v : s.views) {
    // The projection is shared and const, so the filtered and folded edges go into a separate
    // object. The box and circles are passed on unfiltered.
    pj::ProjectedView shown;
    shown.id = v.id;
    shown.min = v.projection->min;
    shown.max = v.projection->max;
    shown.circles = v.projection->circles;
    // The edges the view's sheets draw, by the rule the sheets are drawn by.
    const drawing::View* view = drawing::DrawingDocument::find_view(s.document.views, v.id);
    // A view id that the document does not hold falls back to the default display settings.
    const drawing::ViewDisplay display = view ? drawing::view_display(*view) : drawing::ViewDisplay{};
    for (const pj::ProjectedEdge& e : v.projection->edges)
      if (e.drawn && drawing::view_line_layer(e.visible, e.tangent, display)) shown.edges.push_back(e);
    // Folding runs after the filter, so a circle with a piece left out is not closed and its
    // remaining arcs are listed as arcs. The full projection serves only to size the tolerance.
    shown.edges = listed_edges(*v.projection, std::move(shown.edges));
    pj::write_projected_view(w, shown);
  }
  w.end_array();
  // Absent values leave their key out altogether instead of writing null, and so does an empty
  // bill of materials below.
  if (s.source_model_id) {
    w.key("sourceModelId");
    w.string(*s.source_model_id);
  }
  if (s.source_revision) {
    w.key("sourceRevision");
    w.u64(*s.source_revision);
  }
  w.key("sourceKind");
  w.string(source_kind_word(s.source_kind));
  if (!s.bom.empty()) {
    w.key("bom");
    w.begin_array();
    for (const DrawingBomRow& row : s.bom) {
      w.begin_object();
      w.key("item");
      w.string(row.item);
      w.key("name");
      w.string(row.name);
      w.key("quantity");
      w.u64(row.quantity);
      w.key("components");
      w.begin_array();
      for (const std::string& c : row.components) w.string(c);
      w.end_array();
      w.end_object();
    }
    w.end_array();
  }
  w.key("warnings");
  w.begin_array();
  for (const std::string& warning : s.warnings) w.string(warning);
  w.end_array();
  w.end_object();
}

}  // namespace

std::string drawing_state_json(const DrawingState& state) {
  base::json::Writer w;
  write_state(w, state);
  return std::move(w).text();
}

base::json::Value drawing_state_value(const DrawingState& state) {
  base::json::Writer w = base::json::Writer::value_builder();
  write_state(w, state);
  return std::move(w).value();
}

drawing::LayoutSources layout_sources(const DrawingSource& source) {
  drawing::LayoutSources sources;
  sources.holes = source.holes;
  sources.threads = source.threads;
  sources.bom_rows = source.bom;
  sources.balloons = drawing::BalloonOptions{2.0, 12.0, drawing::BalloonSide::kAround};
  return sources;
}

drawing::BalloonSources balloon_sources(const std::shared_ptr<const DrawingSource>& source) {
  drawing::BalloonSources b;
  // The functions hold the shared pointer by value, which keeps the source alive as long as they
  // exist. It is dereferenced unchecked, so it must not be null. Of a projection error only the
  // message is passed on.
  b.project_views = [source](const drawing::DrawingDocument& d) -> base::Result<drawing::Projections, std::string> {
    auto p = project_views_parallel(d, *source);
    if (!p) return base::Err(std::move(p.error().message));
    return std::move(p).value();
  };
  if (source->bom) {
    // Indexed by the enum's numeric value, so the three structures must be numbered 0 to 2, and a
    // further one needs a larger array.
    std::array<std::vector<drawing::BomRowItem>, 3> rows;
    const drawing::BomStructure structures[] = {drawing::BomStructure::kTop, drawing::BomStructure::kIndented,
                                                drawing::BomStructure::kFlat};
    for (const drawing::BomStructure structure : structures) {
      for (const drawing::BomRow& row : source->bom->of(structure))
        rows[static_cast<std::size_t>(structure)].push_back({row.item, row.components});
    }
    b.bom = std::move(rows);
  }
  b.edge_component_path = drawing::edge_component_path;
  // The deepest row counting the path, or else one of its ancestors.
  b.find_bom_row = [](const std::vector<drawing::BomRowItem>& rows,
                      std::string_view path) -> const drawing::BomRowItem* {
    // For "a/b/c" the rows are searched for "a/b/c", then "a/b", then "a", and null is returned
    // when no slash is left to cut at. Going from the last row to the first makes the later row
    // win when several hold the same path. The result points into rows and lasts only as long as
    // they do.
    while (true) {
      for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (std::find(it->components.begin(), it->components.end(), path) != it->components.end()) return &*it;
      const std::size_t slash = path.rfind('/');
      if (slash == std::string_view::npos) return nullptr;
      path = path.substr(0, slash);
    }
  };
  b.layout = [source](const drawing::DrawingDocument& d, const drawing::Projections& projections, double spacing,
                      drawing::op::BalloonSide side) {
    drawing::LayoutSources sources = layout_sources(*source);
    sources.balloons.spacing = spacing;
    // The cast goes by number, so both enums must list the sides in the same order.
    sources.balloons.side = static_cast<drawing::BalloonSide>(side);
    std::vector<drawing::LaidOutSheet> out;
    for (const drawing::RenderedSheet& sheet : layout_drawing_sheets(d, projections, sources)) {
      drawing::LaidOutSheet laid;
      for (const drawing::SheetView& v : sheet.views)
        laid.views.push_back({v.id, {v.position.x, v.position.y}, {v.anchor.x, v.anchor.y}, v.scale});
      for (const drawing::SheetItem& item : sheet.items) {
        // Circles are the only shapes passed on, each with its item's ann; there is no filter on
        // what a circle belongs to.
        if (const auto* c = std::get_if<drawing::SheetCircle>(&item.shape))
          laid.circles.push_back({{c->c.x, c->c.y}, c->r, item.ann});
      }
      out.push_back(std::move(laid));
    }
    return out;
  };
  return b;
}

base::Result<std::vector<drawing::RenderedSheet>, OpError> guarded_sheet_layout(
    const std::function<std::vector<drawing::RenderedSheet>()>& layout) {
  try {
    return layout();
  } catch (...) {
    // The exception has to be picked up inside the handler, while it is still the current one.
    return base::Err(
        OpError::make(ErrorCode::kPanic, "drawing layout crashed: " + pj::panic_message(std::current_exception())));
  }
}

base::Result<DrawingState, OpError> get_drawing(const ModelStore& store, const std::string& model_id) {
  auto found = store.find_drawing(model_id);
  if (!found) return base::Err(std::move(found.error()));
  const std::shared_ptr<OpenDrawing>& drawing = found.value();
  drawing::DrawingDocument copy;
  std::uint64_t revision = 0;
  bool dirty = true;
  {
    // Document, revision and saved revision are read under one lock so that they belong together.
    // The lock is released before the projection, which would otherwise hold up writers and which
    // takes the same lock again itself.
    std::shared_lock lock(drawing->document_lock);
    copy = drawing->document;
    revision = drawing->revision;
    // A drawing never saved is dirty. One saved at revision 3 is clean at 3 and dirty at 4.
    dirty = !(drawing->saved_revision && *drawing->saved_revision == revision);
  }
  return reproject_drawing(store, drawing, std::move(copy), revision, dirty);
}

// Works on its own copy of the document, so the measured values reach the answer and not the
// stored drawing. The caller must not hold document_lock, which is taken further down.
base::Result<DrawingState, OpError> reproject_drawing(const ModelStore& store, const std::shared_ptr<OpenDrawing>& drawing,
                                                      drawing::DrawingDocument document, std::uint64_t revision,
                                                      bool dirty) {
  auto resolved = resolve_drawing_source(store, drawing);
  if (!resolved) return base::Err(std::move(resolved.error()));
  const std::shared_ptr<const DrawingSource> source = resolved.value().source;
  DrawingState state;
  state.warnings = std::move(resolved.value().warnings);

  auto projections = project_views_parallel(document, *source);
  if (!projections) return base::Err(std::move(projections.error()));

  auto sheets = guarded_sheet_layout(
      [&] { return layout_drawing_sheets(document, projections.value(), layout_sources(*source)); });
  if (!sheets) return base::Err(std::move(sheets.error()));
  state.sheets = std::move(sheets).value();

  for (drawing::Dimension& dimension : document.dimensions) {
    // Points into state.sheets, which must not change while this loop runs. The first sheet result
    // with the dimension's id wins.
    const drawing::DimensionResult* match = nullptr;
    for (const drawing::RenderedSheet& sheet : state.sheets) {
      for (const drawing::DimensionResult& r : sheet.dimensions) {
        if (r.id == dimension.id) {
          match = &r;
          break;
        }
      }
      if (match != nullptr) break;
    }
    // A dimension that no sheet reports loses its old value instead of showing an outdated one. If
    // 40 is stored and the source now measures 50, the answer says 50.
    dimension.value = match != nullptr ? match->value : std::nullopt;
    if (match != nullptr && match->error) state.warnings.push_back("dimension " + dimension.id + ": " + *match->error);
  }
  for (const drawing::RenderedSheet& sheet : state.sheets)
    state.warnings.insert(state.warnings.end(), sheet.warnings.begin(), sheet.warnings.end());

  for (const drawing::View& view : document.views) {
    // A detail has no projection looked up under its own id; it shares its parent's. A view whose
    // key finds nothing is left out, so views can be shorter than the document's list.
    const std::string key = view.type == drawing::ViewKind::kDetail ? view.parent.value_or("") : view.id;
    if (auto it = projections.value().find(key); it != projections.value().end())
      state.views.push_back({view.id, it->second});
  }
  {
    std::shared_lock lock(drawing->document_lock);
    state.source_model_id = drawing->source_model_id;
    state.source_kind = drawing->source_kind;
  }
  // Just the top structure is reported; the indented and flat rows serve balloon_sources.
  if (source->bom) {
    for (const drawing::BomRow& row : source->bom->top)
      state.bom.push_back({row.item, row.name, row.quantity, row.components});
  }
  // The id was read after the projection, so the drawing may have been pointed at another source
  // meanwhile. If it went from m1 to m2, the revision of m1 is left out instead of being paired
  // with m2.
  if (state.source_model_id && *state.source_model_id == source->model_id) state.source_revision = source->revision;
  state.model_id = drawing->id;
  state.revision = revision;
  state.dirty = dirty;
  // Moved last, because the loops above still read the document.
  state.document = std::move(document);
  return state;
}

base::Result<base::json::Value, OpError> undo_redo_drawing(const ModelStore& store, const std::string& model_id,
                                                           bool undo) {
  auto found = store.find_drawing(model_id);
  if (!found) return base::Err(std::move(found.error()));
  const std::shared_ptr<OpenDrawing> drawing = found.value();
  // Captures locals by reference, so it must not be kept beyond this call. The document is copied
  // on its way into reproject_drawing, which leaves the one handed in unchanged.
  const DrawingReprojection reproject = [&](const drawing::DrawingDocument& document, std::uint64_t revision,
                                            bool dirty) -> base::Result<base::json::Value, OpError> {
    auto state = reproject_drawing(store, drawing, document, revision, dirty);
    if (!state) return base::Err(std::move(state.error()));
    return drawing_state_value(state.value());
  };
  return drawing_undo_redo(store, model_id, undo, reproject);
}

}  // namespace vantorel::core::document
