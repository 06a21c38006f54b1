#pragma once
// Dividing the faces of one operand along their loops.
//
//   marked face    some loop carries a side: the face is cut; its loops are
//                  made simple, grouped in (u, v) into outer loops with their
//                  holes, touching loops bridged apart and regrouped; each
//                  group becomes a face on its own copy of the surface
//   replaced face  no side, but some loop uses an edge that is not on the
//                  face's boundary: one new face bounded by all the loops
//   passed face    otherwise: the face itself (same surface handle, so the
//                  same identity)
//
// Grouping: polygons of periodic surfaces are moved by whole turns next to
// the first one; a loop winding once around a surface whose rectangle side
// on the loop's left is a pole (a sphere) is closed along that side, so it
// bounds the cap it cuts off instead of enclosing no area; loops whose area weighed by |S_u × S_v| stays below tol²
// are dropped; the orientation sign s is −1 only when every loop runs
// clockwise; loops with s·A > 0 open groups, the others are holes, each
// given to the smallest outer loop around its test point that it does not
// cancel (a cancelling pair drops both).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kernel/solid/divide/bridge.hpp"
#include "kernel/solid/intersection/tolerances.hpp"

namespace vantorel::kernel::solid {

// A face's identity: the address of its surface handle.
using FaceIdentity = std::uintptr_t;
FaceIdentity face_identity(const WorkingFace& face);

// Curve identity → division points, computed once for the whole boolean.
using EdgePolylineMap = std::unordered_map<topology::EdgeId, std::vector<Point3>>;

struct MarkedFace {
  FaceStatus side;
  WorkingFace face;
};
struct ReplacingFace {
  FaceIdentity predecessor;
  WorkingFace face;
};
using DividedFace = std::variant<MarkedFace, ReplacingFace>;

struct DividedOperand {
  std::vector<WorkingFace> faces;
  std::unordered_map<FaceIdentity, FaceStatus> side_of_face;
  std::unordered_map<FaceIdentity, FaceIdentity> predecessor_of_face;
};

// The faces that take the face's place (possibly none); none when a loop has
// no (u, v) polygon or bridging fails. `given`: the (u, v) the division of
// the polylines solved for along with their points, where it did.
std::optional<std::vector<DividedFace>> divide_face_with_loops(
    const WorkingFace& face, const FaceLoops<BooleanCurve>& loops, const EdgePolylineMap& polylines,
    const BooleanTolerances& tol, const DivisionParameterMap* given = nullptr);

// Simple loops sorted into groups, each its outer loop first, then its
// holes; none when some loop has no (u, v) polygon. Edge points are read
// from `known` where it holds them (see loop_uv_polygon), else the cache.
std::optional<std::vector<FaceLoops<BooleanCurve>>> group_face_loops(
    const topology::Shared<geometry::Surface>& surface, const FaceLoops<BooleanCurve>& loops,
    PolylineCache& cache, const BooleanTolerances& tol, const DivisionParameterMap* given = nullptr,
    const EdgePolylineMap* known = nullptr);

// Every face with its loop list (equal counts, else the operation stops),
// divided on the pool; none as soon as one face cannot be divided. Faces
// keep their input order, each face's pieces together; a raised
// cancellation token unwinds before the next face.
std::optional<DividedOperand> divide_operand_faces(
    const std::vector<WorkingFace>& faces, const std::vector<FaceLoops<BooleanCurve>>& loop_lists,
    const EdgePolylineMap& polylines, const BooleanTolerances& tol,
    const DivisionParameterMap* given = nullptr);

}  // namespace vantorel::kernel::solid
