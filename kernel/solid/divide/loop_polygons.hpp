#pragma once
// Face boundaries as flat point sequences, for dividing faces and for
// classifying the divided ones.
//
//   walking sense  an edge starts at its front and ends at its back
//   UV polygon     a loop in its surface's (u, v) space: the start vertex's
//                  (u, v), then each edge's division points after its first,
//                  so a closed loop repeats its first point at the end
//   cache          curve identity → division points of the whole curve (in
//                  the curve's own direction), filled once per curve and face
//   periodic       the full-turn parameters: revolution and sphere one (u
//                  when the placement's orientation is clear, v when set),
//                  torus both, every other kind none
//
// A point's (u, v) comes from the exact-point search, else the nearest search
// (100 trials), started at the previous point's (u, v) so the polygon follows
// the surface instead of jumping between equivalent parameters.
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kernel/solid/intersection/tolerances.hpp"
#include "kernel/solid/loops/face_loops.hpp"

namespace vantorel::kernel::solid {

using UvPolygon = std::vector<Point2>;
using PolylineCache = std::unordered_map<topology::EdgeId, std::vector<Point3>>;

// The vertices in walking order: each edge's start, plus its end where the
// next edge does not start there, plus the last end unless the wire closes.
template <class C>
std::vector<topology::Vertex> wire_vertices(const topology::BasicWire<C>& wire);

// The points of a curve over its whole range within tol (the parameters
// dropped); an unbounded model curve stops the operation.
std::vector<Point3> curve_division_points(const BooleanCurve& curve, double tol);

// The loop's UV polygon, unwrapped across the seam of periodic parameters
// unless the loop winds around the surface; none when a point has no (u, v)
// (a nearest answer counts only within 10 × tol of the point).
std::optional<UvPolygon> loop_uv_polygon(const topology::Shared<geometry::Surface>& surface,
                                         const WorkingWire& loop, PolylineCache& cache,
                                         const BooleanTolerances& tol);

// The (u, v) found for each division point of an edge on one face, indexed
// as the points in the curve's own direction (none where no point was
// searched). Two loops of a divided face walk their shared edges in
// opposite directions; the second walk takes the first one's answers for
// the same points instead of searching them again.
using UvStartCache = std::unordered_map<topology::EdgeId, std::vector<std::optional<Point2>>>;

// The (u, v) of an intersection edge's division points on its curve's
// surface0 and surface1, indexed as the points (none where not known): the
// division's closed forms solve for them along with each point.
struct DivisionParameters {
  std::vector<std::optional<Point2>> on_surface0, on_surface1;
};
using DivisionParameterMap = std::unordered_map<topology::EdgeId, DivisionParameters>;

// loop_uv_polygon remembering its answers in `starts` (kept per face): on a
// surface without periodic parameters, an edge met again whose remembered
// (u, v) at the end it is entered from lies within a quarter of that end's
// step to its neighbour from the running (u, v) takes them for the whole edge
// (a closed spline's seam has two (u, v) a whole range apart, and the walk
// keeps to its own side). On a spline surface, a point of an intersection
// edge whose division gave its (u, v) on this very surface (`given`, the
// curve's surface equal to the face's) takes that (u, v) where the surface
// there matches the point within 1e-6 in every coordinate, which is what the
// exact-point search asks of its own answer; off a seam that answer is the
// only one. Along an edge walked first, each other search starts on the line
// through the edge's last two answers (a plane needs no start: its answers
// are closed forms, its frame inverted once per loop). Elsewhere, and where
// such a start finds nothing, the searches are loop_uv_polygon's own.
std::optional<UvPolygon> loop_uv_polygon(const topology::Shared<geometry::Surface>& surface,
                                         const WorkingWire& loop, PolylineCache& cache,
                                         const BooleanTolerances& tol, UvStartCache* starts,
                                         const DivisionParameterMap* given = nullptr);
// The same on a copy of the face's surface the caller already holds: a face
// with many loops then copies its surface (knot vectors, weights and all)
// once, not once per loop. An edge's points are taken from `known` where it
// holds them (read only, so many faces can share it), else from the cache.
std::optional<UvPolygon> loop_uv_polygon(const geometry::Surface& surface, const WorkingWire& loop,
                                         PolylineCache& cache, const BooleanTolerances& tol,
                                         UvStartCache* starts,
                                         const DivisionParameterMap* given = nullptr,
                                         const PolylineCache* known = nullptr);

// Whether two surfaces are the same spline surface (equal B-spline or
// rational grids); false for every other kind.
bool same_spline_surface(const geometry::Surface& a, const geometry::Surface& b);

// 0.5 · Σ (x_i + x_i+1)(y_i+1 − y_i), the closing pair included.
double signed_area(const UvPolygon& polygon);

// Whether the first polygon of group `index`, with `extra` area added and
// weighed by |S_u × S_v| at `at`, covers at least tol² (NaN: true).
bool loop_area_large_enough(const std::vector<std::vector<UvPolygon>>& groups, std::size_t index,
                            double extra, Point2 at, const geometry::Surface& surface,
                            const BooleanTolerances& tol);

// The full-turn parameters of a surface kind: (u periodic, v periodic).
std::pair<bool, bool> periodic_parameters(const geometry::Surface& surface);

// A boundary wire in the frame (origin, u axis, v axis): each edge's points
// without its last, so a closed wire does not repeat its first point.
std::vector<Point2> wire_frame_points(const WorkingWire& wire, const Point3& origin,
                                      const Vector3& u_axis, const Vector3& v_axis, double tol);

// One UV polygon per wire (hints carried along each wire, no distance check);
// none when a point has no (u, v) or a polygon has two points or fewer.
std::optional<std::vector<UvPolygon>> wire_uv_polygons(const std::vector<WorkingWire>& wires,
                                                       const geometry::Surface& surface,
                                                       double tol);

// ---- inline definitions

template <class C>
std::vector<topology::Vertex> wire_vertices(const topology::BasicWire<C>& wire) {
  std::vector<topology::Vertex> out;
  const std::size_t n = wire.size();
  out.reserve(n);  // a closed wire's count; an open one grows once
  for (std::size_t i = 0; i < n; ++i) {
    const auto& e = wire.at(i);
    out.push_back(e.front());
    if (i + 1 < n && wire.at(i + 1).front().id() != e.back().id()) out.push_back(e.back());
  }
  if (n > 0 && wire.at(0).front().id() != wire.at(n - 1).back().id())
    out.push_back(wire.at(n - 1).back());
  return out;
}

}  // namespace vantorel::kernel::solid
