#include "kernel/topology/coplanar.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/total_order.hpp"
#include "kernel/topology/tolerances.hpp"

namespace vantorel::kernel::topology {

namespace {

using core::Vector2;

// How many of the longest edges interior_point probes, and its offset
// factors in probing order.
constexpr std::size_t kProbedEdges = 16;
constexpr std::array<double, 6> kOffsetFactors{0.001, -0.001, 0.01, -0.01, 0.1, -0.1};

struct EdgeCandidate {
  Point2 midpoint;
  double length;
  Vector2 direction;
};

double distance_to_edge(const Point2& q, const Point2& s, const Point2& e) {
  const Vector2 d = e - s;
  const double t = std::clamp(
      core::dot(q - s, d) / std::max(core::magnitude2(d), double{kDivisionFloor}), 0.0, 1.0);
  return core::magnitude(q - (s + d * t));
}

// Calls fn(start, end) for every edge of every loop, in order, until fn
// returns true; says whether it did.
template <class Fn>
bool any_edge(std::span<const PlaneLoop> region, Fn&& fn) {
  for (const PlaneLoop& loop : region) {
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < n; ++i)
      if (fn(loop[i], loop[(i + 1) % n])) return true;
  }
  return false;
}

// Even-odd rule: a ray from q towards +x crosses an odd number of edges.
bool inside_even_odd(std::span<const PlaneLoop> region, const Point2& q) {
  bool inside = false;
  any_edge(region, [&](const Point2& s, const Point2& e) {
    if ((s.y > q.y) != (e.y > q.y)) {
      const double x = s.x + (q.y - s.y) / (e.y - s.y) * (e.x - s.x);
      if (x > q.x) inside = !inside;
    }
    return false;
  });
  return inside;
}

bool clear_of_edges(std::span<const PlaneLoop> region, const Point2& q, double tol) {
  // A distance that is not a number does not count as near.
  return !any_edge(region, [&](const Point2& s, const Point2& e) {
    return distance_to_edge(q, s, e) < tol;
  });
}

}  // namespace

double polygon_signed_area(std::span<const Point2> points) {
  const std::size_t n = points.size();
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point2& a = points[i];
    const Point2& b = points[(i + 1) % n];
    sum += a.x * b.y - b.x * a.y;
  }
  return 0.5 * sum;
}

std::optional<Point2> interior_point(std::span<const PlaneLoop> region, double tol) {
  std::vector<EdgeCandidate> candidates;
  any_edge(region, [&](const Point2& s, const Point2& e) {
    candidates.push_back({core::midpoint(s, e), core::distance(s, e), e - s});
    return false;
  });
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const EdgeCandidate& a, const EdgeCandidate& b) {
                     return base::total_order_less(b.length, a.length);
                   });
  const std::size_t probed = std::min(candidates.size(), kProbedEdges);
  for (std::size_t k = 0; k < probed; ++k) {
    const EdgeCandidate& c = candidates[k];
    if (c.length < tol) continue;
    const Vector2 normal = Vector2(-c.direction.y, c.direction.x) / core::magnitude(c.direction);
    for (const double f : kOffsetFactors) {
      const double along = std::abs(f) * c.length;
      const double floor = 4.0 * tol;
      const double offset = std::isnan(floor) ? along : std::max(along, floor);
      const double side = f < 0.0 ? -1.0 : 1.0;
      const Point2 q = c.midpoint + normal * (side * offset);
      if (inside_even_odd(region, q) && clear_of_edges(region, q, tol)) return q;
    }
  }
  // A region narrower than the offsets (a strip 2·tol to a few tol wide,
  // where two blocks placed against each other overlap) still has points
  // clear of its edges: midway from a probed edge to the next edge straight
  // across.
  for (std::size_t k = 0; k < probed; ++k) {
    const EdgeCandidate& c = candidates[k];
    if (c.length < tol) continue;
    const Vector2 normal = Vector2(-c.direction.y, c.direction.x) / core::magnitude(c.direction);
    for (const double side : {1.0, -1.0}) {
      const Vector2 out = normal * side;
      double nearest = std::numeric_limits<double>::infinity();
      any_edge(region, [&](const Point2& s, const Point2& e) {
        const Vector2 d = e - s;
        const double cross = out.x * d.y - out.y * d.x;
        if (!(std::abs(cross) > 0.0)) return false;
        const Vector2 r = s - c.midpoint;
        const double t = (r.x * d.y - r.y * d.x) / cross;
        const double u = (r.x * out.y - r.y * out.x) / cross;
        if (t > 0.5 * tol && u >= 0.0 && u <= 1.0 && t < nearest) nearest = t;
        return false;
      });
      if (!(nearest >= 2.0 * tol) || !std::isfinite(nearest)) continue;
      const Point2 q = c.midpoint + out * (nearest / 2.0);
      if (inside_even_odd(region, q) && clear_of_edges(region, q, tol)) return q;
    }
  }
  return std::nullopt;
}

bool point_near_loops(std::span<const PlaneLoop> region, const Point2& point, double tol) {
  return any_edge(region, [&](const Point2& s, const Point2& e) {
    return tol > distance_to_edge(point, s, e);
  });
}

std::size_t find_or_add_vertex(std::vector<Vertex>& pool, const Point3& p, double tol,
                               const Vertex* existing) {
  for (std::size_t i = 0; i < pool.size(); ++i)
    if (tol > core::distance(p, pool[i].point())) return i;
  pool.push_back(existing ? *existing : Vertex(p));
  return pool.size() - 1;
}

}  // namespace vantorel::kernel::topology
