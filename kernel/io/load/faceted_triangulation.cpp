// Positions: indices into the flat list of all polygons' vertex keys (the
// outer polygon first); a key in two polygons has two positions. A ring is a
// list of positions; bridging a hole repeats two of them. A(r) is twice the
// signed area of ring r, C(a, b, c) the cross of three projected points;
// both are positive counter-clockwise about the normal.
#include "kernel/io/load/faceted_triangulation.hpp"

#include <algorithm>
#include <cmath>

#include "base/checked.hpp"
#include "base/total_order.hpp"
#include "kernel/io/imported/tolerances.hpp"

namespace vantorel::kernel::io::load {

namespace {

// Counted over all polygons together, before bridging; each bridged hole then adds two more
// positions to the ring.
constexpr std::size_t kMaxFacePositions = 512;
constexpr std::size_t kMaxFallbackEars = 64;

struct Basis {
  Vector3 e1, e2;
};

// Takes e1 = n × a, normalised, and e2 = n × e1, so e1, e2, n are right-handed and a ring
// counter-clockwise about n keeps a positive area. For n = (0, 0, 1) this gives e1 = (0, 1, 0) and
// e2 = (-1, 0, 0). A unit normal gives u and v the same scale. A zero normal gives NaN
// coordinates, which the outer area test in triangulate_polygon_face turns into nullopt.
Basis projection_basis(const Vector3& n) {
  // The helper axis must not be nearly parallel to n, or the cross product shrinks towards zero
  // and normalising it loses precision.
  const Vector3 a = std::abs(n.x) < 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
  const Vector3 e(0.0 * n.y - a.y * n.z, a.x * n.z - n.x * 0.0, n.x * a.y - a.x * n.y);
  const double inverse = 1.0 / std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
  const Vector3 e1(e.x * inverse, e.y * inverse, e.z * inverse);
  const Vector3 e2(n.y * e1.z - n.z * e1.y, n.z * e1.x - n.x * e1.z, n.x * e1.y - n.y * e1.x);
  return {e1, e2};
}

ProjectedPoint project(const Basis& b, const Point3& p) {
  return {b.e1.x * p.x + b.e1.y * p.y + b.e1.z * p.z, b.e2.x * p.x + b.e2.y * p.y + b.e2.z * p.z};
}

double cross(const ProjectedPoint& a, const ProjectedPoint& b, const ProjectedPoint& c) {
  return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
}

// Shoelace sum over the closed ring, left undivided. The unit square taken counter-clockwise from
// the origin gives 0 + 1 + 1 + 0 = 2; an empty ring gives 0.
double ring_area(const std::vector<std::size_t>& ring, const std::vector<ProjectedPoint>& uv) {
  double sum = 0.0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const ProjectedPoint& p = uv[ring[i]];
    const ProjectedPoint& q = uv[ring[(i + 1) % ring.size()]];
    sum += p.u * q.v - q.u * p.v;
  }
  return sum;
}

// Even-odd test with a ray from m towards larger u: each edge crossed flips the answer. A bridge
// runs through the merged ring once in each direction, so its two flips cancel.
bool inside_ring(const ProjectedPoint& m, const std::vector<std::size_t>& ring,
                 const std::vector<ProjectedPoint>& uv) {
  bool inside = false;
  const std::size_t len = ring.size();
  for (std::size_t k = 1; k <= len; ++k) {
    const ProjectedPoint& a = uv[ring[k - 1]];
    const ProjectedPoint& b = uv[ring[k % len]];
    // The half-open comparison counts a vertex at the height of m for one side only, and skips
    // horizontal edges, so b.v - a.v is never zero in the division below.
    if ((m.v < a.v) != (m.v < b.v)) {
      const double ui = a.u + (m.v - a.v) * (b.u - a.u) / (b.v - a.v);
      if (m.u < ui) inside = !inside;
    }
  }
  return inside;
}

// Whether the bridge P–h properly crosses the segment s1–s2.
bool crosses(const ProjectedPoint& p, const ProjectedPoint& h, const ProjectedPoint& s1,
             const ProjectedPoint& s2) {
  const double du = h.u - p.u, dv = h.v - p.v;
  const double o1 = du * (s1.v - p.v) - dv * (s1.u - p.u);
  const double o2 = du * (s2.v - p.v) - dv * (s2.u - p.u);
  // Touching and collinear cases do not count as crossing; both ends must lie strictly on opposite
  // sides.
  if (o1 == 0.0 || o2 == 0.0 || (o1 > 0.0) == (o2 > 0.0)) return false;
  const double eu = s2.u - s1.u, ev = s2.v - s1.v;
  const double o3 = eu * (p.v - s1.v) - ev * (p.u - s1.u);
  const double o4 = eu * (h.v - s1.v) - ev * (h.u - s1.u);
  return o3 != 0.0 && o4 != 0.0 && (o3 > 0.0) != (o4 > 0.0);
}

// The first ear of the ring, or none. `convex` decides a corner.
template <class Convex>
std::optional<std::size_t> find_ear(const std::vector<std::size_t>& ring,
                                    const std::vector<ProjectedPoint>& uv, Convex convex) {
  const std::size_t k = ring.size();
  for (std::size_t i = 0; i < k; ++i) {
    const std::size_t prev = ring[(i + k - 1) % k], cur = ring[i], next = ring[(i + 1) % k];
    if (!convex(uv[prev], uv[cur], uv[next])) continue;
    bool blocked = false;
    for (std::size_t q : ring) {
      // Positions are compared, not coordinates. A bridged vertex stands in the ring twice under
      // one position, so its second copy cannot block an ear at the first.
      if (q == prev || q == cur || q == next) continue;
      // The test includes the border: a vertex lying exactly on an edge of the candidate triangle
      // also blocks it.
      if (cross(uv[prev], uv[cur], uv[q]) >= 0.0 && cross(uv[cur], uv[next], uv[q]) >= 0.0 &&
          cross(uv[next], uv[prev], uv[q]) >= 0.0) {
        blocked = true;
        break;
      }
    }
    if (!blocked) return i;
  }
  return std::nullopt;
}

std::array<std::size_t, 3> corner_at(const std::vector<std::size_t>& ring, std::size_t i) {
  const std::size_t k = ring.size();
  return {ring[(i + k - 1) % k], ring[i], ring[(i + 1) % k]};
}

}  // namespace

