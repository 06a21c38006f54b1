/*
 * Turns the faces of an operand into flat lists the coplanar imprint can work on, and puts split
 * edges back into wires at the end. Order matters: distinct_edges fixes the list whose positions
 * sample_face_edges stores as edge_index, so a record means something only beside that list.
 * Later, substitute_split_edges looks up each edge's pieces by identity. No function keeps state
 * between calls.
 */
#include "kernel/solid/coplanar/split_steps.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "kernel/solid/coplanar/coplanar_impl.hpp"
#include "kernel/solid/intersection/tolerances.hpp"
#include "kernel/traits/model_curve_division.hpp"

namespace vantorel::kernel::solid {

using core::Point2;
using core::Vector2;
using topology::Edge;
using topology::EdgeId;
using topology::Face;
using topology::Wire;

namespace {

Edge absolute_copy(const Edge& edge) { return edge.orientation() ? edge : edge.inverse(); }

// Offsets of the probe points beside a loop edge: fractions along it, and the
// two sides.
constexpr std::array<double, 3> kAlongFractions{0.25, 0.5, 0.75};
constexpr std::array<double, 2> kSides{1.0, -1.0};
constexpr int kGridLines = 7;
// Equals 1 / (kGridLines + 1), so grid lines run from 1/8 to 7/8 of the box and none lies on its
// border; change both together.
constexpr double kGridStep = 0.125;

}  // namespace

std::vector<Edge> distinct_edges(std::span<const Face> faces) {
  // The set only tells whether an identity was met; order comes from the vector, so edge indices
  // do not depend on hashing.
  std::unordered_set<EdgeId> seen;
  std::vector<Edge> result;
  for (const Face& face : faces)
    for (const Wire& wire : face.boundaries())
      for (const Edge& edge : wire)
        if (seen.insert(edge.id()).second) result.push_back(absolute_copy(edge));
  return result;
}

std::vector<EdgeSamples> sample_face_edges(const Face& face, std::span<const Edge> edges, double tol,
                                           const PlaneFrame& frame) {
  std::vector<EdgeSamples> result;
  face.for_each_walked_edge([&](const Edge& edge) {
    const auto match = std::find_if(edges.begin(), edges.end(),
                                    [&](const Edge& e) { return e.id() == edge.id(); });
    if (match == edges.end()) return;
    // The curve comes from the listed edge, not the walked one, so the parameters fit the list's
    // entry even when the face uses the edge backwards.
    const geometry::Curve curve = coplanar_detail::curve_copy(*match);
    const auto [t0, t1] = curve.parameter_range();
    const traits::Division<core::Point3> division = traits::model_curve_division(curve, t0, t1, tol);
    EdgeSamples record{static_cast<std::size_t>(match - edges.begin()), {}, {}};
    const std::size_t n = std::min(division.params.size(), division.points.size());
    for (std::size_t k = 0; k < n; ++k) {
      record.samples.push_back({division.params[k], division.points[k]});
      record.plane_points.push_back(frame.to_frame(division.points[k]));
    }
    result.push_back(std::move(record));
  });
  return result;
}

std::vector<Point2> region_sample_points(std::span<const PlaneLoop> loops,
                                         const BooleanTolerances& tol) {
  std::vector<Point2> candidates;
  for (const PlaneLoop& loop : loops) candidates.insert(candidates.end(), loop.begin(), loop.end());
  for (const PlaneLoop& loop : loops) {
    const std::size_t n = loop.size();
    for (std::size_t k = 0; k < n; ++k) {
      const Point2& a = loop[k];
      const Vector2 h = loop[(k + 1) % n] - a;
      const double length = core::magnitude(h);
      if (tol.base > length) continue;
      const Vector2 normal = Vector2(-h.y, h.x) / length;
      const double floor = tol.probe_offset;
      // The floor governs short edges: at tol 0.001 an edge 10 long is probed 0.1 away, one 0.1
      // long 0.004 away rather than 0.001. Being farther off than tol, an outer probe is not kept
      // merely for closeness to its own edge.
      const double offset = std::isnan(floor) ? 0.01 * length : std::max(0.01 * length, floor);
      for (const double f : kAlongFractions)
        for (const double side : kSides) candidates.push_back(a + h * f + normal * (side * offset));
    }
  }
  double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
  double max_x = -min_x, max_y = -min_x;
  bool any_point = false;
  for (const PlaneLoop& loop : loops)
    for (const Point2& p : loop) {
      any_point = true;
      if (p.x < min_x) min_x = p.x;
      if (p.x > max_x) max_x = p.x;
      if (p.y < min_y) min_y = p.y;
      if (p.y > max_y) max_y = p.y;
    }
  // Without points the box still holds its starting infinities, and the grid would be NaN.
  if (any_point)
    for (int i = 1; i <= kGridLines; ++i)
      for (int j = 1; j <= kGridLines; ++j)
        candidates.emplace_back(min_x + i * (max_x - min_x) * kGridStep,
                                min_y + j * (max_y - min_y) * kGridStep);
  // Even-odd can go either way for points on the boundary, such as the loop vertices, so the
  // distance test keeps those. Holes drop out whichever way they wind.
  std::erase_if(candidates, [&](const Point2& c) {
    return !coplanar_detail::inside_even_odd(loops, c) &&
           !coplanar_detail::near_loops(loops, c, tol.base);
  });
  return candidates;
}

std::vector<std::pair<Point2, Point2>> loop_segments(std::span<const PlaneLoop> loops) {
  std::vector<std::pair<Point2, Point2>> segments;
  for (const PlaneLoop& loop : loops) {
    const std::size_t n = loop.size();
    // A loop of one point gives a zero-length segment from that point to itself.
    for (std::size_t k = 0; k < n; ++k) segments.emplace_back(loop[k], loop[(k + 1) % n]);
  }
  return segments;
}

std::vector<Wire> substitute_split_edges(std::span<const Wire> wires, const SplitEdgeMap& splits) {
  std::vector<Wire> result;
  result.reserve(wires.size());
  for (const Wire& wire : wires) {
    Wire rebuilt;
    for (const Edge& edge : wire) {
      const auto found = splits.find(edge.id());
      if (found == splits.end()) {
        rebuilt.push_back(edge);
      } else if (edge.orientation()) {
        for (const Edge& piece : found->second) rebuilt.push_back(piece);
      } else {
        // Pieces a–m1, m1–m2, m2–b become b–m2, m2–m1, m1–a, so the wire still joins end to end.
        for (auto it = found->second.rbegin(); it != found->second.rend(); ++it)
          rebuilt.push_back(it->inverse());
      }
    }
    result.push_back(std::move(rebuilt));
  }
  return result;
}

}  // namespace vantorel::kernel::solid
