/*
 * Finds a point on a face through strategies that return an empty optional when they have no
 * answer, so control falls through to the next. A flat face is handled as 2D polygons in its own
 * plane. A curved one is handled in the surface's (u, v) parameters: its loops are made continuous
 * across periodic seams, cut by scan lines, and the chosen parameter pair is evaluated back into
 * space. The mesh map is consulted only after both have failed, and the final fallbacks cannot
 * decline.
 */
#include "kernel/solid/classify/interior_point.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "base/total_order.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/solid/divide/loop_polygons.hpp"
#include "kernel/solid/intersection/face_plane.hpp"
#include "kernel/topology/coplanar.hpp"

namespace vantorel::kernel::solid {

using core::Point2;
using core::Vector3;

// The wires keep their order in the list; only each wire's own direction is turned.
std::vector<WorkingWire> reversed_boundaries(const std::vector<WorkingWire>& wires) {
  std::vector<WorkingWire> out;
  out.reserve(wires.size());
  for (const WorkingWire& w : wires) out.push_back(w.inverse());
  return out;
}

namespace {

std::vector<WorkingWire> oriented_boundaries(const WorkingFace& face) {
  if (face.orientation()) return face.boundaries();
  return reversed_boundaries(face.boundaries());
}

// The plane is requested with the face's orientation and the loops are turned by the same flag, so
// both flip together and the loops keep their sense as seen in the frame.
std::optional<Point3> plane_strategy(const WorkingFace& face, double tol) {
  const std::optional<FacePlane> plane = face_plane(face.surface_handle(), face.orientation());
  if (!plane) return std::nullopt;
  const PlaneFrame frame = PlaneFrame::of(*plane);
  std::vector<topology::PlaneLoop> loops;
  for (const WorkingWire& w : oriented_boundaries(face))
    loops.push_back(wire_frame_points(w, frame.origin, frame.u, frame.v, tol));
  const std::optional<Point2> q = topology::interior_point(loops, tol);
  if (!q) return std::nullopt;
  return frame.to_space(*q);
}

// The same turn of a periodic parameter for every point of the loops: a
// point on the seam answers either of its two parameters a turn apart, and
// a polygon that takes them at random outlines no part of the face, so its
// scan lines can find their widest span off the face. Each loop follows its
// own points across the seam, then moves by whole turns to lie nearest the
// first loop. A loop that winds around the surface keeps its parameters
// (and its seam), as do points without a parameter.
void unwrap_periodic_loops(std::vector<UvPolygon>& loops, const geometry::Surface& surface) {
  const auto [pu, pv] = periodic_parameters(surface);
  if (!pu && !pv) return;
  constexpr double kTurn = 2.0 * std::numbers::pi;
  // One loop along one coordinate; false (the loop untouched) when it winds.
  const auto unwrap = [&](UvPolygon& loop, double Point2::*coordinate) {
    UvPolygon out = loop;
    double last = NAN, first = NAN;
    for (Point2& p : out) {
      double& x = p.*coordinate;
      if (std::isnan(x)) continue;
      // Moves x by whole turns to within half a turn of the previous point: after 6.2, a raw 0.1
      // gives round(0.97) = 1 turn and becomes about 6.38.
      if (!std::isnan(last)) x += std::round((last - x) / kTurn) * kTurn;
      if (std::isnan(first)) first = x;
      last = x;
    }
    // A loop that closes without winding ends near where it began; one that goes round the surface
    // ends most of a turn away. Working on a copy lets the second kind be dropped here unchanged.
    if (std::isnan(first) || std::abs(last - first) > 0.5 * kTurn) return false;
    loop = std::move(out);
    return true;
  };
  const auto middle = [](const UvPolygon& loop, double Point2::*coordinate) {
    double lo = INFINITY, hi = -INFINITY;
    for (const Point2& p : loop)
      if (!std::isnan(p.*coordinate)) {
        lo = std::min(lo, p.*coordinate);
        hi = std::max(hi, p.*coordinate);
      }
    return 0.5 * (lo + hi);
  };
  for (double Point2::*coordinate : {&Point2::x, &Point2::y}) {
    if (!(coordinate == &Point2::x ? pu : pv)) continue;
    std::optional<double> reference;
    for (UvPolygon& loop : loops) {
      const bool unwrapped = unwrap(loop, coordinate);
      const double m = middle(loop, coordinate);
      // A loop with no parameter in this coordinate leaves lo and hi infinite, so its middle is
      // NaN and it can neither be the reference nor be shifted.
      if (!std::isfinite(m)) continue;
      // A winding loop can still serve as the reference, although it is never shifted itself.
      if (!reference) {
        reference = m;
      } else if (unwrapped) {
        // With the reference at 0.5 and this middle at 6.0, round(-0.88) is -1, so the loop moves
        // down one turn to about -0.28.
        const double shift = std::round((*reference - m) / kTurn) * kTurn;
        for (Point2& p : loop) p.*coordinate += shift;
      }
    }
  }
}

struct Span {
  double width;
  Point2 uv;
};

std::optional<Point3> scan_line_strategy(const WorkingFace& face, double tol) {
  const geometry::Surface surface =
      face.surface_handle().read([](const geometry::Surface& s) { return geometry::clone(s); });
  // The stored wires serve without regard to the face's orientation, because pairing crossings
  // does not depend on loop direction.
  std::optional<std::vector<UvPolygon>> loops = wire_uv_polygons(face.boundaries(), surface, tol);
  if (!loops) return std::nullopt;
  unwrap_periodic_loops(*loops, surface);
  double u_min = INFINITY, u_max = -INFINITY, v_min = INFINITY, v_max = -INFINITY;
  for (const UvPolygon& loop : *loops)
    for (const Point2& p : loop) {
      if (!std::isnan(p.x)) {
        u_min = std::min(u_min, p.x);
        u_max = std::max(u_max, p.x);
      }
      if (!std::isnan(p.y)) {
        v_min = std::min(v_min, p.y);
        v_max = std::max(v_max, p.y);
      }
    }
  // Written as a negation so that a box still at its infinite start values is rejected along with
  // a flat one.
  if (!(u_max > u_min && v_max > v_min)) return std::nullopt;
  std::optional<Span> best;
  for (int pass = 0; pass < 2; ++pass) {
    // Pass 0: lines of constant v measured along u; pass 1 the other way.
    const double lo = pass == 0 ? v_min : u_min;
    const double hi = pass == 0 ? v_max : u_max;
    auto a_of = [&](const Point2& p) { return pass == 0 ? p.y : p.x; };
    auto b_of = [&](const Point2& p) { return pass == 0 ? p.x : p.y; };
    for (int line = 0; line < 12; ++line) {
      // The offsets run from 0.5 / 12 to 11.6462 / 12 of the range, so a line never lies on the
      // box's edge; the line % 3 term makes the spacing uneven.
      const double q = lo + (hi - lo) * (line + 0.5 + 0.0731 * (line % 3)) / 12.0;
      std::vector<double> crossings;
      for (const UvPolygon& loop : *loops)
        for (std::size_t i = 0; i < loop.size(); ++i) {
          const Point2& p = loop[i];
          const Point2& r = loop[(i + 1) % loop.size()];
          // The half-open test counts a vertex lying exactly on the line once where the loop
          // passes through it, and skips sides parallel to the line, which would divide by zero.
          if ((q >= a_of(p)) != (q >= a_of(r)))
            crossings.push_back(b_of(p) + (q - a_of(p)) / (a_of(r) - a_of(p)) * (b_of(r) - b_of(p)));
        }
      // A point without a parameter can yield a NaN crossing, for which plain < is no valid sort
      // order.
      std::stable_sort(crossings.begin(), crossings.end(), base::total_order_less);
      // Even-odd pairing: crossings 0, 1, 3, 4 give the spans 0 to 1 and 3 to 4, leaving out the
      // hole between. An unpaired last crossing is ignored.
      for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
        const double m = 0.5 * (crossings[k] + crossings[k + 1]);
        const Point2 uv = pass == 0 ? Point2(m, q) : Point2(q, m);
        const Vector3 d = pass == 0 ? surface.u_derivative(uv.x, uv.y) : surface.v_derivative(uv.x, uv.y);
        // Estimates length in space from the derivative at the midpoint: an angle span of 0.5 on a
        // radius of 2 counts as 1.
        const double width = (crossings[k + 1] - crossings[k]) * core::magnitude(d);
        // Zero and NaN widths fail the comparison, and the earlier of equal spans stays.
        if (best ? width > best->width : width > 0.0) best = Span{width, uv};
      }
    }
  }
  if (!best) return std::nullopt;
  const Point3 p = surface.evaluate(best->uv.x, best->uv.y);
  if (!std::isfinite(p.x)) return std::nullopt;
  return p;
}

std::optional<Point3> largest_triangle_centroid(const mesh::PolygonMesh& m);

std::optional<Point3> mesh_strategy(const FaceMeshMap& meshes, const WorkingFace& face) {
  auto it = meshes.find(reinterpret_cast<std::uintptr_t>(face.surface_handle().address()));
  if (it == meshes.end()) return std::nullopt;
  return it->second.read([](const topology::FaceMesh& mesh) -> std::optional<Point3> {
    if (!mesh) return std::nullopt;
    return largest_triangle_centroid(*mesh);
  });
}

std::optional<Point3> largest_triangle_centroid(const mesh::PolygonMesh& m) {
  std::optional<Point3> best;
  double best_area = 0.0;
  auto consider = [&](std::size_t ia, std::size_t ib, std::size_t ic) {
    const Point3& a = base::checked_at(m.positions, ia);
    const Point3& b = base::checked_at(m.positions, ib);
    const Point3& c = base::checked_at(m.positions, ic);
    // This is twice the triangle's area, which is enough for ranking.
    const double area = core::magnitude(core::cross(b - a, c - a));
    if (!best || !base::total_order_less(area, best_area)) {
      best_area = area;
      best = Point3::from_vec((a.to_vec() + b.to_vec() + c.to_vec()) / 3.0);
    }
  };
  for (const auto& t : m.tri_faces) consider(t[0].pos, t[1].pos, t[2].pos);
  for (const auto& q : m.quad_faces) {
    consider(q[0].pos, q[1].pos, q[2].pos);
    consider(q[0].pos, q[2].pos, q[3].pos);
  }
  // Fans out from the first corner: five corners give (0, 1, 2), (0, 2, 3) and (0, 3, 4).
  for (const auto& poly : m.other_faces)
    for (std::size_t k = 1; k + 1 < poly.size(); ++k) consider(poly[0].pos, poly[k].pos, poly[k + 1].pos);
  return best;
}

}  // namespace

Point3 face_interior_point(const FaceMeshMap& meshes, double tol, const WorkingFace& face) {
  if (auto p = plane_strategy(face, tol)) return *p;
  if (auto p = scan_line_strategy(face, tol)) return *p;
  if (auto p = mesh_strategy(meshes, face)) return *p;
  const std::vector<WorkingWire> wires = oriented_boundaries(face);
  if (!wires.empty() && !wires.front().empty()) return wires.front().at(0).front().point();
  // A face without edges (a whole sphere) has no boundary vertex: the
  // surface point at the middle of its parameter range stands in.
  const geometry::Surface surface =
      face.surface_handle().read([](const geometry::Surface& s) { return geometry::clone(s); });
  const auto [u, v] = surface.parameter_range();
  // A missing lower bound counts as 0 and a missing upper one as the lower, so a range from 2
  // without end gives 2 and the result stays finite.
  auto middle = [](const geometry::ParameterBounds& b) {
    const double lo = b.first.bound().value_or(0.0);
    const double hi = b.second.bound().value_or(lo);
    return 0.5 * (lo + hi);
  };
  return surface.evaluate(middle(u), middle(v));
}

}  // namespace vantorel::kernel::solid
