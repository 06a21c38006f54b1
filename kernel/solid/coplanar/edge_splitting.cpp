/*
 * Collects cut points on edges and later rebuilds the faces with those edges replaced by their
 * pieces. Points are recorded first, under an edge's index, so the splitting call needs the edges
 * in the same order as the recording calls. The pieces are then filed under the edge's identity,
 * through which the wires of all faces are given the same pieces.
 */
#include "kernel/solid/coplanar/edge_splitting.hpp"

#include <algorithm>
#include <optional>

#include "base/checked.hpp"
#include "kernel/solid/coplanar/coplanar_impl.hpp"
#include "base/total_order.hpp"
#include "kernel/modeling/curve_search.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::solid {

using core::Point3;
using topology::Edge;
using topology::Face;
using topology::Shared;
using topology::Vertex;

namespace {

constexpr std::size_t kSearchTrials = 100;

// The pieces of one edge, front to back, or none when the edge stays whole
// (a closed edge without any placed point cannot become one piece from a
// vertex to itself).
std::optional<std::vector<Edge>> split_edge(const Edge& edge, std::vector<SplitPoint> points) {
  // Each cut leaves only the part behind it for the next point, so points must come in rising
  // parameter. Cuts at 3 and 7 on a range 0 to 10 give 0–3, 3–7 and 7–10; with 7 first, 3 would be
  // sought on 7–10.
  std::stable_sort(points.begin(), points.end(), [](const SplitPoint& a, const SplitPoint& b) {
    return base::total_order_less(a.t, b.t);
  });
  geometry::Curve curve = coplanar_detail::curve_copy(edge);
  Vertex front = edge.vertices().first;
  const Vertex& back = edge.vertices().second;
  std::vector<Edge> pieces;
  for (const SplitPoint& point : points) {
    // Searched again on what is left of the curve; the stored parameter serves only for the
    // sorting.
    const std::optional<double> t =
        modeling::nearest_parameter(curve, point.point, std::nullopt, kSearchTrials);
    if (!t) continue;
    const auto [t0, t1] = curve.parameter_range();
    if (!(t0 < *t && *t < t1)) continue;
    geometry::Curve rest = topology::split_off(curve, *t);
    // One vertex ends this piece and starts the next, so neighbouring pieces join by identity.
    const Vertex middle(point.point);
    pieces.emplace_back(front, middle, Shared<geometry::Curve>(std::move(curve)));
    front = middle;
    curve = std::move(rest);
  }
  // After a cut, front is a new vertex, so this catches only a closed edge without cuts. An open
  // edge whose points were all skipped still yields one piece.
  if (front.id() == back.id()) return std::nullopt;
  pieces.emplace_back(front, back, Shared<geometry::Curve>(std::move(curve)));
  return pieces;
}

}  // namespace

void record_split_point(SplitPointMap& map, std::size_t edge_index, const Edge& edge,
                        const Point3& p, double tol) {
  const geometry::Curve curve = coplanar_detail::curve_copy(edge);
  const auto [t0, t1] = curve.parameter_range();
  const Point3 front = edge.vertices().first.point();
  const Point3 back = edge.vertices().second.point();
  if (core::distance(p, front) < tol || core::distance(p, back) < tol) return;
  const std::optional<double> t = modeling::nearest_parameter(curve, p, std::nullopt, kSearchTrials);
  if (!t || !(t0 < *t && *t < t1)) return;
  const Point3 q = curve.evaluate(*t);
  if (core::distance(p, q) > tol) return;
  // The entry is created only after the checks above, so an edge in the map has at least one
  // point.
  std::vector<SplitPoint>& list = map[edge_index];
  for (const SplitPoint& known : list)
    if (core::distance(known.point, p) < tol) return;
  list.push_back({*t, curve.evaluate(*t)});
}

// The ends of sample entry k land at 2k and 2k + 1.
std::vector<Point3> edge_end_points(std::span<const EdgeSamples> samples,
                                    std::span<const Edge> edges) {
  std::vector<Point3> points;
  points.reserve(2 * samples.size());
  for (const EdgeSamples& entry : samples) {
    const Edge& edge = base::checked_at(edges, entry.edge_index);
    points.push_back(edge.vertices().first.point());
    points.push_back(edge.vertices().second.point());
  }
  return points;
}

std::vector<Face> split_edges_at_points(std::span<const Face> faces, std::span<const Edge> edges,
                                        const SplitPointMap& map) {
  std::vector<std::size_t> indices;
  indices.reserve(map.size());
  for (const auto& entry : map) indices.push_back(entry.first);
  // Keeps the map's iteration order from deciding the order in which edges are split.
  std::sort(indices.begin(), indices.end());

  SplitEdgeMap splits;
  for (const std::size_t m : indices) {
    const Edge& edge = base::checked_at(edges, m);
    if (std::optional<std::vector<Edge>> pieces = split_edge(edge, map.at(m)))
      splits.insert_or_assign(edge.id(), std::move(*pieces));
  }
  if (splits.empty()) return {faces.begin(), faces.end()};

  std::vector<Face> result;
  result.reserve(faces.size());
  for (const Face& face : faces) {
    // One split edge is enough to rebuild every face, each on a new surface handle, so handle
    // addresses of the input faces do not match the results.
    Face rebuilt = Face::new_unchecked(substitute_split_edges(face.boundaries(), splits),
                                       Shared<geometry::Surface>(coplanar_detail::surface_copy(face)));
    if (!face.orientation()) rebuilt.invert();
    result.push_back(std::move(rebuilt));
  }
  return result;
}

}  // namespace vantorel::kernel::solid
