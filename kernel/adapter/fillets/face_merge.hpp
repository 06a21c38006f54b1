#pragma once
// Merging neighbouring faces of one shell before its edges are blended, so
// that the blend sees each plane (or each shared surface) as one face with
// one outline and its holes.
//
// Identities are those of the topology: an edge is its shared curve block, a
// vertex its shared point block. Every walk follows a face's own sense
// (WireEdgeIter): wires as stored for a set flag, backwards with every edge
// inverted for a cleared one. A group's boundary edges are the edges that
// the group's walks meet exactly once; chained front to back they give its
// loops, which the merged face stores in the sense of the first member's
// stored surface.
//
// Results are new face lists: unmerged faces are copies sharing the input's
// vertices, curves and surfaces; a merged face gets a surface block of its
// own. Nothing the caller holds is written to.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "kernel/adapter/blends/blend_setup.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// Picks the outline among the loops built for a group (walked in the faces'
// sense), or refuses.
using OuterLoopRule = std::function<std::optional<std::size_t>(const std::vector<topology::Wire>&)>;

// The group fused into one face: outline first, the other loops after it in
// the order built, the first member's surface copied into a new block, its
// flag kept, stable id 0. Nothing when the boundary edges do not chain into
// loops (two starting at one vertex, a walk that stops or comes back onto a
// used edge, no loop at all) or the rule refuses.
std::optional<topology::Face> merge_face_group(std::span<const topology::Face> faces,
                                               const FaceGroup& group, const OuterLoopRule& rule);

// Planar faces that lie in one plane, face the same way and meet along an
// unselected edge that exactly two of them use once each are fused; every
// merged face takes the place of its smallest member, the rest keep their
// order. A group whose loops have no single outline (positive area about the
// plane's normal) is left as its faces.
std::vector<topology::Face> merge_coplanar_faces(std::span<const topology::Face> faces,
                                                 std::span<const topology::Edge> selected);

// Faces on one non-planar surface kind, with one orientation, whose shared
// unselected edge touches a vertex of a selected-edge chain that no single
// face holds whole, are fused when the second face's edges lie on the first
// one's surface with agreeing normals. The outline is the loop of largest
// area in the surface's (u, v) domain, of the opposite sign to every other
// loop; otherwise the faces stay.
std::vector<topology::Face> merge_same_surface_faces(std::span<const topology::Face> faces,
                                                     std::span<const topology::Edge> selected);

}  // namespace vantorel::kernel::adapter
