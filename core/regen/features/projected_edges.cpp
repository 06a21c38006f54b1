/*
 * Rebuilds sketch entities that were projected from model edges and copies the others unchanged.
 * For each projected entity it finds the body, lists that body's edges once per call, picks the
 * edge nearest to the recorded model point and draws that edge in the sketch plane. The new entity
 * keeps the old id, construction flag and reference, so it can be projected again later. The first
 * failure ends the whole call with its message, and no partial list is returned.
 */
#include "core/regen/features/projected_edges.hpp"

#include <algorithm>

#include <cmath>
#include <map>

#include "core/sketch/curves/projected_edge.hpp"

namespace vantorel::core::regen {

using kernel::api::ListedEdge;

namespace {

// Splines through long sampled edges keep about this many points.
constexpr std::size_t kSplinePoints = 40;
// A circle lies parallel to the sketch plane when its axis is this close to the normal.
constexpr double kParallelDot = 0.999999999;

double vdot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Drops the part of the offset along the normal. The result is a true length in the plane only if
// both axes of the frame have unit length.
part::SketchPoint project(const SketchFrame& plane, const Point3& p) {
  const Vector3 d(p.x - plane.origin.x, p.y - plane.origin.y, p.z - plane.origin.z);
  return {vdot(plane.x_axis, d), vdot(plane.y_axis, d)};
}

double distance2(const part::SketchPoint& a, const part::SketchPoint& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1]);
}

// Returns a pointer into the entity itself, valid only as long as that entity lives. Null means
// the entity type has no projected member at all; a pointer to an empty optional means it could
// have a reference but has none.
const std::optional<part::ProjectedRef>* projection_of(const part::SketchEntity& entity) {
  return std::visit(
      [](const auto& e) -> const std::optional<part::ProjectedRef>* {
        if constexpr (requires { e.projected; }) return &e.projected;
        return nullptr;
      },
      entity);
}

bool construction_of(const part::SketchEntity& entity) {
  return std::visit([](const auto& e) { return e.construction; }, entity);
}

// The earlier edge wins ties; NaN never beats a number.
const ListedEdge& nearest_edge(const std::vector<ListedEdge>& edges, const Point3& point) {
  std::size_t best = 0;
  double best_distance = std::nan("");
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const double d =
        sketch::distance_to_projected_edge(point, edges[i].samples, edges[i].start, edges[i].end);
    if (std::isnan(d)) continue;
    if (std::isnan(best_distance) || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return edges[best];
}

part::SketchEntity polyline_entity(const SketchFrame& plane, const ListedEdge& edge, bool closed,
                                   double eps, double size, part::SketchPoint q, std::string id,
                                   bool construction, const part::ProjectedRef& ref) {
  const std::size_t s = edge.samples.size();
  // Integer division, with at least 1 so that the modulo below is valid: 400 samples give a step
  // of 10, while 79 samples give a step of 1 and are all kept.
  const std::size_t step = std::max<std::size_t>(1, s / kSplinePoints);
  std::vector<part::SketchPoint> points;
  for (std::size_t i = 0; i < s; ++i) {
    // The last sample is kept even when it falls between steps, so the curve reaches the end of
    // the edge.
    if (i % step != 0 && i + 1 != s) continue;
    const part::SketchPoint p = project(plane, edge.samples[i]);
    // Samples that differ only along the normal land on the same spot; such repeats are dropped.
    if (points.empty() || distance2(p, points.back()) > eps) points.push_back(p);
  }
  // A closed spline joins its ends by itself, so a last point that repeats the first is removed.
  // At least three points remain.
  if (closed && points.size() >= 4 && distance2(points.front(), points.back()) <= size * 1e-6)
    points.pop_back();
  // Reached when there are no samples or they all fall on one spot; the projected start of the
  // edge then stands for it.
  if (points.size() < 2) return part::PointEntity{std::move(id), q, construction, ref};
  part::SplineEntity spline;
  spline.id = std::move(id);
  // Two points cannot enclose anything, so such a spline is left open.
  spline.closed = closed && points.size() != 2;
  spline.points = std::move(points);
  spline.construction = construction;
  spline.projected = ref;
  return spline;
}

part::SketchEntity replacement(const SketchFrame& plane, const ListedEdge& edge, std::string id,
                               bool construction, const part::ProjectedRef& ref) {
  // The added 1 keeps the tolerance from vanishing on tiny edges, while long edges get a wider
  // one: length 9 gives size 10 and eps 1e-8.
  const double size = 1 + std::max(edge.length, 1e-9);
  const double eps = 1e-9 * size;
  const Vector3 chord(edge.end.x - edge.start.x, edge.end.y - edge.start.y, edge.end.z - edge.start.z);
  // Measured between the model end points, not the projected ones, so an open edge whose ends
  // merely coincide in the sketch does not count as closed.
  const bool closed = std::sqrt(vdot(chord, chord)) <= eps;
  const part::SketchPoint q = project(plane, edge.start);
  const part::SketchPoint n = project(plane, edge.end);
  if (edge.kind == kernel::api::EdgeKind::Line) {
    // A line along the normal shrinks to a single point.
    if (distance2(q, n) <= eps) return part::PointEntity{std::move(id), q, construction, ref};
    return part::LineEntity{std::move(id), q, n, construction, ref};
  }
  const bool flat_circle = edge.kind == kernel::api::EdgeKind::Circle && edge.center &&
                           edge.radius && edge.axis &&
                           std::abs(vdot(*edge.axis, plane.normal)) > kParallelDot;
  // An open arc is oriented by its middle sample; without samples it is drawn
  // through the samples it has, like a curve.
  if (flat_circle && (closed || !edge.samples.empty())) {
    const part::SketchPoint c = project(plane, *edge.center);
    if (closed) return part::CircleEntity{std::move(id), c, *edge.radius, construction, ref};
    const part::SketchPoint m = project(plane, edge.samples[edge.samples.size() / 2]);
    // Cross product of the steps start to middle and middle to end; positive means a left turn, so
    // counter-clockwise. From (10, 0) by (7.07, 7.07) to (0, 10) it is about 41, and the ends stay
    // in order. By (-7.07, -7.07) it is about -241, and the ends are swapped, since arcs here run
    // counter-clockwise.
    const double turn = (m[0] - q[0]) * (n[1] - m[1]) - (m[1] - q[1]) * (n[0] - m[0]);
    if (turn > 0) return part::ArcEntity{std::move(id), c, q, n, construction, ref};
    return part::ArcEntity{std::move(id), c, n, q, construction, ref};
  }
  return polyline_entity(plane, edge, closed, eps, size, q, std::move(id), construction, ref);
}

}  // namespace

