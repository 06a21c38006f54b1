#pragma once
// Cutting the edges of two face boundaries that cover each other at each
// other's vertices, and pairing the pieces one to one, so that the two faces
// beside the common boundary can be made to share its edges.
//
// Pieces of an edge: edges that together run the way the edge runs (from
// its front vertex to its back vertex), each starting where the previous one
// ends. An edge that is not cut has one piece, itself. A cut makes a new
// vertex on the curve and two new curve handles; pieces made by cutting
// carry the edge's orientation flag and stable id 0.
//
// Sampling is sample_edge_points (in the edge's direction); the distance
// from a point to a polyline is the smallest distance to its segments, the
// foot clamped to the segment, a segment of zero length counting as its
// first point, and a polyline of fewer than two points lying infinitely far.
// Every failure is an empty answer; the edges given are never changed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The distance from `point` to the polyline through `points` (see above).
double polyline_distance(std::span<const core::Point3> points, const core::Point3& point);

// The front and then the back point of every edge, in order, each kept
// unless a point already listed lies within 1e-12 of it.
std::vector<core::Point3> distinct_vertex_points(std::span<const topology::Edge> edges);

// Cuts `edge` at `vertex` (given `stable_id`) at parameter t of its curve.
// None when the curve's point at t is more than 1e-6 off the vertex in some
// coordinate, or when t lies within 1e-6 of an end of the curve's range. The
// first piece runs from the edge's front vertex to the new vertex, the
// second from there to its back vertex.
std::optional<std::pair<topology::Edge, topology::Edge>> split_edge_at(
    const topology::Edge& edge, const topology::Vertex& vertex, std::uint64_t stable_id, double t);

// The pieces of `edge` cut at every point of `points` that lies within `tol`
// of it but farther than `tol` from both of its ends, front to back. None
// when such a point cannot be placed on the curve (no nearest parameter,
// one farther than `tol` from the point, or one not strictly inside the
// range) or a cut fails.
std::optional<std::vector<topology::Edge>> split_edge_at_points(
    const topology::Edge& edge, std::span<const core::Point3> points, double tol);

struct PiecePartner {
  std::size_t index = 0;  // into the first list
  bool same_way = false;  // the two pieces run the same way

  friend bool operator==(const PiecePartner&, const PiecePartner&) = default;
};

// For every piece of `b`, in order, the first piece of `a` not taken yet
// whose ends meet its ends within `tol` (same way, else opposite ways) and
// whose shape follows it both ways (every 16th of 513 samples of each within
// `tol` of the other's polyline). None when the lists differ in length or
// some piece of `b` finds no partner.
std::optional<std::vector<PiecePartner>> match_pieces(std::span<const topology::Edge> a,
                                                      std::span<const topology::Edge> b,
                                                      double tol);

}  // namespace vantorel::kernel::adapter
