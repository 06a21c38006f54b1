#pragma once
// The boolean's first phase: faces of the two operands that lie in one plane
// and overlap are cut against each other before anything is intersected.
//
// For each coplanar pair (i of A, j of B), in A's face frame: every sampled
// boundary segment of A's face against every one of B's face gives the
// crossings, refined on the exact curves by Newton steps (tangent contacts
// dropped); every end vertex of one face within tol of a segment of the
// other gives a touching point, unless the boundary runs through it along
// the other's edge (a tangent contact again). The edges of both operands
// are split there, and every face with partners is then cut into pieces
// along its partners' boundaries. A piece covered by a partner is marked
// opposite when that partner faces the other way.
//
// Outcome: no coplanar pair means the operands go on as they are. When pairs
// exist but a face cannot be cut, the imprint has failed, and since the later
// phases leave coplanar pairs out of the surface intersection, going on
// without it would silently lose the overlap: the boolean then has no result.
// The imprint fails the same way where the tolerance cannot resolve what the
// operands hold apart: two coplanar faces that share a strip between
// parallel sides narrower than 2·tol, or a vertex of one nearer the other's
// edge than tol but off it by more than rounding (coincident_length). The
// run would merge those places, and a result snapped that way (a slab of
// overlap lost) must not be taken when a finer tolerance can cut it out.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "kernel/solid/coplanar/arrangement.hpp"
#include "kernel/solid/intersection/tolerances.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::solid {

struct ImprintResult {
  std::vector<topology::Face> faces_a;
  std::vector<topology::Face> faces_b;
  CoplanarOrientationMap opposite_a;
  CoplanarOrientationMap opposite_b;
};

struct ImprintOutcome {
  enum class Kind {
    NoCoplanarPairs,  // nothing to imprint: the operands are used unchanged
    Imprinted,        // `result` holds the new faces and the opposite maps
    Failed,           // pairs were found but could not be imprinted: no boolean result
  };
  Kind kind;
  std::optional<ImprintResult> result;
};

ImprintOutcome split_coplanar_faces(std::span<const topology::Face> faces_a,
                                    std::span<const topology::Face> faces_b,
                                    const BooleanTolerances& tol);

// The B faces paired with A's face i, and the A faces paired with B's face
// i, in pair order.
std::vector<std::size_t> coplanar_partners(std::span<const CoplanarPair> pairs, std::size_t i);
std::vector<std::size_t> coplanar_partners_mirror(std::span<const CoplanarPair> pairs,
                                                  std::size_t i);

}  // namespace vantorel::kernel::solid
