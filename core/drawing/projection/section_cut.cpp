// The section's stages of the projection: the loops of the cut face
// (step 2, the hatch) and the edges cut at the section plane (step 5).
//
// Notation as in projection.hpp: d0 = P·D for the section point P, and a
// model point q has s = q·D − d0; what has s < 0 lies in front of the cut
// and is removed. A corner with s = 0 exactly is nudged behind the plane
// (kOnPlaneNudge), so every triangle crossing the plane crosses it at two
// of its sides.
//
// Invariants: a loop's points are welded within size·kWeldTolerancePerSize,
// and a loop of fewer than 3 points after simplifying is dropped; every
// part of a cut edge has at least two points, all with s ≥ 0 (or at the
// crossing), and its own probes where the edge had them.
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "base/checked.hpp"
#include "core/drawing/projection/grids.hpp"
#include "core/drawing/projection/projection_impl.hpp"
#include "core/drawing/projection/tolerances.hpp"

namespace vantorel::core::drawing::projection::detail {

std::vector<ViewLoop> section_loops(const ProjectionScene& scene, const Frame& f, double d0) {
  PointWeldGrid weld{
      std::max(f.size * kWeldCellPerSize, kMinCell), f.size * kWeldTolerancePerSize, {}};
  std::vector<Point2> points;
  std::vector<std::pair<std::size_t, std::size_t>> segments;
  scene.triangles.each([&](const Triangle3& tri) {
    double s[3];
    for (int i = 0; i < 3; ++i) {
      s[i] = f.depth(tri[i]) - d0;
      if (s[i] == 0.0) s[i] = kOnPlaneNudge;
    }
    Point2 crossing[3];
    int count = 0;
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3;
      if ((s[i] > 0.0) != (s[j] > 0.0))
        crossing[count++] = f.view(lerp(tri[i], tri[j], s[i] / (s[i] - s[j])));
    }
    if (count != 2) return;
    const std::size_t a = weld.weld(crossing[0], points);
    const std::size_t b = weld.weld(crossing[1], points);
    if (a != b) segments.push_back({a, b});
  });

  std::vector<std::vector<std::size_t>> listed(points.size());
  for (std::size_t k = 0; k < segments.size(); ++k) {
    listed[segments[k].first].push_back(k);
    listed[segments[k].second].push_back(k);
  }
  std::vector<char> used(segments.size(), 0);
  std::vector<ViewLoop> loops;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    if (used[k]) continue;
    used[k] = 1;
    const auto [start, second] = segments[k];
    std::vector<Point2> chain{points[start], points[second]};
    std::size_t current = second;
    while (current != start) {
      std::optional<std::size_t> next_segment;
      for (std::size_t m : listed[current]) {
        if (!used[m]) {
          next_segment = m;
          break;
        }
      }
      if (!next_segment) break;
      used[*next_segment] = 1;
      const auto [a, b] = segments[*next_segment];
      const std::size_t next = (a == current) ? b : a;
      if (next == start) break;
      chain.push_back(points[next]);
      current = next;
    }
    std::vector<Point2> loop = simplify_polyline(chain, f.size * kLoopSimplifyPerSize);
    if (loop.size() >= 3) loops.push_back(std::move(loop));
  }
  return loops;
}

void cut_edge(const ProbedEdge& e, double d0, const Frame& f, std::vector<ProbedEdge>& out) {
  std::vector<Point3> points, probes;
  // Probes that are the points stay so in every part.
  const bool own_probes = !e.probes.empty();
  const std::vector<Point3>& edge_probes = e.probe_points();
  const auto close = [&] {
    if (points.size() >= 2) {
      ProbedEdge part = e;
      part.points = std::move(points);
      part.probes = std::move(probes);
      part.mean_depth = mean_depth(part.points.items(), f);
      out.push_back(std::move(part));
    }
    points.clear();
    probes.clear();
  };
  double prev = 0.0;
  for (std::size_t i = 0; i < e.points.size(); ++i) {
    const double s = f.depth(e.points[i]) - d0;
    const Point3& probe = base::checked_at(edge_probes, i);
    if (i > 0 && (prev >= 0.0) != (s >= 0.0)) {
      const double t = prev / (prev - s);
      points.push_back(lerp(e.points[i - 1], e.points[i], t));
      if (own_probes) probes.push_back(lerp(edge_probes[i - 1], probe, t));
      if (s < 0.0) close();
    }
    if (s >= 0.0) {
      points.push_back(e.points[i]);
      if (own_probes) probes.push_back(probe);
    }
    prev = s;
  }
  close();
}

}  // namespace vantorel::core::drawing::projection::detail
