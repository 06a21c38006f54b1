#pragma once
// Small steps of the coplanar imprint: the distinct edges of an operand, a
// face's boundary edges sampled into a pair's plane frame, probe points of a
// planar region, the segments of closed loops, and wires rebuilt after some
// of their edges were split.
//
// Edges are compared by identity (the address of the curve handle), never by
// geometry. An absolute copy of an edge shares its vertices, curve and stable
// id and is used forward. None of the steps changes topology or geometry in
// place; they build new lists over shared handles.
#include <cstddef>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/solid/intersection/face_plane.hpp"
#include "kernel/solid/intersection/tolerances.hpp"
#include "kernel/topology/coplanar.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::solid {

using topology::PlaneLoop;

struct CurveSample {
  double t;
  core::Point3 point;
};

// One boundary edge of a face, divided over its curve's whole range in the
// curve's own direction, with the samples in the plane frame of a pair.
struct EdgeSamples {
  std::size_t edge_index;  // into the operand's distinct edges
  std::vector<CurveSample> samples;
  std::vector<core::Point2> plane_points;
};

// Every edge of the faces once, forward, in order of first occurrence (wires
// as stored, the faces' orientations not applied).
std::vector<topology::Edge> distinct_edges(std::span<const topology::Face> faces);

// One record per boundary edge in the face's walking order that is found in
// `edges` (first entry with the same identity); other edges give nothing.
std::vector<EdgeSamples> sample_face_edges(const topology::Face& face,
                                           std::span<const topology::Edge> edges, double tol,
                                           const PlaneFrame& frame);

// Probe points of a region: the loop vertices, six points beside each loop
// edge at least tol long (at a quarter, half and three quarters, on either
// side, offset max(1 % of the edge, 4·tol)) and a 7 × 7 grid over the
// bounding box; kept, in that order, when inside or closer than tol to the
// boundary.
std::vector<core::Point2> region_sample_points(std::span<const PlaneLoop> loops,
                                               const BooleanTolerances& tol);

// (p[k], p[(k + 1) mod n]) for every loop, closing segments included.
std::vector<std::pair<core::Point2, core::Point2>> loop_segments(std::span<const PlaneLoop> loops);

// Edge identity → the pieces that replace the edge, ordered along its curve
// and oriented like it.
using SplitEdgeMap = std::unordered_map<topology::EdgeId, std::vector<topology::Edge>>;

// One new wire per wire: a split edge used forward becomes its pieces, one
// used backwards its pieces in reverse order, each inverted; others stay.
std::vector<topology::Wire> substitute_split_edges(std::span<const topology::Wire> wires,
                                                   const SplitEdgeMap& splits);

}  // namespace vantorel::kernel::solid
