#include "kernel/solid/coplanar/arrangement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <unordered_set>

#include "base/checked.hpp"
#include "base/panic.hpp"
#include "base/total_order.hpp"
#include "kernel/solid/coplanar/coplanar_impl.hpp"
#include "kernel/solid/intersection/tolerances.hpp"
#include "kernel/traits/model_curve_division.hpp"

namespace vantorel::kernel::solid {

using core::Point2;
using core::Point3;
using core::Vector2;
using topology::Edge;
using topology::EdgeId;
using topology::Face;
using topology::PlaneLoop;
using topology::Shared;
using topology::Vertex;
using topology::Wire;

namespace {

constexpr double kFullTurn = 2.0 * std::numbers::pi;  // 6.283185307179586
// A crossing of a hole sample's ray nearer its start than this share of the
// side it leaves is that side's own rounding (a side along it, an end of a
// neighbouring side), not a side across the region.
constexpr double kSideRounding = 1e-9;

struct HalfEdge {
  std::vector<Point2> polyline;
  Edge edge;
  std::size_t from;
  std::size_t to;
  double out_angle;
  double in_angle;
};

struct Cycle {
  std::vector<std::size_t> half_edges;
  PlaneLoop polygon;
  double area = 0.0;
};

struct OuterCycle {
  std::size_t cycle;
  std::vector<std::size_t> holes;
};

HalfEdge make_half_edge(std::vector<Point2> polyline, Edge edge, std::size_t from, std::size_t to) {
  const std::size_t m = polyline.size();
  if (m < 2) base::panic("an edge polyline needs two points, got " + std::to_string(m));
  const Vector2 out = polyline[1] - polyline[0];
  const Vector2 in = polyline[m - 2] - polyline[m - 1];
  return {std::move(polyline), std::move(edge), from, to, std::atan2(out.y, out.x),
          std::atan2(in.y, in.x)};
}

std::vector<Wire> geometric_boundary(const Face& face) {
  if (face.orientation()) return face.boundaries();
  std::vector<Wire> wires;
  for (const Wire& w : face.boundaries()) wires.push_back(w.inverse());
  return wires;
}

std::vector<Point2> to_frame(const PlaneFrame& frame, const std::vector<Point3>& points) {
  std::vector<Point2> result;
  result.reserve(points.size());
  for (const Point3& p : points) result.push_back(frame.to_frame(p));
  return result;
}

// Smallest distance from x to the open polyline's segments.
double polyline_distance(const Point3& x, const std::vector<Point3>& polyline) {
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k + 1 < polyline.size(); ++k)
    best = std::min(best, coplanar_detail::segment_distance(x, polyline[k], polyline[k + 1]));
  return best;
}

// A partner edge that runs along one of the face's own edges: both ends
// meet (in either direction) and every point of the face's edge lies within
// 10·tol of the partner's polyline.
bool repeats_boundary_edge(const std::vector<Point3>& p, std::span<const std::vector<Point3>> base,
                           const BooleanTolerances& tolerances) {
  const double tol = tolerances.base;
  for (const std::vector<Point3>& q : base) {
    const bool ends_match =
        (core::distance(p.front(), q.front()) < tol && core::distance(p.back(), q.back()) < tol) ||
        (core::distance(p.back(), q.front()) < tol && core::distance(p.front(), q.back()) < tol);
    if (!ends_match) continue;
    if (std::all_of(q.begin(), q.end(), [&](const Point3& x) {
          return polyline_distance(x, p) < tolerances.merge_radius;
        }))
      return true;
  }
  return false;
}

// The cycles of the half-edges; none when the tracing breaks.
std::optional<std::vector<Cycle>> trace_cycles(const std::vector<HalfEdge>& half_edges) {
  const std::size_t count = half_edges.size();
  std::vector<bool> visited(count, false);
  std::vector<Cycle> cycles;
  for (std::size_t s = 0; s < count; ++s) {
    if (visited[s]) continue;
    Cycle cycle;
    cycle.half_edges.push_back(s);
    visited[s] = true;
    std::size_t cur = s;
    while (true) {
      const HalfEdge& current = half_edges[cur];
      std::optional<std::size_t> next;
      double best_turn = 0.0;
      for (std::size_t c = 0; c < count; ++c) {
        const HalfEdge& candidate = half_edges[c];
        if (candidate.from != current.to) continue;
        double turn = kFullTurn;
        if (candidate.edge.id() != current.edge.id()) {
          turn = current.in_angle - candidate.out_angle;
          while (turn <= kLeastTurn) turn += kFullTurn;
          while (turn > kFullTurn) turn -= kFullTurn;
        }
        if (!next || base::total_order_less(turn, best_turn)) {
          next = c;
          best_turn = turn;
        }
      }
      if (!next) return std::nullopt;
      if (*next == s) break;
      if (visited[*next] || cycle.half_edges.size() > count) return std::nullopt;
      visited[*next] = true;
      cycle.half_edges.push_back(*next);
      cur = *next;
    }
    for (const std::size_t h : cycle.half_edges) {
      const std::vector<Point2>& line = half_edges[h].polyline;
      cycle.polygon.insert(cycle.polygon.end(), line.begin(), line.end() - 1);
    }
    cycle.area = topology::polygon_signed_area(cycle.polygon);
    cycles.push_back(std::move(cycle));
  }
  return cycles;
}

// How far the ray from `from` along the unit `direction` runs before it
// crosses a side of another cycle (a side lying along the ray's start, as
// an island's does along the hole it leaves, is passed over); infinity when
// it crosses none.
double clear_run(const std::vector<Cycle>& cycles, std::size_t own, const Point2& from,
                 const Vector2& direction, double start) {
  double run = std::numeric_limits<double>::infinity();
  for (std::size_t c = 0; c < cycles.size(); ++c) {
    if (c == own) continue;
    const PlaneLoop& p = cycles[c].polygon;
    for (std::size_t k = 0; k < p.size(); ++k) {
      const Point2& a = p[k];
      const Vector2 side = p[(k + 1) % p.size()] - a;
      const double across = core::cross(direction, side);
      if (across == 0.0) continue;
      const Vector2 to = a - from;
      const double t = core::cross(to, side) / across;
      const double s = core::cross(to, direction) / across;
      if (t > start && s >= 0.0 && s <= 1.0) run = std::min(run, t);
    }
  }
  return run;
}

// A point just left of the hole's longest side, in the region around it:
// 0.001 of the side's length off it (at least the probe offset), but no
// further than halfway to the next side of another cycle, so that a strip
// narrower than that offset (a lid 0.02 wider than the box it lies on, the
// box's top a hole in the lid's bottom) still holds the sample.
Point2 hole_sample(const std::vector<Cycle>& cycles, std::size_t hole,
                   const BooleanTolerances& tol) {
  const PlaneLoop& p = cycles[hole].polygon;
  const std::size_t n = p.size();
  std::size_t longest = 0;
  double longest_length = -std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < n; ++k) {
    const double length = core::distance(p[k], p[(k + 1) % n]);
    if (!base::total_order_less(length, longest_length)) {
      longest = k;
      longest_length = length;
    }
  }
  const Point2& a = p[longest];
  const Point2& b = p[(longest + 1) % n];
  const Vector2 d = b - a;
  const Vector2 left = Vector2(-d.y, d.x) / longest_length;
  const Point2 mid = core::midpoint(a, b);
  const double offset = std::fmax(0.001 * longest_length, tol.probe_offset);
  const double run = clear_run(cycles, hole, mid, left, kSideRounding * longest_length);
  return mid + left * std::fmin(offset, 0.5 * run);
}

