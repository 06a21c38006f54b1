#pragma once
// Cutting one planar face along the boundaries of its coplanar partners.
//
// Notation, all in the face's plane frame (u × v = the face normal, so the
// face lies to the left of its geometric boundary: outer wires counter-
// clockwise, holes clockwise):
//   geometric boundary  the wires as stored for a forward face, each wire
//                       inverted for a reversed one
//   vertex list         the arrangement's vertices in insertion order; a
//                       point closer than tol to an entry is that entry
//   half-edge           one directed use of an edge: its polyline in that
//                       direction, the vertex indices it runs between, the
//                       angle it leaves `from` at and the angle back from
//                       `to` along it
//   base polylines      the face's own edge polylines (3-D), to recognise a
//                       partner edge that repeats one of them
//   cycle               half-edges traced so that each keeps the region it
//                       bounds on its left; counter-clockwise cycles (area
//                       > tol²) are pieces, clockwise ones (< −tol²) holes,
//                       the rest is dropped
// The imprint must have split both faces where their boundaries cross, so a
// partner edge lies wholly inside the face, outside it or on its boundary,
// and one probe point tells which.
//
// Covered: a piece whose interior point lies inside a partner (and not
// within tol of its boundary); the first such partner is the piece's.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/solid/intersection/face_plane.hpp"
#include "kernel/solid/intersection/tolerances.hpp"
#include "kernel/topology/coplanar.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::solid {

// A pair of coplanar overlapping faces: an index into the faces of A and one
// into the faces of B.
struct CoplanarPair {
  std::size_t a;
  std::size_t b;
  friend bool operator==(const CoplanarPair&, const CoplanarPair&) = default;
};

// Face identity (the address of its surface handle) → true when the partner
// covering that piece faces the opposite way.
using CoplanarOrientationMap = std::unordered_map<std::uintptr_t, bool>;

std::uintptr_t coplanar_face_identity(const topology::Face& face);

struct ArrangedFace {
  topology::Face face;
  bool covered;
  std::size_t partner;  // the first covering partner; the partner count when not covered
};

// The edge's curve divided at tol over its whole range, in the direction of
// the use.
std::vector<core::Point3> edge_polyline(const topology::Edge& edge, double tol);

// The geometric boundary as closed loops in the frame, one per wire: per
// edge its polyline without the last point.
std::vector<topology::PlaneLoop> face_loops_in_frame(const topology::Face& face,
                                                     const PlaneFrame& frame, double tol);

// The pieces of the face, one per counter-clockwise cycle, in cycle order.
// None when the face is not planar, the tracing breaks, a hole lies in no
// piece, a piece has no interior point, or a kept partner edge collapses onto
// one arrangement vertex.
std::optional<std::vector<ArrangedFace>> arrange_face(
    const topology::Face& face, std::span<const topology::Face* const> partners,
    const BooleanTolerances& tol);

// The partners of face i among the other operand's faces, in pair order.
using PartnerLookup =
    std::function<std::vector<std::size_t>(std::span<const CoplanarPair>, std::size_t)>;

// Every face replaced by its pieces when it has partners (a face without
// partners is kept as it is); each covered piece gets an entry in `opposite`.
// None when a face cannot be arranged or a covered piece's face or partner
// has no plane.
std::optional<std::vector<topology::Face>> arrange_coplanar_faces(
    const BooleanTolerances& tol, std::span<const topology::Face> faces,
    std::span<const topology::Face> other_faces, std::span<const CoplanarPair> pairs,
    const PartnerLookup& partners_of, std::span<const std::optional<FacePlane>> planes,
    std::span<const std::optional<FacePlane>> other_planes, CoplanarOrientationMap& opposite);

}  // namespace vantorel::kernel::solid