bool has_projected_entities(const std::vector<part::SketchEntity>& entities) {
  return std::any_of(entities.begin(), entities.end(), [](const part::SketchEntity& e) {
    const auto* ref = projection_of(e);
    return ref != nullptr && ref->has_value();
  });
}

base::Result<std::vector<part::SketchEntity>, std::string> project_model_edges(
    const KernelOperations& kernel, const std::vector<BodyEntry>& bodies, const SketchFrame& plane,
    const std::vector<part::SketchEntity>& entities) {
  std::vector<part::SketchEntity> out;
  out.reserve(entities.size());
  // Keyed by index, not by name, so a reference that names a body and one that falls back to it
  // share a listing.
  std::map<std::size_t, std::vector<ListedEdge>> listings;
  for (const part::SketchEntity& entity : entities) {
    const auto* ref = projection_of(entity);
    if (ref == nullptr || !ref->has_value()) {
      out.push_back(entity);
      continue;
    }
    const std::string& id = part::entity_id(entity);
    std::size_t body = 0;
    if (const auto& name = (*ref)->body) {
      while (body < bodies.size() && bodies[body].id != *name) ++body;
      if (body == bodies.size())
        return base::Err("projected '" + id + "': unknown body '" + *name + "'");
    } else {
      if (bodies.empty()) return base::Err("projected '" + id + "': there is no body to project from");
      // A reference without a body name uses the last body in the list, so adding a body can
      // change what it follows.
      body = bodies.size() - 1;
    }
    auto found = listings.find(body);
    if (found == listings.end()) {
      auto listed = kernel.edge_listing(bodies[body].body);
      if (!listed) return base::Err(listed.error().message);
      found = listings.emplace(body, std::move(listed).value()).first;
    }
    // Guards the nearest-edge search, which needs at least one edge.
    if (found->second.empty()) return base::Err("projected '" + id + "': the body has no edges");
    const auto& point = (*ref)->edge;
    const ListedEdge& edge = nearest_edge(found->second, Point3(point[0], point[1], point[2]));
    // The recorded point is passed on unchanged, not moved to the edge just found, so repeated
    // projection starts from the same point each time.
    out.push_back(replacement(plane, edge, id, construction_of(entity), **ref));
  }
  return out;
}

}  // namespace vantorel::core::regen
