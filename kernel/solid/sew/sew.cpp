#include "kernel/solid/sew/sew.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/solid/intersection/point_distance.hpp"
#include "kernel/solid/intersection/tolerances.hpp"
#include "kernel/topology/compressed_shell.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::solid {

using core::Point3;
using core::Vector3;
using topology::CompressedEdge;
using topology::CompressedEdgeIndex;
using topology::CompressedShell;
using topology::Face;

namespace {

constexpr std::size_t kSamples = 17;
using Samples = std::array<Point3, kSamples>;

// Every sample of `from` lies within `limit` of some segment of `to`.
bool samples_within(const Samples& from, const Samples& to, double limit) {
  for (const Point3& q : from) {
    bool near = false;
    for (std::size_t k = 0; k + 1 < kSamples && !near; ++k)
      near = segment_distance(q, to[k], to[k + 1]) < limit;
    if (!near) return false;
  }
  return true;
}

Samples sample_curve(const topology::Curve& c) {
  const auto [t0, t1] = c.parameter_range();
  Samples s;
  for (std::size_t k = 0; k < kSamples; ++k)
    s[k] = c.evaluate(t0 + static_cast<double>(k) * (t1 - t0) / 16.0);
  return s;
}

struct KeptEdge {
  CompressedEdge edge;
  Samples samples;
};

struct EdgeMapping {
  bool dropped = false;
  std::size_t index = 0;
  bool same_direction = true;
};

}  // namespace

std::optional<std::vector<Face>> sew_faces(bool imprinted, const BooleanTolerances& tol,
                                           std::vector<Face> faces) {
  if (!imprinted &&
      topology::shell_condition_of_faces(faces) == topology::ShellCondition::Closed)
    return faces;

  CompressedShell compressed = topology::compress_shell(faces);
  faces.clear();

  // Vertices: the first kept point closer than tol stands for p.
  std::vector<Point3> kept_vertices;
  std::vector<std::size_t> vertex_map;
  vertex_map.reserve(compressed.vertices.size());
  for (const Point3& p : compressed.vertices) {
    std::size_t k = 0;
    while (k < kept_vertices.size() && !(core::magnitude(p - kept_vertices[k]) < tol.base)) ++k;
    if (k == kept_vertices.size()) kept_vertices.push_back(p);
    vertex_map.push_back(k);
  }

  // Edges: collapsed ones dropped, matching ones merged.
  std::vector<KeptEdge> kept_edges;
  std::vector<EdgeMapping> edge_map;
  edge_map.reserve(compressed.edges.size());
  for (CompressedEdge& e : compressed.edges) {
    const std::size_t f = base::checked_at(vertex_map, e.vertices.first);
    const std::size_t b = base::checked_at(vertex_map, e.vertices.second);
    const Samples samples = sample_curve(e.curve);
    if (f == b && std::all_of(samples.begin(), samples.end(), [&](const Point3& s) {
          return core::magnitude(s - kept_vertices[f]) < tol.base;
        })) {
      edge_map.push_back({true, 0, true});
      continue;
    }
    std::optional<EdgeMapping> match;
    for (std::size_t g = 0; g < kept_edges.size() && !match; ++g) {
      const auto [gf, gb] = kept_edges[g].edge.vertices;
      const bool same = gf == f && gb == b;
      const bool reversed = !same && gf == b && gb == f;
      if (!same && !reversed) continue;
      if (samples_within(samples, kept_edges[g].samples, tol.sew_reach) &&
          samples_within(kept_edges[g].samples, samples, tol.sew_reach))
        match = EdgeMapping{false, g, same};
    }
    if (match) {
      edge_map.push_back(*match);
      continue;
    }
    edge_map.push_back({false, kept_edges.size(), true});
    kept_edges.push_back({CompressedEdge{{f, b}, geometry::clone(e.curve)}, samples});
  }

  // Faces: boundaries rewritten through the edge map.
  std::vector<topology::CompressedFace> rewritten;
  for (topology::CompressedFace& face : compressed.faces) {
    const bool had_boundaries = !face.boundaries.empty();
    std::vector<std::vector<CompressedEdgeIndex>> boundaries;
    for (const std::vector<CompressedEdgeIndex>& boundary : face.boundaries) {
      std::vector<CompressedEdgeIndex> entries;
      for (const CompressedEdgeIndex& use : boundary) {
        const EdgeMapping& m = base::checked_at(edge_map, use.index);
        if (m.dropped) continue;
        entries.push_back({m.index, m.same_direction ? use.orientation : !use.orientation});
      }
      if (!entries.empty()) boundaries.push_back(std::move(entries));
    }
    // A face that had boundaries and lost them all would come back as its
    // whole, untrimmed surface.
    if (had_boundaries && boundaries.empty()) continue;
    face.boundaries = std::move(boundaries);
    rewritten.push_back(std::move(face));
  }

  CompressedShell rebuilt;
  rebuilt.vertices = std::move(kept_vertices);
  for (KeptEdge& k : kept_edges) rebuilt.edges.push_back(std::move(k.edge));
  rebuilt.faces = std::move(rewritten);
  auto shell = std::move(rebuilt).to_shell();
  if (!shell) return std::nullopt;
  return std::move(shell).value().faces;
}

}  // namespace vantorel::kernel::solid
