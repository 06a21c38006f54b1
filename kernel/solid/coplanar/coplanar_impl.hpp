#pragma once
// Helpers of the coplanar imprint (used inside this folder only): copies of
// shared geometry, and point-in-region and point-to-boundary tests in a
// plane frame.
//
// A region is a list of loops, each closed implicitly (the segment from the
// last point back to the first belongs to it). Inside means the even-odd
// rule over all loops together: a ray from q towards +x crosses an odd
// number of segments, so a point in a hole is outside. The distance from q
// to a segment s → e is |q − (s + t·d)| with d = e − s and
// t = ((q − s)·d) / max(|d|², 1e-300) clamped to [0, 1].
#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/solid/intersection/point_distance.hpp"
#include "kernel/topology/coplanar.hpp"

namespace vantorel::kernel::solid::coplanar_detail {

using core::Point2;
using topology::PlaneLoop;

// Deep copies taken under the handle's lock.
template <class Edge>
geometry::Curve curve_copy(const Edge& edge) {
  return edge.curve_handle().read([](const geometry::Curve& c) { return geometry::clone(c); });
}
template <class Face>
geometry::Surface surface_copy(const Face& face) {
  return face.surface_handle().read([](const geometry::Surface& s) { return geometry::clone(s); });
}

using solid::segment_distance;

inline bool inside_even_odd(std::span<const PlaneLoop> loops, const Point2& q) {
  bool inside = false;
  for (const PlaneLoop& loop : loops) {
    const std::size_t n = loop.size();
    for (std::size_t k = 0; k < n; ++k) {
      const Point2& p = loop[k];
      const Point2& r = loop[(k + 1) % n];
      if ((p.y > q.y) != (r.y > q.y)) {
        const double x = p.x + (r.x - p.x) * (q.y - p.y) / (r.y - p.y);
        if (x > q.x) inside = !inside;
      }
    }
  }
  return inside;
}

inline bool inside_polygon(const PlaneLoop& polygon, const Point2& q) {
  return inside_even_odd(std::span<const PlaneLoop>(&polygon, 1), q);
}

// Some segment of the loops (closing ones included) lies closer than tol.
inline bool near_loops(std::span<const PlaneLoop> loops, const Point2& q, double tol) {
  return topology::point_near_loops(loops, q, tol);
}

}  // namespace vantorel::kernel::solid::coplanar_detail
