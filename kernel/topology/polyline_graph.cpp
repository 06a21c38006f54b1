/*
 * Turns loose segments into polylines by quantizing their end points to integer keys, and finds
 * which stretches of a line lie over a mesh. Segments enter as counted, directed links between
 * keys; the walks then spend those counts until no node is left, so taking the polylines uses the
 * graph up. The line intervals share no state with the graph: each triangle clips the line on its
 * own, and the pieces are sorted and merged afterwards.
 */
#include "kernel/topology/polyline_graph.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>

#include "base/checked.hpp"
#include "base/hash_mix.hpp"
#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "base/saturating_cast.hpp"
#include "base/total_order.hpp"
#include "kernel/topology/tolerances.hpp"

namespace vantorel::kernel::topology {

namespace {

using core::Point3;
using core::Vector3;

std::int64_t cell_of(double c) {
  const double cell = (c + kCellTolerance) / (2.0 * kCellTolerance);
  // 2^63: the first value beyond the 64-bit range (exact as a double).
  constexpr double kLimit = 9223372036854775808.0;
  // NaN needs its own test because both range comparisons are false for it. −2^63 itself is a
  // valid 64-bit value, so only the upper limit is excluded.
  if (std::isnan(cell) || cell < -kLimit || cell >= kLimit)
    base::panic("cannot turn the coordinate " + base::plain_number(c) + " into a polyline key");
  return base::saturating_cast<std::int64_t>(cell);
}

}  // namespace

std::size_t PointKeyHash::operator()(const PointKey& k) const noexcept {
  // splitmix64's finaliser: fixed, unseeded.
  std::uint64_t h = base::splitmix64_finaliser(static_cast<std::uint64_t>(k.x));
  // Mixing each coordinate into the finished hash of the previous ones makes their order count; a
  // plain xor of three hashes would collide for permuted coordinates.
  h = base::splitmix64_finaliser(h ^ static_cast<std::uint64_t>(k.y));
  h = base::splitmix64_finaliser(h ^ static_cast<std::uint64_t>(k.z));
  return static_cast<std::size_t>(h);
}

PointKey point_key(const Point3& p) { return {cell_of(p.x), cell_of(p.y), cell_of(p.z)}; }

// ---------------------------------------------------------------- graph

void PolylineGraph::add_segment(const Point3& a, const Point3& b) {
  // Both keys are computed before the map is touched, so a refused coordinate stops the operation
  // with the graph unchanged.
  const PointKey ka = point_key(a);
  const PointKey kb = point_key(b);
  // Only a gets a node here, and an existing node keeps its first point; b gets one when the
  // opposite direction is added.
  Node& node = nodes_.try_emplace(ka, Node{a, {}}).first;
  ++node.neighbours.try_emplace(kb, std::uint64_t{0}).first;
}

std::optional<std::pair<PointKey, Point3>> PolylineGraph::step(const PointKey& from) {
  Node* a = nodes_.find(from);
  if (!a) return std::nullopt;
  if (a->neighbours.empty()) base::panic("polyline graph node without neighbours");
  // Copied, because the erasures below may destroy the entry it is read from.
  const PointKey to = a->neighbours.front().first;
  if (--a->neighbours.front().second == 0) a->neighbours.erase(to);
  if (a->neighbours.empty()) nodes_.erase(from);

  // Looked up anew: `to` may be `from` itself, erased just now.
  Node* b = nodes_.find(to);
  // The forward use is already spent when the way back turns out to be missing.
  if (!b) return std::nullopt;
  std::uint64_t* back = b->neighbours.find(from);
  if (!back) return std::nullopt;
  // Copied before the node can be erased below.
  const Point3 point = b->point;
  if (--*back == 0) {
    b->neighbours.erase(from);
    if (b->neighbours.empty()) nodes_.erase(to);
  }
  return std::pair(to, point);
}

std::vector<std::vector<Point3>> PolylineGraph::take_polylines() {
  std::vector<std::vector<Point3>> polylines;
  // A node has at least one neighbour, so each round spends at least one use and the loop ends.
  while (!nodes_.empty()) {
    const Point3 start_point = nodes_.front().second.point;
    const PointKey start = point_key(start_point);
    std::deque<Point3> line{start_point};
    PointKey at = start;
    while (auto next = step(at)) {
      line.push_back(next->second);
      at = next->first;
    }
    // The start still has segments only if it lay inside an open chain or at a branch. After a
    // simple closed loop its node is gone and this walk adds nothing.
    at = start;
    while (auto next = step(at)) {
      line.push_front(next->second);
      at = next->first;
    }
    polylines.emplace_back(line.begin(), line.end());
  }
  return polylines;
}

// ---------------------------------------------------------------- intervals

namespace {

// The parameter interval of the line over one triangle, or none.
std::optional<ParameterInterval> triangle_interval(std::array<Point3, 3> p, const Vector3& normal,
                                                   const Point3& origin, const Vector3& direction,
                                                   double tol) {
  const double winding = core::dot(normal, core::cross(p[1] - p[0], p[2] - p[0]));
  // With the corners counter-clockwise about the normal, normal × edge points into the triangle,
  // which the signs of j and k below rely on.
  if (!(winding >= 0.0)) std::swap(p[1], p[2]);  // negative or NaN
  double lo = -std::numeric_limits<double>::infinity();
  double hi = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < 3; ++i) {
    const Vector3 e = p[(i + 1) % 3] - p[i];
    const double length = core::magnitude(e);
    // An edge this short has no usable direction and gives no bound.
    if (length < kDivisionFloor) continue;
    const Vector3 m = core::cross(normal, e) / length;
    const double j = core::dot(m, direction);
    const double k = core::dot(m, origin - p[i]);
    if (std::abs(j) < kParallelToEdge) {
      // Parallel to the edge: wholly outside, or no bound from it.
      if (k < -tol) return std::nullopt;
      continue;
    }
    // The signed distance from the edge is k + s·j, zero at this s. For corners (0,−1), (1,−1),
    // (1,1) and the x axis, the second edge gives hi = 1 and the third lo = 0.5.
    const double s = -k / j;
    if (std::isnan(s)) continue;
    if (j > 0.0) lo = std::max(lo, s);
    if (j < 0.0) hi = std::min(hi, s);
  }
  // A collapsed triangle can leave an end unbounded; it contributes nothing.
  if (!std::isfinite(lo) || !std::isfinite(hi)) return std::nullopt;
  if (hi >= lo) return ParameterInterval(lo, hi);
  return std::nullopt;
}

}  // namespace

