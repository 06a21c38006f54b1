/*
 * Streams a projected view into a JSON writer, member by member, so the order of the calls is the
 * order of the output. The view writer opens the outer object and hands each edge and circle to a
 * helper that opens and closes its own object. Most optional members are left out when unset, but
 * an edge's hole is written as null.
 */
#include "core/drawing/projection/view_json.hpp"

#include <array>
#include <string_view>

namespace vantorel::core::drawing::projection {

namespace {

using base::json::Writer;

// Indexed by the numeric value of an edge's shape, so the order here must follow that enum. A
// value past the fifth name makes `at` throw std::out_of_range.
constexpr std::array<std::string_view, 5> kShapeNames = {"line", "circle", "arc", "curve", "point"};

// Writes a key as well as its value, so it may be called only inside an open object.
void point(Writer& w, std::string_view key, const Point2& p) {
  w.key(key);
  w.begin_array();
  w.f64(p.x);
  w.f64(p.y);
  w.end_array();
}

void edge(Writer& w, const ProjectedEdge& e) {
  w.begin_object();
  w.key("id");
  w.string(e.id);
  w.key("shape");
  w.string(kShapeNames.at(static_cast<std::size_t>(e.shape)));
  point(w, "a", e.a);
  point(w, "b", e.b);
  if (e.center) point(w, "center", *e.center);
  if (e.radius) {
    w.key("radius");
    w.f64(*e.radius);
  }
  if (e.box) {
    w.key("box");
    w.begin_object();
    // The box is a pair of corners: element 0 is written as the minimum, element 1 as the maximum.
    point(w, "min", (*e.box)[0]);
    point(w, "max", (*e.box)[1]);
    w.end_object();
  }
  if (!e.parts.empty()) {
    w.key("parts");
    w.begin_array();
    for (const std::string& id : e.parts) w.string(id);
    w.end_array();
  }
  if (e.part_of) {
    w.key("partOf");
    w.string(*e.part_of);
  }
  w.key("visible");
  w.boolean(e.visible);
  w.key("drawn");
  w.boolean(e.drawn);
  w.key("depth");
  w.f64(e.depth);
  // The key is written before the test, so readers find it on every edge and tell a hole from a
  // plain edge by null.
  w.key("hole");
  if (e.hole) {
    w.begin_object();
    w.key("diameter");
    w.f64(e.hole->diameter);
    w.key("depth");
    w.f64(e.hole->depth);
    w.key("thru");
    w.boolean(e.hole->thru);
    w.end_object();
  } else {
    w.null();
  }
  w.end_object();
}

void circle(Writer& w, const ProjectedCircle& c) {
  w.begin_object();
  w.key("axisAlongView");
  w.boolean(c.axis_along_view);
  point(w, "center", c.center);
  point(w, "a", c.a);
  point(w, "b", c.b);
  w.key("radius");
  w.f64(c.radius);
  w.key("hole");
  w.boolean(c.hole);
  w.key("thru");
  w.boolean(c.thru);
  w.key("depth");
  w.f64(c.depth);
  if (c.edge) {
    w.key("edge");
    w.string(*c.edge);
  }
  w.key("full");
  w.boolean(c.full);
  w.end_object();
}

}  // namespace

void write_projected_view(Writer& w, const ProjectedView& view) {
  w.begin_object();
  w.key("id");
  w.string(view.id);
  w.key("bbox");
  w.begin_object();
  point(w, "min", view.min);
  point(w, "max", view.max);
  w.end_object();
  w.key("edges");
  w.begin_array();
  for (const ProjectedEdge& e : view.edges) edge(w, e);
  w.end_array();
  w.key("circles");
  w.begin_array();
  for (const ProjectedCircle& c : view.circles) circle(w, c);
  w.end_array();
  w.end_object();
}

std::string projected_view_json(const ProjectedView& view) {
  Writer w;
  write_projected_view(w, view);
  // The writer is finished with here, so its text is taken from it as an rvalue.
  return std::move(w).text();
}

}  // namespace vantorel::core::drawing::projection