// Outer cycles in cycle order, each with its holes; none when a hole lies
// in no outer cycle.
std::optional<std::vector<OuterCycle>> group_cycles(const std::vector<Cycle>& cycles,
                                                    const BooleanTolerances& tol) {
  const double small_area = tol.area;
  std::vector<OuterCycle> outers;
  for (std::size_t c = 0; c < cycles.size(); ++c)
    if (cycles[c].area > small_area) outers.push_back({c, {}});
  for (std::size_t c = 0; c < cycles.size(); ++c) {
    if (!(cycles[c].area < -small_area)) continue;
    const Point2 sample = hole_sample(cycles, c, tol);
    OuterCycle* owner = nullptr;
    for (OuterCycle& outer : outers) {
      const Cycle& candidate = cycles[outer.cycle];
      if (!coplanar_detail::inside_polygon(candidate.polygon, sample)) continue;
      if (owner == nullptr || base::total_order_less(candidate.area, cycles[owner->cycle].area))
        owner = &outer;
    }
    if (owner == nullptr) return std::nullopt;
    owner->holes.push_back(c);
  }
  return outers;
}

Wire cycle_wire(const Cycle& cycle, const std::vector<HalfEdge>& half_edges) {
  Wire wire;
  for (const std::size_t h : cycle.half_edges) wire.push_back(half_edges[h].edge);
  return wire;
}

}  // namespace

