/*
 * Fills a sheet's item list and turns a finished sheet into JSON. Shapes reach a SheetBuilder
 * directly through add_sheet_item, which stamps them with the builder's current tags, or wait in a
 * DrawnShape vector until add_drawn_shapes moves them over, so waiting shapes get the tags current
 * at the move. The JSON half walks a RenderedSheet from the top down, with each nested function
 * appending to the same Writer, so the order of calls is the order of keys in the output.
 */
#include "core/drawing/layout/sheet_items.hpp"

#include <cmath>
#include <utility>

#include "base/json/writer.hpp"

namespace vantorel::core::drawing {

namespace {

void write_point(base::json::Writer& w, PlanePoint p) {
  w.begin_array();
  w.f64(p.x);
  w.f64(p.y);
  w.end_array();
}

void write_points(base::json::Writer& w, const std::vector<PlanePoint>& pts) {
  w.begin_array();
  for (PlanePoint p : pts) write_point(w, p);
  w.end_array();
}

// Writes the members of a shape without opening an object: the caller must have begun one, and
// write_item adds the layer and tags to that same object.
void write_shape(base::json::Writer& w, const SheetShape& shape) {
  struct Visitor {
    base::json::Writer& w;
    void operator()(const SheetLine& s) const {
      w.key("k"), w.string("line");
      w.key("a"), write_point(w, s.a);
      w.key("b"), write_point(w, s.b);
    }
    void operator()(const SheetPolyline& s) const {
      w.key("k"), w.string("polyline");
      w.key("pts"), write_points(w, s.pts);
      // The comma operator makes key and value one statement, so the unbraced if guards both.
      // Readers must take a missing "closed" as false.
      if (s.closed) w.key("closed"), w.boolean(true);
    }
    void operator()(const SheetArc& s) const {
      w.key("k"), w.string("arc");
      w.key("c"), write_point(w, s.c);
      w.key("r"), w.f64(s.r);
      w.key("start"), w.f64(s.start);
      w.key("sweep"), w.f64(s.sweep);
    }
    void operator()(const SheetCircle& s) const {
      w.key("k"), w.string("circle");
      w.key("c"), write_point(w, s.c);
      w.key("r"), w.f64(s.r);
    }
    void operator()(const SheetText& s) const {
      w.key("k"), w.string("text");
      w.key("p"), write_point(w, s.p);
      w.key("h"), w.f64(s.h);
      w.key("text"), w.string(s.text);
      w.key("anchor"), w.string(anchor_name(s.anchor));
      // An unrotated text leaves the key out; the comparison is exact, so even a tiny angle is
      // written.
      if (s.rot != 0.0) w.key("rot"), w.f64(s.rot);
      if (s.bold) w.key("bold"), w.boolean(true);
    }
    void operator()(const SheetFill& s) const {
      w.key("k"), w.string("fill");
      w.key("pts"), write_points(w, s.pts);
    }
  };
  // The visitor has one overload per alternative of SheetShape, so a new alternative without its
  // own overload stops the build here.
  std::visit(Visitor{w}, shape);
}

void write_optional_member(base::json::Writer& w, std::string_view key, const std::optional<std::string>& v) {
  if (v) w.key(key), w.string(*v);
}

void write_item(base::json::Writer& w, const SheetItem& item) {
  w.begin_object();
  write_shape(w, item.shape);
  w.key("layer"), w.string(layer_name(item.layer));
  write_optional_member(w, "view", item.view);
  write_optional_member(w, "ref", item.ref);
  write_optional_member(w, "dim", item.dim);
  write_optional_member(w, "ann", item.ann);
  w.end_object();
}

void write_view(base::json::Writer& w, const SheetView& view) {
  w.begin_object();
  w.key("id"), w.string(view.id);
  w.key("min"), write_point(w, view.min);
  w.key("max"), write_point(w, view.max);
  w.key("position"), write_point(w, view.position);
  w.key("anchor"), write_point(w, view.anchor);
  w.key("scale"), w.f64(view.scale);
  // Unlike the optional members elsewhere, the label key is written even without a value, as null.
  w.key("label");
  if (view.label) {
    w.string(*view.label);
  } else {
    w.null();
  }
  w.end_object();
}

void write_dimension(base::json::Writer& w, const DimensionResult& d) {
  w.begin_object();
  w.key("id"), w.string(d.id);
  // A dimension without a measured value has no "value" key, while "text" is written even when
  // empty.
  if (d.value) w.key("value"), w.f64(*d.value);
  w.key("text"), w.string(d.text);
  write_optional_member(w, "error", d.error);
  w.end_object();
}

}  // namespace

// The enumerator's value is the index, so the names must stand in the order SheetLayer declares
// them: kDim is 6 and gives "dim". The array takes its size from the list, so the compiler does
// not notice a forgotten name.
std::string_view layer_name(SheetLayer layer) {
  static constexpr std::string_view kNames[] = {"border", "title",  "visible", "hidden", "tangent",
                                                "center", "dim",    "text",    "hatch"};
  return kNames[static_cast<std::size_t>(layer)];
}

std::string_view anchor_name(TextAnchor anchor) {
  static constexpr std::string_view kNames[] = {"start", "middle", "end"};
  return kNames[static_cast<std::size_t>(anchor)];
}

void write_rendered_sheet(base::json::Writer& w, const RenderedSheet& sheet) {
  w.begin_object();
  w.key("id"), w.string(sheet.id);
  write_optional_member(w, "name", sheet.name);
  w.key("index"), w.u64(sheet.index);
  w.key("width"), w.f64(sheet.width);
  w.key("height"), w.f64(sheet.height);
  w.key("items");
  w.begin_array();
  // List order is drawing order, so the items must be written unsorted.
  for (const SheetItem& item : sheet.items) write_item(w, item);
  w.end_array();
  w.key("views");
  w.begin_array();
  for (const SheetView& view : sheet.views) write_view(w, view);
  w.end_array();
  w.key("dimensions");
  w.begin_array();
  for (const DimensionResult& d : sheet.dimensions) write_dimension(w, d);
  w.end_array();
  w.key("warnings");
  w.begin_array();
  for (const std::string& warning : sheet.warnings) w.string(warning);
  w.end_array();
  w.end_object();
}

std::string write_rendered_sheet_json(const RenderedSheet& sheet) {
  base::json::Writer w;
  write_rendered_sheet(w, sheet);
  return std::move(w).text();
}

void add_sheet_item(SheetBuilder& builder, SheetShape shape, SheetLayer layer, std::optional<std::string> ref) {
  // The initialisers are positional: view, ref, dim, ann. All four have the same type, so a swap
  // would still compile. The builder's tags are copied because later items need them too.
  builder.items.push_back(SheetItem{std::move(shape), layer, builder.current_view, std::move(ref),
                                    builder.current_dimension, builder.current_annotation});
}

void add_drawn_shapes(SheetBuilder& builder, std::vector<DrawnShape> shapes) {
  for (DrawnShape& s : shapes) add_sheet_item(builder, std::move(s.shape), s.layer);
}

void draw_text_item(std::vector<DrawnShape>& shapes, PlanePoint point, double height, std::string_view text,
                    TextAnchor anchor, bool bold) {
  if (text.empty()) return;
  // The text is copied into a string, so the shape does not depend on the caller's buffer.
  append_shape(shapes, SheetText{std::string(text), point, height, 0.0, bold, anchor}, SheetLayer::kText);
}

namespace {

// Returns the tip, then the two base corners, left of the heading first. With tip (0,0), direction
// (0,-5), length 2 and width 1, u is (0,-1), base is (0,2) and side is (1,0), giving (0,0),
// (0.5,2), (-0.5,2).
std::vector<PlanePoint> arrow_corners(PlanePoint tip, PlanePoint direction, double length, double width) {
  const double len = std::hypot(direction.x, direction.y);
  // Only the heading counts, not the length of the direction; the threshold keeps a zero vector
  // from being divided by zero.
  const PlanePoint u = len < kMinDirectionLength ? PlanePoint{1.0, 0.0} : PlanePoint{direction.x / len, direction.y / len};
  const PlanePoint base = tip - length * u;
  const PlanePoint side{-u.y, u.x};
  return {tip, base + (width / 2.0) * side, base - (width / 2.0) * side};
}

}  // namespace

void draw_leader_arrow(std::vector<DrawnShape>& shapes, PlanePoint tip, PlanePoint direction, double length,
                       double width) {
  append_shape(shapes, SheetFill{arrow_corners(tip, direction, length, width)}, SheetLayer::kDim);
}

// Goes through the builder at once, so the arrowhead carries the tags current at this call, unlike
// draw_leader_arrow, whose triangle is tagged later.
void draw_arrowhead(SheetBuilder& builder, PlanePoint tip, PlanePoint direction) {
  add_sheet_item(builder, SheetFill{arrow_corners(tip, direction, kArrowLength, kArrowWidth)}, SheetLayer::kDim);
}

}  // namespace vantorel::core::drawing
