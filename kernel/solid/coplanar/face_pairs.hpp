#pragma once
// Which faces of two operands lie in one plane and share a region of
// positive area.
//
// The cheap plane tests come first (both faces planar, normals parallel
// either way, the planes closer than tol); then, in the plane frame of A's
// face, the pair is accepted when a probe point of either face lies inside
// both faces and at least tol from both boundaries, or when two boundary
// segments cross properly (away from both segments' ends). Faces that only
// touch along an edge or at a vertex are not a pair.
#include <cstddef>
#include <optional>
#include <span>

#include "kernel/solid/coplanar/arrangement.hpp"
#include "kernel/solid/pipeline/face_plane.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::solid {

struct PairSearchContext {
  std::span<const std::optional<FacePlane>> planes_a;
  std::span<const std::optional<FacePlane>> planes_b;
  double tol;
  std::span<const topology::Face> faces_a;
  std::span<const topology::Face> faces_b;
};

// Face i of A against the faces of B from j on, up to `end`.
struct PairSearchState {
  std::size_t i;
  std::size_t j;
  std::size_t end;
};

// The next pair (i, j) with j ≥ state.j, state.j moved past it; none once
// state.j reached the end.
std::optional<CoplanarPair> find_coplanar_pair(const PairSearchContext& context,
                                               PairSearchState& state);

}  // namespace vantorel::kernel::solid
