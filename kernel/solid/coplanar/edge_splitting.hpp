#pragma once
// Splitting an operand's edges at the points where the boundaries of coplanar
// faces cross or touch.
//
// Points are collected per edge (an index into the operand's distinct edges)
// with the filters that keep one point per place and none at an edge's ends;
// then each edge with points becomes a chain of pieces through new vertices,
// and every face of the operand is rebuilt over the pieces, so that faces
// outside the coplanar pair stay joined to the split ones.
#include <cstddef>
#include <span>
#include <unordered_map>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/solid/coplanar/split_steps.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::solid {

struct SplitPoint {
  double t;            // on the edge's curve
  core::Point3 point;  // the curve's point at t
};

// Edge index → its points in recording order (looked up, never iterated for
// order).
using SplitPointMap = std::unordered_map<std::size_t, std::vector<SplitPoint>>;

// Records p for the edge unless it lies within tol of an end vertex, has no
// parameter strictly inside the curve's range, lies farther than tol from its
// foot on the curve, or lies within tol of a point already recorded there.
void record_split_point(SplitPointMap& map, std::size_t edge_index, const topology::Edge& edge,
                        const core::Point3& p, double tol);

// The front and back vertex points of edges[entry.edge_index] for each entry.
std::vector<core::Point3> edge_end_points(std::span<const EdgeSamples> samples,
                                          std::span<const topology::Edge> edges);

// The faces with every recorded split applied, in input order. Without any
// split the faces come back sharing every handle; otherwise every face is
// new (wires over the pieces, its own copy of the surface, no stable id).
// A closed edge none of whose points could be placed on its curve keeps its
// place unsplit.
std::vector<topology::Face> split_edges_at_points(std::span<const topology::Face> faces,
                                                  std::span<const topology::Edge> edges,
                                                  const SplitPointMap& map);

}  // namespace vantorel::kernel::solid