std::uintptr_t coplanar_face_identity(const Face& face) {
  return reinterpret_cast<std::uintptr_t>(face.surface_handle().address());
}

std::vector<Point3> edge_polyline(const Edge& edge, double tol) {
  const geometry::Curve curve = coplanar_detail::curve_copy(edge);
  const auto [t0, t1] = curve.parameter_range();
  traits::Division<Point3> division = traits::model_curve_division(curve, t0, t1, tol);
  std::vector<Point3> points = std::move(division.points);
  points.resize(std::min(points.size(), division.params.size()));
  if (!edge.orientation()) std::reverse(points.begin(), points.end());
  return points;
}

std::vector<PlaneLoop> face_loops_in_frame(const Face& face, const PlaneFrame& frame, double tol) {
  std::vector<PlaneLoop> loops;
  for (const Wire& wire : geometric_boundary(face)) {
    PlaneLoop loop;
    for (const Edge& edge : wire) {
      const std::vector<Point3> points = edge_polyline(edge, tol);
      if (points.size() < 2) continue;
      for (std::size_t k = 0; k + 1 < points.size(); ++k) loop.push_back(frame.to_frame(points[k]));
    }
    loops.push_back(std::move(loop));
  }
  return loops;
}

std::optional<std::vector<ArrangedFace>> arrange_face(const Face& face,
                                                      std::span<const Face* const> partners,
                                                      const BooleanTolerances& tolerances) {
  const double tol = tolerances.base;
  const std::optional<FacePlane> plane = face_plane(face.surface_handle(), face.orientation());
  if (!plane) return std::nullopt;
  const PlaneFrame frame = PlaneFrame::of(*plane);
  const std::vector<PlaneLoop> base_loops = face_loops_in_frame(face, frame, tol);

  // The face's own edges, once each, along the geometric boundary.
  std::vector<Vertex> vertices;
  std::vector<HalfEdge> half_edges;
  std::vector<std::vector<Point3>> base_polylines;
  for (const Wire& wire : geometric_boundary(face)) {
    for (const Edge& edge : wire) {
      std::vector<Point3> points = edge_polyline(edge, tol);
      const std::size_t from = topology::find_or_add_vertex(vertices, edge.front().point(), tol,
                                                            &edge.front());
      const std::size_t to =
          topology::find_or_add_vertex(vertices, edge.back().point(), tol, &edge.back());
      half_edges.push_back(make_half_edge(to_frame(frame, points), edge, from, to));
      base_polylines.push_back(std::move(points));
    }
  }

  // The partners' edges that lie inside the face, each edge once, both ways.
  std::unordered_set<EdgeId> seen;
  for (const Face* partner : partners) {
    bool collapsed = false;
    partner->for_each_walked_edge([&](const Edge& edge) {
      if (collapsed || !seen.insert(edge.id()).second) return;
      geometry::Curve curve = coplanar_detail::curve_copy(edge);
      const auto [t0, t1] = curve.parameter_range();
      const traits::Division<Point3> division = traits::model_curve_division(curve, t0, t1, tol);
      std::vector<Point3> points = division.points;
      points.resize(std::min(points.size(), division.params.size()));
      if (points.empty()) base::panic("an edge polyline needs two points, got 0");
      if (repeats_boundary_edge(points, base_polylines, tolerances)) return;
      std::vector<Point2> line = to_frame(frame, points);
      const std::size_t m = line.size();
      const Point2 probe = m >= 3 ? line[m / 2] : core::midpoint(line[0], base::checked_at(line, 1));
      // Along the boundary only when its ends are on it too: a piece that
      // leaves the boundary square, shorter than a few tol (across the thin
      // strip two blocks placed against each other share), has its middle
      // near the boundary while it still cuts the face.
      if (coplanar_detail::near_loops(base_loops, probe, tol) &&
          coplanar_detail::near_loops(base_loops, line.front(), tol) &&
          coplanar_detail::near_loops(base_loops, line.back(), tol))
        return;
      if (!coplanar_detail::inside_even_odd(base_loops, probe)) return;
      const std::size_t a =
          topology::find_or_add_vertex(vertices, edge.vertices().first.point(), tol);
      const std::size_t b =
          topology::find_or_add_vertex(vertices, edge.vertices().second.point(), tol);
      // An edge shorter than tol, or one whose ends fall on one vertex, has
      // no place in the arrangement: the face cannot be cut.
      if (a == b) {
        collapsed = true;
        return;
      }
      const Edge cut(vertices[a], vertices[b], Shared<geometry::Curve>(std::move(curve)));
      std::vector<Point2> reversed(line.rbegin(), line.rend());
      half_edges.push_back(make_half_edge(std::move(line), cut, a, b));
      half_edges.push_back(make_half_edge(std::move(reversed), cut.inverse(), b, a));
    });
    if (collapsed) return std::nullopt;
  }

  const std::optional<std::vector<Cycle>> cycles = trace_cycles(half_edges);
  if (!cycles) return std::nullopt;
  const std::optional<std::vector<OuterCycle>> outers = group_cycles(*cycles, tolerances);
  if (!outers) return std::nullopt;

  const geometry::Surface surface = coplanar_detail::surface_copy(face);
  std::vector<ArrangedFace> pieces;
  for (const OuterCycle& outer : *outers) {
    std::vector<Wire> wires{cycle_wire((*cycles)[outer.cycle], half_edges)};
    std::vector<PlaneLoop> polygons{(*cycles)[outer.cycle].polygon};
    for (const std::size_t hole : outer.holes) {
      wires.push_back(cycle_wire((*cycles)[hole], half_edges));
      polygons.push_back((*cycles)[hole].polygon);
    }
    const std::optional<Point2> q = topology::interior_point(polygons, tol);
    if (!q) return std::nullopt;
    std::size_t partner = partners.size();
    for (std::size_t j = 0; j < partners.size(); ++j) {
      const std::vector<PlaneLoop> loops = face_loops_in_frame(*partners[j], frame, tol);
      if (coplanar_detail::inside_even_odd(loops, *q) &&
          !coplanar_detail::near_loops(loops, *q, tol)) {
        partner = j;
        break;
      }
    }
    if (!face.orientation())
      for (Wire& w : wires) w = w.inverse();
    Face piece = Face::new_unchecked(std::move(wires),
                                     Shared<geometry::Surface>(geometry::clone(surface)));
    if (!face.orientation()) piece.invert();
    pieces.push_back({std::move(piece), partner < partners.size(), partner});
  }
  return pieces;
}

