#pragma once
// Which faces of two operands lie in one plane and share a region of
// positive area.
//
// The cheap plane tests come first (both faces planar, normals parallel
// either way, the planes closer than tol); then, in the plane frame of A's
// face, the pair is accepted when a probe point of either face lies inside
// both faces and at least tol from both boundaries, or when two boundary
// segments cross properly (away from both segments' ends), or when a point
// midway across the common region, between a boundary segment and the next
// boundary straight out from it, lies inside both and at least tol from both
// boundaries: a thin strip between edges that run side by side is found that
// way. Faces that only touch along an edge or at a vertex are not a pair.
#include <cstddef>
#include <optional>
#include <span>

#include "kernel/solid/coplanar/arrangement.hpp"
#include "kernel/solid/intersection/face_plane.hpp"
#include "kernel/solid/intersection/tolerances.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::solid {

struct PairSearchContext {
  std::span<const std::optional<FacePlane>> planes_a;
  std::span<const std::optional<FacePlane>> planes_b;
  BooleanTolerances tol;
  std::span<const topology::Face> faces_a;
  std::span<const topology::Face> faces_b;
  // Boundaries nearer each other than this are the same line (rounding
  // apart); see coincident_length.
  double coincident = 0.0;
};

// Face i of A against the faces of B from j on, up to `end`.
struct PairSearchState {
  std::size_t i;
  std::size_t j;
  std::size_t end;
  // Set once a face examined shared a strip with face i narrower than 2·tol
  // but wider than 2·coincident: an overlap the imprint cannot cut out at
  // this tolerance, so that going on would lose it.
  bool unresolved = false;
};

// The length below which two boundary places of coplanar faces are one: the
// least of a hundredth of tol and 1e-7 of the diagonal of the box of every
// vertex of both operands. Placed parts that share an edge line, and
// coordinates written short, differ there by rounding alone (1e-16 of the
// model's size, about 1e-7 at worst); the tolerance of a coarse attempt can
// be a thousandth of the size and more, and would merge real features
// narrower than it.
double coincident_length(std::span<const topology::Face> faces_a,
                         std::span<const topology::Face> faces_b, const BooleanTolerances& tol);

// The next pair (i, j) with j ≥ state.j, state.j moved past it; none once
// state.j reached the end.
std::optional<CoplanarPair> find_coplanar_pair(const PairSearchContext& context,
                                               PairSearchState& state);

}  // namespace vantorel::kernel::solid
