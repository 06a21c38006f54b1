/*
 * Turns a drawing reply into a smaller JSON summary, reading it only through helpers that accept a
 * missing or misshapen member. drawing_summary gathers the shared defaults in a Reply and then
 * builds one entry per view and dimension of the document. Each entry joins what the document
 * states with what the reply computed for the same id: projected edges and circles, the box on the
 * sheet, and dimension texts. Numbers are rounded once, at the end, over the finished tree.
 */
#include "apps/mcp/tools/drawing/drawing_summary.hpp"

#include <array>
#include <cmath>
#include <string_view>

#include "apps/mcp/tools/answer/result_json.hpp"
#include "base/number_text.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Edges a view lists when the caller does not ask for all of them: enough
// to place dimensions on a machined part, small enough to read.
constexpr std::size_t kListedEdgesPerView = 80;

// The helpers below return references, so their fallbacks must outlive every call; that is why
// both stand at namespace scope.
const json::Value kNull;
const json::Value::Array kNoItems;

// Gives null both for a missing key and for a value that is no object, so that the callers need no
// type check of their own.
const json::Value* member(const json::Value& v, std::string_view key) {
  return v.is_object() ? v.find(key) : nullptr;
}
// Keeps the key in the output with a JSON null when the source lacks it, whereas copy_present
// leaves the key out.
json::Value copy_or_null(const json::Value& v, std::string_view key) {
  const json::Value* m = member(v, key);
  return m != nullptr ? *m : json::Value(nullptr);
}
const json::Value& object_or_null(const json::Value& v, std::string_view key) {
  const json::Value* m = member(v, key);
  return m != nullptr && m->is_object() ? *m : kNull;
}
const json::Value::Array& items(const json::Value& v, std::string_view key) {
  const json::Value* m = member(v, key);
  return m != nullptr && m->is_array() ? m->as_array() : kNoItems;
}
// Copies `key` when the source has it and it is not null.
void copy_present(const json::Value& from, std::string_view key, json::Map& to) {
  const json::Value* m = member(from, key);
  if (m != nullptr && !m->is_null()) to.insert_or_assign(std::string(key), *m);
}
// Only string ids match here; a numeric id on either side finds nothing.
bool id_is(const json::Value& element, const std::string& id) {
  const json::Value* v = member(element, "id");
  return v != nullptr && v->is_string() && v->as_string() == id;
}

// Borrows from the reply given to drawing_summary and must not outlive it. The last two members
// are the scale and sheet id that a view takes when it states none itself.
struct Reply {
  const json::Value& whole;
  const json::Value& document;
  const json::Value::Array& sheets;
  double drawing_scale;
  std::string default_sheet;
};

// Copies a fixed choice of keys, so "drawn", "partOf" and unknown members do not reach the
// summary.
json::Value edge_entry(const json::Value& edge) {
  json::Map e;
  for (std::string_view key :
       {"id", "shape", "a", "b", "center", "radius", "box", "parts", "visible", "hole"})
    copy_present(edge, key, e);
  return json::Value(std::move(e));
}

// Listed without `all_edges`: lines, arcs and circles, and every edge the
// sheet draws, whatever its shape (a coil's seams, a slanted ring's
// outline): an assistant that places dimensions on the drawing must see
// all that the drawing shows.
bool is_listed_by_default(const json::Value& edge) {
  // Tested before the shape, so a drawn edge counts even when its shape is missing or not a
  // string.
  if (const json::Value* drawn = member(edge, "drawn");
      drawn != nullptr && drawn->is_bool() && drawn->as_bool())
    return true;
  const json::Value* shape = member(edge, "shape");
  if (shape == nullptr || !shape->is_string()) return false;
  const std::string& s = shape->as_string();
  return s == "line" || s == "arc" || s == "circle";
}

// All five keys are present in each entry, with null for what the circle does not state.
json::Value hole_entry(const json::Value& circle) {
  json::Map h;
  h.insert_or_assign("center", copy_or_null(circle, "center"));
  h.insert_or_assign("thru", copy_or_null(circle, "thru"));
  h.insert_or_assign("depth", copy_or_null(circle, "depth"));
  h.insert_or_assign("edge", copy_or_null(circle, "edge"));
  json::Value diameter(nullptr);
  if (const json::Value* r = member(circle, "radius"); r != nullptr && r->is_number()) {
    // A radius of 3 gives a diameter of 6. Doubling a very large radius can overflow to infinity,
    // which JSON cannot express, so the diameter then stays null.
    const double d = 2.0 * r->as_number().as_f64();
    if (std::isfinite(d)) diameter = json::Value(d);
  }
  h.insert_or_assign("diameter", std::move(diameter));
  return json::Value(std::move(h));
}

// Both flags must be present and be the boolean true; a missing flag means the circle is not
// listed as a hole.
bool is_hole_along_view(const json::Value& circle) {
  const json::Value* hole = member(circle, "hole");
  const json::Value* along = member(circle, "axisAlongView");
  return hole != nullptr && hole->is_bool() && hole->as_bool() && along != nullptr && along->is_bool() &&
         along->as_bool();
}