std::optional<std::vector<Face>> arrange_coplanar_faces(
    const BooleanTolerances& tol, std::span<const Face> faces, std::span<const Face> other_faces,
    std::span<const CoplanarPair> pairs, const PartnerLookup& partners_of,
    std::span<const std::optional<FacePlane>> planes,
    std::span<const std::optional<FacePlane>> other_planes, CoplanarOrientationMap& opposite) {
  std::vector<Face> result;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const std::vector<std::size_t> partner_indices = partners_of(pairs, i);
    if (partner_indices.empty()) {
      result.push_back(faces[i]);
      continue;
    }
    std::vector<const Face*> partners;
    for (const std::size_t k : partner_indices) partners.push_back(&base::checked_at(other_faces, k));
    std::optional<std::vector<ArrangedFace>> pieces = arrange_face(faces[i], partners, tol);
    if (!pieces) return std::nullopt;
    for (ArrangedFace& piece : *pieces) {
      if (piece.covered) {
        const std::size_t k = partner_indices[piece.partner];
        const std::optional<FacePlane>& own = base::checked_at(planes, i);
        const std::optional<FacePlane>& other = base::checked_at(other_planes, k);
        if (!own || !other) return std::nullopt;
        opposite[coplanar_face_identity(piece.face)] = !(core::dot(own->normal, other->normal) > 0.0);
      }
      result.push_back(std::move(piece.face));
    }
  }
  return result;
}

}  // namespace vantorel::kernel::solid
