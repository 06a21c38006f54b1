/*
 * Converts working faces into model faces in three steps: number the distinct edges, convert
 * curves and surfaces in parallel, then assemble vertices, edges, wires and faces on one thread.
 * The first and last steps must walk faces, wires and edges in the same order, since a running
 * counter ties each edge use to its number. Failures are held back until the assembly reaches
 * their edge, so the outcome does not depend on thread timing.
 */
#include "kernel/solid/sew/sew_prep.hpp"

#include <cmath>
#include <exception>
#include <unordered_map>

#include "kernel/cancel/parallel.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/solid/intersection/tolerances.hpp"

namespace vantorel::kernel::solid {

// A curve that holds a model is simply cloned. Otherwise it must hold an intersection curve, which
// is dereferenced without a check.
std::optional<geometry::Curve> model_curve_of(const BooleanCurve& curve) {
  if (const geometry::Curve* model = curve.model()) return geometry::clone(*model);
  const IntersectionCurve& ic = *curve.intersection();
  std::vector<Point3> points;
  points.reserve(ic.leader.points.size());
  for (const Point3& p : ic.leader.points) {
    if (!points.empty()) {
      // The comparison is with the last point kept, not the last one read, so small steps add up:
      // from x = 0, a point at 6e-7 is dropped but one at 1.2e-6 is kept.
      const Point3& last = points.back();
      if (std::abs(p.x - last.x) <= kTolerance && std::abs(p.y - last.y) <= kTolerance &&
          std::abs(p.z - last.z) <= kTolerance)
        continue;
    }
    points.push_back(p);
  }
  const std::size_t n = points.size();
  // This also guards the division by n − 1 below.
  if (n < 2) return std::nullopt;
  std::vector<double> knots;
  knots.reserve(n + 2);
  knots.insert(knots.end(), {0.0, 0.0});
  // A degree-1 spline over n points needs n + 2 knots, with both ends doubled so that it starts
  // and ends on its outer points. For n = 4 they are 0, 0, 1/3, 2/3, 1, 1.
  for (std::size_t i = 1; i + 1 < n; ++i)
    knots.push_back(static_cast<double>(i) / static_cast<double>(n - 1));
  knots.push_back(1.0);
  knots.push_back(1.0);
  geometry::BsplineCurve<Point3> leader(geometry::KnotVec::from_vec(std::move(knots)),
                                        std::move(points));
  return geometry::Curve(geometry::IntersectionCurve(geometry::clone(ic.surface0),
                                                     geometry::clone(ic.surface1),
                                                     geometry::Curve(std::move(leader))));
}

std::optional<std::vector<topology::Face>> prepare_sew_faces(const std::vector<WorkingFace>& faces) {
  // The model curve of every distinct edge, in the order the faces first
  // meet the edges, and every face's surface copy are made on the pool;
  // the vertices and edges are then put together in that same order.
  // `uses` names the distinct edge of every edge use, in walking order.
  std::unordered_map<topology::EdgeId, std::size_t> first_seen;
  // Points into the caller's faces, which must stay unchanged until the curves are made.
  std::vector<const WorkingEdge*> distinct;
  std::vector<std::size_t> uses;
  for (const WorkingFace& f : faces)
    for (const WorkingWire& w : f.boundaries())
      for (const WorkingEdge& e : w) {
        // An edge seen for the first time gets the next free place in `distinct`; a later use, in
        // either direction, finds the same id and reuses that place.
        const auto [it, fresh] = first_seen.try_emplace(e.id(), distinct.size());
        if (fresh) distinct.push_back(&e);
        uses.push_back(it->second);
      }
  // An escape counts only where one thread would have reached its edge.
  struct MadeCurve {
    std::optional<geometry::Curve> curve;
    std::exception_ptr escaped;
  };
  std::vector<MadeCurve> curves = parallel_map(distinct.size(), [&](std::size_t i) -> MadeCurve {
    try {
      return {distinct[i]->curve_handle().read([](const BooleanCurve& c) { return model_curve_of(c); }), nullptr};
    } catch (...) {
      return {std::nullopt, std::current_exception()};
    }
  });
  std::vector<geometry::Surface> surfaces = parallel_map(faces.size(), [&](std::size_t i) {
    return faces[i].surface_handle().read([](const geometry::Surface& s) { return geometry::clone(s); });
  });

  std::unordered_map<topology::VertexId, topology::Vertex> vertices;
  // Each distinct edge's copy, by its place in `distinct`, once made.
  std::vector<std::optional<topology::Edge>> edges(distinct.size());
  // Kept apart from `edges` because an empty entry there may mean either not tried yet or failed.
  std::vector<bool> made_yet(distinct.size(), false);
  // Copies each old vertex once, at its first use, and hands out that same copy afterwards, so
  // edges that met at a vertex still meet.
  auto map_vertex = [&](const topology::Vertex& v) {
    auto it = vertices.find(v.id());
    if (it == vertices.end()) {
      topology::Vertex copy(v.point());
      copy.set_stable_id(v.stable_id());
      it = vertices.emplace(v.id(), copy).first;
    }
    return it->second;
  };
  std::vector<topology::Face> out;
  out.reserve(faces.size());
  std::size_t use = 0;
  for (std::size_t k = 0; k < faces.size(); ++k) {
    const WorkingFace& f = faces[k];
    std::vector<topology::Wire> wires;
    wires.reserve(f.boundaries().size());
    for (const WorkingWire& w : f.boundaries()) {
      topology::Wire wire;
      wire.reserve(w.size());
      for (const WorkingEdge& e : w) {
        // The counter advances once per use, including repeats, to stay in step with the first
        // walk.
        const std::size_t at = uses[use++];
        if (!made_yet[at]) {
          const topology::Vertex front = map_vertex(e.vertices().first);
          const topology::Vertex back = map_vertex(e.vertices().second);
          MadeCurve& made_curve = curves[at];
          // If an earlier edge could not be converted, the function has already returned none and
          // this exception is never thrown.
          if (made_curve.escaped) std::rethrow_exception(made_curve.escaped);
          std::optional<geometry::Curve>& curve = made_curve.curve;
          std::optional<topology::Edge> made;
          if (curve) {
            // The curve is moved out here, which is sound because `made_yet` lets each distinct
            // edge through only once.
            auto built =
                topology::Edge::try_new(front, back, topology::Shared<geometry::Curve>(std::move(*curve)));
            if (built) made = std::move(built).value();
          }
          edges[at] = std::move(made);
          made_yet[at] = true;
        }
        if (!edges[at]) return std::nullopt;
        // The stored copy runs from the first to the second of the edge's own vertices; each use
        // then takes it or its inverse, so neighbouring faces keep opposite directions on one
        // edge.
        wire.push_back(e.orientation() ? *edges[at] : edges[at]->inverse());
      }
      wires.push_back(std::move(wire));
    }
    topology::Shared<geometry::Surface> surface(std::move(surfaces[k]));
    topology::Face face = topology::Face::new_unchecked(std::move(wires), std::move(surface));
    // The wires were copied as stored, so the face's own orientation is carried over separately.
    if (!f.orientation()) face.invert();
    out.push_back(std::move(face));
  }
  return out;
}

}  // namespace vantorel::kernel::solid
