#include "kernel/solid/sew/sew.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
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

// Pieces each chord of an edge's samples is cut into where a sample of the
// other edge misses the chords: the curve's own points between two samples.
constexpr int kChordPieces = 8;

// q lies within `limit` of the curve `to` was sampled from (at its parameter
// range's sixteenths). The chords between the samples cut across the
// curve's bends: a quarter of a circle of radius 2 sampled unevenly (an
// intersection curve's parameter follows its mesh nodes, whose last may
// stand a chord and a half from the vertex it was moved to) has a chord
// 6e-3 off the arc, beyond the reach at a tolerance of 5.9e-4, so the same
// arc made twice, once by each face, failed to match itself. Where q misses
// every chord, the curve is looked at between the samples beside the
// nearest chord, eight times as finely.
bool sample_near_curve(const Point3& q, const Samples& to, const topology::Curve& curve, double limit) {
  std::size_t nearest = 0;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k + 1 < kSamples; ++k) {
    const double d = segment_distance(q, to[k], to[k + 1]);
    if (d < limit) return true;
    if (d < best) {
      best = d;
      nearest = k;
    }
  }
  const auto [t0, t1] = curve.parameter_range();
  const double step = (t1 - t0) / static_cast<double>(kSamples - 1);
  const std::size_t first = nearest == 0 ? 0 : nearest - 1;
  const std::size_t last = std::min(nearest + 2, kSamples - 1);
  Point3 previous = to[first];
  for (std::size_t k = first; k < last; ++k)
    for (int j = 1; j <= kChordPieces; ++j) {
      const Point3 p = j == kChordPieces
                           ? to[k + 1]
                           : curve.evaluate(t0 + step * (static_cast<double>(k) +
                                                         static_cast<double>(j) / kChordPieces));
      if (segment_distance(q, previous, p) < limit) return true;
      previous = p;
    }
  return false;
}

// Every sample of `from` lies within `limit` of the curve `to` was sampled
// from.
bool samples_within(const Samples& from, const Samples& to, const topology::Curve& curve, double limit) {
  for (const Point3& q : from)
    if (!sample_near_curve(q, to, curve, limit)) return false;
  return true;
}

// The largest distance of a sample of `from` from the segments of `to`.
double farthest_sample(const Samples& from, const Samples& to) {
  double farthest = 0.0;
  for (const Point3& q : from) {
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k + 1 < kSamples; ++k) nearest = std::min(nearest, segment_distance(q, to[k], to[k + 1]));
    farthest = std::max(farthest, nearest);
  }
  return farthest;
}

// The two sides of a thin lens stand off each other by the lens's depth,
// seen from either side alike (within the samples' spacing). Where one side
// stays near the other while the other runs off it at one place (a crossing
// that hooks away near an end of a sliver thinner than the tolerance), the
// two are not facing sides of a face but one edge and a stray crossing, and
// they are merged like any two matching edges.
constexpr double kFacingShare = 0.8;

bool sides_face_each_other(double out, double back) {
  return std::min(out, back) >= kFacingShare * std::max(out, back);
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

  // The two edges of a loop of two are the two sides of one face: a thin
  // lens (a ring's tube crossing a block's edge leaves one on the block's
  // face, between the edge and the crossing) has them within the sew's
  // reach of each other, and merging them folded the face onto one edge
  // used four times.
  std::vector<std::vector<std::size_t>> sides_of(compressed.edges.size());
  for (const topology::CompressedFace& face : compressed.faces)
    for (const std::vector<CompressedEdgeIndex>& boundary : face.boundaries)
      if (boundary.size() == 2 && boundary[0].index != boundary[1].index) {
        base::checked_at(sides_of, boundary[0].index).push_back(boundary[1].index);
        base::checked_at(sides_of, boundary[1].index).push_back(boundary[0].index);
      }

  // Edges: collapsed ones dropped, matching ones merged, each with the
  // nearest kept edge that matches (a crossing beside a lens matches both of
  // its sides).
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
    const std::size_t here = edge_map.size();
    const auto side_of_lens = [&](std::size_t g) {
      for (const std::size_t other : sides_of[here])
        if (other < here && !edge_map[other].dropped && edge_map[other].index == g) return true;
      return false;
    };
    std::optional<EdgeMapping> match;
    double match_gap = 0.0;
    for (std::size_t g = 0; g < kept_edges.size(); ++g) {
      const auto [gf, gb] = kept_edges[g].edge.vertices;
      const bool same = gf == f && gb == b;
      const bool reversed = !same && gf == b && gb == f;
      if (!same && !reversed) continue;
      if (!samples_within(samples, kept_edges[g].samples, kept_edges[g].edge.curve, tol.sew_reach) ||
          !samples_within(kept_edges[g].samples, samples, e.curve, tol.sew_reach))
        continue;
      const double out = farthest_sample(samples, kept_edges[g].samples);
      const double back = farthest_sample(kept_edges[g].samples, samples);
      if (side_of_lens(g) && sides_face_each_other(out, back)) continue;
      const double gap = std::max(out, back);
      if (!match || gap < match_gap) {
        match = EdgeMapping{false, g, same};
        match_gap = gap;
      }
      if (gap == 0.0) break;  // the same curve: none can be nearer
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
