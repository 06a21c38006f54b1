#include "kernel/adapter/queries/edge_geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/queries/edge_classes.hpp"
#include "kernel/adapter/queries/tolerances.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/geometry/circle_through.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point3;
using core::Vector3;

double polygon_length(std::span<const Point3> samples) {
  double length = 0.0;
  for (std::size_t i = 1; i < samples.size(); ++i) length += core::distance(samples[i - 1], samples[i]);
  return length;
}

bool fits_line(EdgeInfo& info, double polygon, double chord) {
  const double e = std::max(polygon, 0.001) * kRelativeLength;
  if (!(chord > e)) return false;
  const Vector3 direction = (info.end - info.start) / chord;
  for (const Point3& p : info.samples)
    if (!(core::magnitude(core::cross(p - info.start, direction)) <= e)) return false;
  info.kind = EdgeKind::Line;
  info.direction = direction;
  info.length = chord;
  return true;
}

bool fits_circle(EdgeInfo& info, std::size_t intervals) {
  const std::vector<Point3>& s = info.samples;
  const std::optional<geometry::PointsCircle> circle =
      geometry::circle_through(s[0], s[intervals / 3], s[2 * intervals / 3]);
  if (!circle || !(circle->cross2 > kCollinearCross2)) return false;
  const Point3 centre = circle->centre;
  const double r = circle->radius;
  if (!std::isfinite(r)) return false;
  const Vector3 axis = circle->normal;
  const double f = std::max(r, 1.0) * kRelativeLength;
  for (const Point3& p : s) {
    const Vector3 d = p - centre;
    if (!(std::abs(core::magnitude(d) - r) <= f)) return false;
    if (!(std::abs(core::dot(axis, d)) <= f)) return false;
  }
  double angle = 0.0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const Vector3 u = s[i - 1] - centre, v = s[i] - centre;
    angle += std::atan2(core::magnitude(core::cross(u, v)), core::dot(u, v));
  }
  info.kind = EdgeKind::Circle;
  info.center = centre;
  info.radius = r;
  info.axis = axis;
  info.length = r * angle;
  return true;
}

}  // namespace

EdgeInfo describe_edge_geometry(std::uint32_t index, const topology::Edge& edge,
                                std::size_t intervals) {
  intervals = std::max<std::size_t>(intervals, 1);
  EdgeInfo info;
  info.index = index;
  info.samples = sample_edge_points(edge, intervals);
  info.start = edge.front().point();
  info.end = edge.back().point();
  const double polygon = polygon_length(info.samples);
  const double chord = core::distance(info.start, info.end);
  if (fits_line(info, polygon, chord)) return info;
  if (fits_circle(info, intervals)) return info;
  info.kind = EdgeKind::Curve;
  info.length = polygon;
  return info;
}

SmoothEdgeTable collect_unique_edges(std::span<const topology::Face> faces) {
  struct Uses {
    topology::Edge edge;
    std::vector<std::size_t> faces;
  };
  std::vector<Uses> uses;
  std::unordered_map<topology::EdgeId, std::size_t, EdgeIdHash> slot;
  topology::for_each_edge_use(faces, [&](std::size_t face, const topology::Edge& edge) {
    auto [it, added] = slot.try_emplace(edge.id(), uses.size());
    if (added) uses.push_back({edge, {}});
    uses[it->second].faces.push_back(face);
  });
  // Each face's normals at the middles of its edges are found in one job of
  // that face, on the pool: the edges of a face come one after another, so
  // the search's sampled grid of a face is taken once for all of them. In
  // the order of the edges, a plate's face of many holes named every hole's
  // wall in turn, then again for the next ring of edges, and once the
  // walls outnumbered the grids kept for reuse each was sampled anew every
  // time. The answers do not depend on the order of the searches.
  struct Ask {
    std::size_t use;
    std::size_t side;
  };
  std::vector<std::vector<Ask>> asks(faces.size());
  std::vector<Point3> middles(uses.size());
  std::vector<std::size_t> asked;
  for (std::size_t k = 0; k < uses.size(); ++k) {
    if (uses[k].faces.size() != 2) continue;
    const geometry::Curve curve = uses[k].edge.curve();
    const auto [t0, t1] = curve.parameter_range();
    middles[k] = curve.evaluate((t0 + t1) * 0.5);
    for (std::size_t side = 0; side < 2; ++side) {
      std::vector<Ask>& own = asks[uses[k].faces[side]];
      if (own.empty()) asked.push_back(uses[k].faces[side]);
      own.push_back({k, side});
    }
  }
  std::vector<std::array<std::optional<Vector3>, 2>> normals(uses.size());
  const auto find = [&](std::size_t i) {
    const topology::Face& face = faces[asked[i]];
    for (const Ask& ask : asks[asked[i]])
      normals[ask.use][ask.side] = face_normal_at_point(middles[ask.use], face.surface_handle(), face.orientation());
  };
  // A box's six faces cost less in order than in the pool's turn.
  if (asked.size() >= kPoolSmallJobsFrom) {
    parallel_for_index(asked.size(), find);
  } else {
    for (std::size_t i = 0; i < asked.size(); ++i) find(i);
  }
  SmoothEdgeTable table;
  for (std::size_t k = 0; k < uses.size(); ++k) {
    if (uses[k].faces.size() != 2) continue;
    const std::optional<Vector3>& na = normals[k][0];
    const std::optional<Vector3>& nb = normals[k][1];
    table[uses[k].edge.id()] = na && nb && core::dot(*na, *nb) > kSmoothEdgeCosine;
  }
  return table;
}

std::optional<core::Vector3> edge_tangent_at_vertex(const topology::Edge& edge,
                                                    const topology::Vertex& vertex) {
  const geometry::Curve curve =
      edge.orientation() ? edge.curve() : topology::inverted(edge.curve());
  const auto [t0, t1] = curve.parameter_range();
  core::Vector3 d;
  if (vertex.id() == edge.front().id()) {
    d = curve.derivative(t0);
  } else if (vertex.id() == edge.back().id()) {
    d = -curve.derivative(t1);
  } else {
    return std::nullopt;
  }
  const double length = core::magnitude(d);
  if (!(length > kVanishingLength)) return std::nullopt;
  return d / length;
}

}  // namespace vantorel::kernel::adapter