// Adds the box, edges and holes the reply computed for one view. "bbox" and "edges" are written
// even when there is nothing to show, "holes" and "edgesNote" only when they have content.
void add_computed_view(const json::Value& computed, bool all_edges, json::Map& entry) {
  entry.insert_or_assign("bbox", copy_or_null(computed, "bbox"));
  json::Value::Array edges;
  std::size_t taken = 0;
  for (const json::Value& edge : items(computed, "edges")) {
    // A piece of a circle drawn whole is listed in that circle's parts.
    if (member(edge, "partOf") != nullptr) continue;
    if (!all_edges && !is_listed_by_default(edge)) continue;
    // Counts each eligible edge, also past the limit, so that the note can say how many were left
    // out. With 85 lines, `taken` reaches 85 while `edges` stops at 80, and the note speaks of 5
    // more.
    ++taken;
    if (!all_edges && edges.size() >= kListedEdgesPerView) continue;
    edges.push_back(edge_entry(edge));
  }
  // Must come before `edges` is moved into the entry, as its size is needed here. Edges skipped
  // for their shape are not in `taken` and so are not mentioned.
  if (taken > edges.size()) {
    entry.insert_or_assign("edgesNote", std::to_string(taken - edges.size()) +
                                            " more edges; call get_drawing with all_edges: true");
  }
  entry.insert_or_assign("edges", json::Value(std::move(edges)));
  json::Value::Array holes;
  for (const json::Value& circle : items(computed, "circles")) {
    if (is_hole_along_view(circle)) holes.push_back(hole_entry(circle));
  }
  if (!holes.empty()) entry.insert_or_assign("holes", json::Value(std::move(holes)));
}

// Describes one view of the document, even one that is no object: such an element gets an empty
// id, null type and position, and the default sheet and scale.
json::Value view_entry(const json::Value& view, const Reply& reply, bool all_edges) {
  json::Map e;
  const json::Value* id_value = member(view, "id");
  const std::string id = id_value != nullptr && id_value->is_string() ? id_value->as_string() : std::string();
  e.insert_or_assign("id", id);
  e.insert_or_assign("type", copy_or_null(view, "type"));
  for (std::string_view key : {"orientation", "parent", "center", "radius", "plane", "label", "explode"}) {
    copy_present(view, key, e);
  }
  const json::Value* sheet = member(view, "sheet");
  // A view without a sheet of its own is reported on the first sheet.
  e.insert_or_assign("sheet", sheet != nullptr && sheet->is_string() ? sheet->as_string() : reply.default_sheet);
  const json::Value* scale = member(view, "scale");
  // The view's own scale wins over the drawing's: in a 2:1 drawing a view with scale 0.5 shows
  // "1:2", and one without a scale shows "2:1".
  e.insert_or_assign("scale", format_scale_ratio(scale != nullptr && scale->is_number() ? scale->as_number().as_f64()
                                                                                        : reply.drawing_scale));
  e.insert_or_assign("position", copy_or_null(view, "position"));
  bool placed = false;
  // The first sheet that places this id supplies the box. The inner break leaves only that sheet's
  // views, so `placed` is needed to end the outer loop too. An unplaced view has no "sheetBox".
  for (const json::Value& s : reply.sheets) {
    for (const json::Value& placed_view : items(s, "views")) {
      if (!id_is(placed_view, id)) continue;
      e.insert_or_assign("sheetBox", json::Map{{"min", copy_or_null(placed_view, "min")},
                                               {"max", copy_or_null(placed_view, "max")}});
      placed = true;
      break;
    }
    if (placed) break;
  }
  // Only the first computed view with this id is used. Without a match the entry has neither
  // "bbox" nor "edges".
  for (const json::Value& computed : items(reply.whole, "views")) {
    if (!id_is(computed, id)) continue;
    add_computed_view(computed, all_edges, e);
    break;
  }
  return json::Value(std::move(e));
}

// The sheet dimension with the same id (two missing ids are the same).
const json::Value* resolved_dimension(const json::Value& dimension, const Reply& reply) {
  const json::Value* id = member(dimension, "id");
  for (const json::Value& s : reply.sheets) {
    for (const json::Value& resolved : items(s, "dimensions")) {
      if (!resolved.is_object()) continue;
      const json::Value* other = resolved.find("id");
      // Compares ids as JSON values, so unlike the view lookup this also matches ids that are not
      // strings.
      if (id == nullptr ? other == nullptr : other != nullptr && *other == *id) return &resolved;
    }
  }
  return nullptr;
}

// Takes the definition from the document, but the text and error from the matching sheet
// dimension. Without a match "text" is null and "error" is absent.
json::Value dimension_entry(const json::Value& dimension, const Reply& reply) {
  json::Map e;
  for (std::string_view key : {"id", "view", "kind", "refs", "value"}) {
    e.insert_or_assign(std::string(key), copy_or_null(dimension, key));
  }
  const json::Value* resolved = resolved_dimension(dimension, reply);
  e.insert_or_assign("text", resolved != nullptr ? copy_or_null(*resolved, "text") : json::Value(nullptr));
  if (resolved != nullptr) copy_present(*resolved, "error", e);
  for (std::string_view key : {"position", "tolerance", "axis"}) copy_present(dimension, key, e);
  return json::Value(std::move(e));
}