std::vector<ParameterInterval> line_mesh_intervals(const mesh::PolygonMesh& mesh,
                                                   const Vector3& normal, const Point3& origin,
                                                   const Vector3& direction, double tol) {
  std::vector<ParameterInterval> intervals;
  auto position = [&](const mesh::StandardVertex& v) -> Point3 {
    return base::checked_at(mesh.positions, v.pos);
  };
  auto visit = [&](const mesh::StandardVertex& a, const mesh::StandardVertex& b,
                   const mesh::StandardVertex& c) {
    if (auto interval =
            triangle_interval({position(a), position(b), position(c)}, normal, origin, direction, tol))
      intervals.push_back(*interval);
  };
  for (const auto& t : mesh.tri_faces) visit(t[0], t[1], t[2]);
  for (const auto& q : mesh.quad_faces) {
    visit(q[0], q[1], q[2]);
    visit(q[0], q[2], q[3]);
  }
  // Writing i + 2 < size keeps the unsigned arithmetic from wrapping for polygons of fewer than
  // three corners.
  for (const auto& polygon : mesh.other_faces)
    for (std::size_t i = 0; i + 2 < polygon.size(); ++i) visit(polygon[0], polygon[i + 1], polygon[i + 2]);

  // The merge compares each piece with the last merged one only, which needs ascending starts.
  std::stable_sort(intervals.begin(), intervals.end(),
                   [](const ParameterInterval& a, const ParameterInterval& b) {
                     return base::total_order_less(a.first, b.first);
                   });
  std::vector<ParameterInterval> merged;
  for (const ParameterInterval& interval : intervals) {
    if (!merged.empty() && interval.first <= merged.back().second + tol) {
      // The maximum matters when a piece lies inside the previous one: [0, 5] then [1, 2] stays
      // [0, 5].
      merged.back().second = std::max(merged.back().second, interval.second);
    } else {
      merged.push_back(interval);
    }
  }
  return merged;
}

}  // namespace vantorel::kernel::topology