// Works in positions until the end, then maps back to keys, because one key may stand in several
// polygons. An outer polygon of n vertices with one hole of k gives a merged ring of n + k + 2
// positions and thus n + k triangles. Any step that cannot be completed gives nullopt, never a
// partial result.
std::optional<std::vector<KeyTriangle>> triangulate_polygon_face(
    const std::vector<std::vector<std::uint64_t>>& polygons, const FacetedPointMap& points,
    const Vector3& normal) {
  if (polygons.empty()) return std::nullopt;
  std::vector<std::uint64_t> flat;
  std::vector<std::vector<std::size_t>> rings;
  for (const auto& polygon : polygons) {
    std::vector<std::size_t> ring;
    for (std::uint64_t key : polygon) {
      ring.push_back(flat.size());
      flat.push_back(key);
    }
    rings.push_back(std::move(ring));
  }
  if (flat.size() > kMaxFacePositions) return std::nullopt;
  const Basis basis = projection_basis(normal);
  std::vector<ProjectedPoint> uv;
  uv.reserve(flat.size());
  for (std::uint64_t key : flat) uv.push_back(project(basis, faceted_point(points, key)));

  std::vector<std::size_t> outer = rings[0];
  const double outer_area = ring_area(outer, uv);
  // Written as a negation so that a NaN area is refused along with a zero or clockwise one.
  if (!(outer_area > 0.0)) return std::nullopt;
  const double eps = std::abs(outer_area) * kEarAreaTolerance;
  std::vector<std::vector<std::size_t>> holes(rings.begin() + 1, rings.end());
  double total = outer_area;
  for (auto& hole : holes) {
    double a = ring_area(hole, uv);
    // Holes must run clockwise: their areas then subtract from the total, and splicing them into
    // the counter-clockwise outer ring keeps the interior on the left.
    if (a > 0.0) {
      std::reverse(hole.begin(), hole.end());
      a = ring_area(hole, uv);
    }
    total += a;
  }
  if (!(total > 0.0)) return std::nullopt;
  order_holes(holes, uv);

  for (std::size_t hi = 0; hi < holes.size(); ++hi) {
    const std::vector<std::size_t>& hole = holes[hi];
    if (hole.empty()) return std::nullopt;
    // Picks the hole vertex with the largest u as its end of the bridge; on a tie the later one
    // wins.
    std::size_t m = 0;
    for (std::size_t i = 1; i < hole.size(); ++i)
      if (!base::total_order_less(uv[hole[i]].u, uv[hole[m]].u)) m = i;
    const std::size_t h = hole[m];
    std::vector<std::pair<std::size_t, std::size_t>> segments;
    for (std::size_t i = 0; i < outer.size(); ++i)
      segments.emplace_back(outer[i], outer[(i + 1) % outer.size()]);
    // Holes before this one are already part of the outer ring, so its edges cover them and their
    // bridges. This hole and those still waiting must be added separately.
    for (std::size_t later = hi; later < holes.size(); ++later)
      for (std::size_t i = 0; i < holes[later].size(); ++i)
        segments.emplace_back(holes[later][i], holes[later][(i + 1) % holes[later].size()]);
    std::vector<std::size_t> candidates(outer.size());
    for (std::size_t i = 0; i < outer.size(); ++i) candidates[i] = i;
    order_bridge_candidates(candidates, outer, uv, h);
    std::optional<std::size_t> bridge;
    for (std::size_t c : candidates) {
      const std::size_t p = outer[c];
      bool crossing = false;
      for (const auto& [s1, s2] : segments) {
        // Segments that end at p or h meet the bridge there by construction and are not obstacles.
        if (s1 == p || s1 == h || s2 == p || s2 == h) continue;
        if (crosses(uv[p], uv[h], uv[s1], uv[s2])) {
          crossing = true;
          break;
        }
      }
      if (crossing) continue;
      // A bridge can cross no edge and still run outside the outer ring or through a hole; its
      // midpoint tells.
      const ProjectedPoint mid{(uv[p].u + uv[h].u) * 0.5, (uv[p].v + uv[h].v) * 0.5};
      bool ok = inside_ring(mid, outer, uv);
      for (std::size_t later = hi; ok && later < holes.size(); ++later)
        ok = !inside_ring(mid, holes[later], uv);
      if (!ok) continue;
      bridge = c;
      break;
    }
    if (!bridge) return std::nullopt;
    // Walks the outer ring to the bridge, once round the hole from h back to h, then on from the
    // bridge vertex again. With outer 0 1 2 3, hole 4 5 6, bridge at 1 and h = 6 the result is 0 1
    // 6 4 5 6 1 2 3.
    std::vector<std::size_t> merged(outer.begin(), outer.begin() + static_cast<std::ptrdiff_t>(*bridge) + 1);
    for (std::size_t i = 0; i < hole.size(); ++i) merged.push_back(hole[(m + i) % hole.size()]);
    merged.push_back(h);
    merged.insert(merged.end(), outer.begin() + static_cast<std::ptrdiff_t>(*bridge), outer.end());
    outer = std::move(merged);
  }

  std::vector<std::array<std::size_t, 3>> triangles;
  std::vector<std::size_t> ring = outer;
  // The threshold scales with the outer area, so corners that are flat or thin relative to the
  // face are not cut as ears.
  auto convex = [eps](const ProjectedPoint& a, const ProjectedPoint& b, const ProjectedPoint& c) {
    return cross(a, b, c) > eps;
  };
  while (ring.size() > 3) {
    const auto ear = find_ear(ring, uv, convex);
    if (!ear) return std::nullopt;
    triangles.push_back(corner_at(ring, *ear));
    ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(*ear));
  }
  // The last triangle never passes through find_ear, so its area is checked here.
  if (ring.size() != 3 || !(cross(uv[ring[0]], uv[ring[1]], uv[ring[2]]) > eps))
    return std::nullopt;
  triangles.push_back({ring[0], ring[1], ring[2]});

  double sum = 0.0;
  for (const auto& t : triangles) sum += cross(uv[t[0]], uv[t[1]], uv[t[2]]);
  // Both sides are twice an area. The negated comparison also refuses a NaN sum.
  if (!(std::abs(sum - total) <= std::abs(outer_area) * kTriangleAreaTolerance))
    return std::nullopt;
  std::vector<KeyTriangle> out;
  out.reserve(triangles.size());
  for (const auto& t : triangles) out.push_back({flat[t[0]], flat[t[1]], flat[t[2]]});
  return out;
}

