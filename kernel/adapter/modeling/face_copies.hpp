#pragma once
// Copies of faces and shells over new handles. A modeling operation never
// builds on the caller's topology: it copies a face first (deep_copy_face)
// or makes a moved copy (transformed_face, map_shells), every point, curve
// and surface put through one 4 × 4 matrix, points with the division by the
// fourth coordinate.
//
// Inside one copy unit (a wire for faces, a shell for map_shells) each
// source vertex and edge is copied once, found again by the identity of its
// shared handle, so that a vertex where two edges meet, or an edge that is
// used twice, stays one shared vertex or edge in the copy. Nothing is shared
// between two wires of a face copy or between two shells.
//
// Stable ids of a copy: the face and every edge carry 0, each vertex the id
// of the vertex it was made from. Wire order, edge order and orientation
// flags are those of the source, so a copy presents exactly the boundary
// of its source.
#include <span>
#include <utility>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/solid/pipeline/operand_copies.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// New vertices, edges and surface; points and curves copied as they are.
topology::Face deep_copy_face(const topology::Face& face);

// New vertices, edges and surface, each mapped by `m`.
topology::Face transformed_face(const topology::Face& face, const core::Matrix4& m);

// Appends the images of `edges` (in ring order, each used as the source
// uses it) to `out`, creating vertices and edges through the caches of
// `maps` (the caches of one wire, or of a whole shell).
void map_wire_edges(const topology::Wire& edges, solid::TransformMaps& maps,
                    const core::Matrix4& m, topology::Wire& out);

// The shells mapped by `m`, in order, with one vertex and edge cache per
// shell; every face keeps its orientation flag.
std::vector<topology::Shell> map_shells(std::span<const topology::Shell> shells,
                                        const core::Matrix4& m);

// The boundary edges of both faces as each face walks them (wires in stored
// order; a face whose flag is false walks each wire backwards, every edge
// inverted), paired one of each at a time up to the shorter walk. For a face
// and its moved copy the i-th pair is an edge and its own image.
std::vector<std::pair<topology::Edge, topology::Edge>> paired_boundary_edges(
    const topology::Face& face_a, const topology::Face& face_b);

}  // namespace vantorel::kernel::adapter