json::Value sheet_entry(const json::Value& sheet) {
  json::Map e{{"id", copy_or_null(sheet, "id")},
              {"index", copy_or_null(sheet, "index")},
              {"widthMm", copy_or_null(sheet, "width")},
              {"heightMm", copy_or_null(sheet, "height")}};
  copy_present(sheet, "name", e);
  return json::Value(std::move(e));
}

// Falls back to "s1" when there is no sheet or its id is no string. An empty string is an id like
// any other and is kept.
std::string first_sheet_id(const json::Value::Array& sheets) {
  if (sheets.empty()) return "s1";
  const json::Value* id = member(sheets.front(), "id");
  return id != nullptr && id->is_string() ? id->as_string() : std::string("s1");
}

}  // namespace

// Trims zeros first and the point after them: 2.5 goes from "2.500" to "2.5". Trimming stops at
// the point, so "10.000" becomes "10" and not "1".
std::string format_trimmed_number(double x) {
  std::string text = base::fixed_number(x, 3);
  if (text.find('.') == std::string::npos) return text;  // NaN, inf
  while (text.ends_with('0')) text.pop_back();
  while (text.ends_with('.')) text.pop_back();
  return text;
}

// Reductions are written through the inverse: 0.4 gives 1 / 0.4 = 2.5, hence "1:2.5". NaN fails
// both comparisons and ends at "?".
std::string format_scale_ratio(double scale) {
  if (scale >= 1.0) return format_trimmed_number(scale) + ":1";
  if (scale > 0.0) return "1:" + format_trimmed_number(1.0 / scale);
  return "?";
}

json::Value drawing_summary(const json::Value& reply, bool all_edges) {
  const json::Value& document = object_or_null(reply, "document");
  const json::Value& sheet = object_or_null(document, "sheet");
  const json::Value* scale = member(sheet, "scale");
  const json::Value::Array& sheets = items(reply, "sheets");
  // A drawing that states no numeric scale counts as 1:1.
  const Reply r{reply, document, sheets, scale != nullptr && scale->is_number() ? scale->as_number().as_f64() : 1.0,
                first_sheet_id(sheets)};

  json::Map summary;
  summary.insert_or_assign("modelId", copy_or_null(reply, "modelId"));
  summary.insert_or_assign("name", copy_or_null(document, "name"));
  summary.insert_or_assign("revision", copy_or_null(reply, "revision"));
  summary.insert_or_assign("unsavedChanges", copy_or_null(reply, "dirty"));
  summary.insert_or_assign("sourceModelId", copy_or_null(reply, "sourceModelId"));
  summary.insert_or_assign("sourceKind", copy_or_null(reply, "sourceKind"));
  // The sheet's size name comes from the document, but its width and height from the first
  // computed sheet, and they are null when there is none.
  const json::Value& first = sheets.empty() ? kNull : sheets.front();
  summary.insert_or_assign("sheet", json::Map{{"size", copy_or_null(sheet, "size")},
                                              {"orientation", copy_or_null(sheet, "orientation")},
                                              {"projection", copy_or_null(sheet, "projection")},
                                              {"scale", format_scale_ratio(r.drawing_scale)},
                                              {"widthMm", copy_or_null(first, "width")},
                                              {"heightMm", copy_or_null(first, "height")}});
  summary.insert_or_assign("titleBlock", copy_or_null(document, "titleBlock"));
  json::Value::Array views;
  for (const json::Value& v : items(document, "views")) views.push_back(view_entry(v, r, all_edges));
  summary.insert_or_assign("views", json::Value(std::move(views)));
  json::Value::Array dimensions;
  for (const json::Value& d : items(document, "dimensions")) dimensions.push_back(dimension_entry(d, r));
  summary.insert_or_assign("dimensions", json::Value(std::move(dimensions)));
  summary.insert_or_assign("annotations", copy_or_null(document, "annotations"));
  summary.insert_or_assign("warnings", copy_or_null(reply, "warnings"));
  // A single sheet is already described by "sheet" above, so the list appears only from two sheets
  // on.
  if (sheets.size() >= 2) {
    json::Value::Array entries;
    for (const json::Value& s : sheets) entries.push_back(sheet_entry(s));
    summary.insert_or_assign("sheets", json::Value(std::move(entries)));
  }
  if (const json::Value* bom = member(reply, "bom"); bom != nullptr && bom->is_array() && !bom->as_array().empty()) {
    summary.insert_or_assign("bom", *bom);
  }
  json::Value out(std::move(summary));
  // Runs last so that nested boxes, centers and diameters are rounded as well; 12.345678 comes out
  // as 12.3457.
  round_result_numbers(out);
  return out;
}

}  // namespace vantorel::apps::mcp::tools