std::vector<KeyTriangle> triangulate_polygon_fallback(const std::vector<std::uint64_t>& keys,
                                                      const FacetedPointMap& points,
                                                      const Vector3& normal) {
  const std::size_t m = keys.size();
  std::vector<KeyTriangle> fan;
  // Writing i + 2 < m avoids unsigned wrap-around for fewer than two keys. Five keys give (0,1,2),
  // (0,2,3), (0,3,4). The fan is built first because it is also the answer when clipping gets
  // stuck.
  for (std::size_t i = 0; i + 2 < m; ++i) fan.push_back({keys[0], keys[i + 1], keys[i + 2]});
  if (m <= 3 || m > kMaxFallbackEars) return fan;
  const Basis basis = projection_basis(normal);
  std::vector<ProjectedPoint> uv;
  for (std::uint64_t key : keys) uv.push_back(project(basis, faceted_point(points, key)));
  std::vector<std::size_t> ring(m);
  for (std::size_t i = 0; i < m; ++i) ring[i] = i;
  auto convex = [](const ProjectedPoint& a, const ProjectedPoint& b, const ProjectedPoint& c) {
    return (b.u - a.u) * (c.v - a.v) > (b.v - a.v) * (c.u - a.u);
  };
  std::vector<KeyTriangle> triangles;
  while (ring.size() > 3) {
    const auto ear = find_ear(ring, uv, convex);
    // Triangles already clipped are dropped: mixing them with the fan would cover parts twice.
    if (!ear) return fan;
    const auto c = corner_at(ring, *ear);
    triangles.push_back({keys[c[0]], keys[c[1]], keys[c[2]]});
    ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(*ear));
  }
  // Taken without an area test, so the count stays at m − 2 even when the last three points are
  // collinear.
  triangles.push_back({keys[ring[0]], keys[ring[1]], keys[ring[2]]});
  return triangles;
}

}  // namespace vantorel::kernel::io::load
