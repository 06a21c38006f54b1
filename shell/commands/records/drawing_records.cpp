/*
 * Writes drawing states, batch outcomes and export results as JSON text in one forward pass over a
 * shared JsonOut. The answer functions open an object, let the member writers append to it in call
 * order, close it and move the text out. Since nothing is sorted afterwards, the order of the
 * calls is the order the reader gets. Sheets and the document arrive as finished JSON text and are
 * inserted raw, while views are written here edge by edge and circle by circle.
 */
#include "shell/commands/records/drawing_records.hpp"

#include "base/json/json.hpp"
#include "core/drawing/layout/sheet_items.hpp"

namespace vantorel::shell::commands::records {

namespace doc = core::document;
namespace pj = core::drawing::projection;

namespace {

void point(JsonOut& out, std::string_view key, const pj::Point2& p) {
  out.key(key).begin_array().f64(p.x).f64(p.y).end_array();
}

// Writes the array alone, so a caller has to write the key first.
void texts(JsonOut& out, const std::vector<std::string>& list) {
  out.begin_array();
  for (const std::string& s : list) out.string(s);
  out.end_array();
}

// The enum value is used as an index, so the names must stay in the enum's declaration order. A
// value past the table is written as "curve" instead of reading out of bounds.
std::string_view edge_shape_word(pj::SummaryShape shape) {
  static constexpr std::string_view kNames[] = {"line", "circle", "arc", "curve", "point"};
  const auto i = static_cast<std::size_t>(shape);
  return i < std::size(kNames) ? kNames[i] : "curve";
}

// kPart leaves the switch and shares the final return with values outside the enum. Without a
// default label, compilers can warn when a new kind is not handled.
std::string_view source_kind_word(core::drawing::SourceKind kind) {
  switch (kind) {
    case core::drawing::SourceKind::kAssembly: return "assembly";
    case core::drawing::SourceKind::kStep: return "step";
    case core::drawing::SourceKind::kPart: break;
  }
  return "part";
}

// Center, radius and hole are written only when set, whereas visible and drawn are written for
// every edge, so hidden edges remain in the list and can be told apart.
void write_edge(JsonOut& out, const pj::ProjectedEdge& e) {
  out.begin_object();
  out.key("id").string(e.id);
  out.key("shape").string(edge_shape_word(e.shape));
  point(out, "a", e.a);
  point(out, "b", e.b);
  if (e.center) point(out, "center", *e.center);
  if (e.radius) out.key("radius").f64(*e.radius);
  out.key("visible").boolean(e.visible);
  out.key("drawn").boolean(e.drawn);
  out.key("depth").f64(e.depth);
  if (e.hole) {
    out.key("hole").begin_object();
    out.key("diameter").f64(e.hole->diameter);
    out.key("thru").boolean(e.hole->thru);
    out.key("depth").f64(e.hole->depth);
    out.end_object();
  }
  out.end_object();
}

void write_circle(JsonOut& out, const pj::ProjectedCircle& c) {
  out.begin_object();
  out.key("axisAlongView").boolean(c.axis_along_view);
  point(out, "center", c.center);
  point(out, "a", c.a);
  point(out, "b", c.b);
  out.key("radius").f64(c.radius);
  out.key("hole").boolean(c.hole);
  out.key("thru").boolean(c.thru);
  out.key("depth").f64(c.depth);
  // The edge id is optional; a circle without one simply lacks the member.
  if (c.edge) out.key("edge").string(*c.edge);
  out.key("full").boolean(c.full);
  out.end_object();
}

}  // namespace

void serialize_drawing_sheets(JsonOut& out, std::span<const core::drawing::RenderedSheet> sheets) {
  out.key("sheets").begin_array();
  // The sheet writer returns a complete JSON value, which goes in unescaped; anything less would
  // break the surrounding array.
  for (const core::drawing::RenderedSheet& sheet : sheets) out.raw(core::drawing::write_rendered_sheet_json(sheet));
  out.end_array();
}

// Each view must hold a projection, because the pointer is followed without a test, for the bounds
// as well as for both lists.
void serialize_drawing_views(JsonOut& out, std::span<const doc::ViewResult> views) {
  out.key("views").begin_array();
  for (const doc::ViewResult& v : views) {
    out.begin_object();
    out.key("id").string(v.id);
    out.key("bbox").begin_object();
    point(out, "min", v.projection->min);
    point(out, "max", v.projection->max);
    out.end_object();
    out.key("edges").begin_array();
    for (const pj::ProjectedEdge& e : v.projection->edges) write_edge(out, e);
    out.end_array();
    out.key("circles").begin_array();
    for (const pj::ProjectedCircle& c : v.projection->circles) write_circle(out, c);
    out.end_array();
    out.end_object();
  }
  out.end_array();
}

// Leaves the object open on purpose: the batch answer continues it with its own members, and the
// plain state answer closes it directly.
void write_drawing_state_members(JsonOut& out, const doc::DrawingState& s) {
  out.key("modelId").string(s.model_id);
  out.key("revision").u64(s.revision);
  out.key("dirty").boolean(s.dirty);
  out.key("document").raw(base::json::to_text(s.document));
  serialize_drawing_sheets(out, s.sheets);
  serialize_drawing_views(out, s.views);
  if (s.source_model_id) out.key("sourceModelId").string(*s.source_model_id);
  if (s.source_revision) out.key("sourceRevision").u64(*s.source_revision);
  out.key("sourceKind").string(source_kind_word(s.source_kind));
  // With no rows the member is absent, not an empty array, in contrast to warnings below, which
  // are written even when empty.
  if (!s.bom.empty()) {
    out.key("bom").begin_array();
    for (const doc::DrawingBomRow& row : s.bom) {
      out.begin_object();
      out.key("item").string(row.item);
      out.key("name").string(row.name);
      out.key("quantity").u64(row.quantity);
      out.key("components");
      texts(out, row.components);
      out.end_object();
    }
    out.end_array();
  }
  out.key("warnings");
  texts(out, s.warnings);
}

std::string serialize_drawing_state(const doc::DrawingState& state) {
  JsonOut out;
  out.begin_object();
  write_drawing_state_members(out, state);
  out.end_object();
  return std::move(out).text();
}

// The outcome members follow the state in the same object, so a batch answer can be read wherever
// a plain state is expected.
std::string drawing_batch_answer(const doc::DrawingBatchResult& result) {
  JsonOut out;
  out.begin_object();
  write_drawing_state_members(out, result.state);
  out.key("applied").u64(result.applied);
  out.key("committed").boolean(result.committed);
  out.key("dryRun").boolean(result.dry_run);
  out.end_object();
  // The text is taken from the writer as an rvalue, so this has to be the last use of it, after
  // the object is closed.
  return std::move(out).text();
}

// Path and bytes are written in any case; each list appears only when it has entries, warnings
// before files.
std::string serialize_export_result(doc::DrawingExportResult result) {
  JsonOut out;
  out.begin_object();
  out.key("path").string(result.path);
  out.key("bytes").u64(result.bytes);
  if (!result.warnings.empty()) {
    out.key("warnings");
    texts(out, result.warnings);
  }
  if (!result.files.empty()) {
    out.key("files");
    texts(out, result.files);
  }
  out.end_object();
  return std::move(out).text();
}

}  // namespace vantorel::shell::commands::records
