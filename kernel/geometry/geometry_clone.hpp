#pragma once
// Copies of model geometry that share nothing with their source, T-spline
// meshes included.
//
// The copy constructors of Curve and Surface already copy every owned part;
// these functions differ only for T-spline surfaces, whose meshes they rebuild
// connection by connection with TmeshControlPoint::connect, so that a mesh
// that breaks its invariants stops the operation instead of being copied as
// it is. Invariants of a T-mesh that the rebuild checks:
//   1. a point connection is mirrored by the neighbour's opposite slot with
//      the same knot interval,
//   2. every neighbour is in the mesh's list,
//   3. no point is connected to itself.
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/tmesh.hpp"

namespace vantorel::kernel::geometry {

// A new mesh of new control points: same positions and knot coordinates,
// every slot rebuilt (edge conditions with their intervals, point connections
// to the copies of their neighbours, each pair linked once, by whichever of
// its two points comes first in the list), and no knot-vector cache. The
// source is read one point at a time under that point's read lock. Stops
// while reading the source:
//   "Point connections require a connected point" (a dropped neighbour)
//   "All connected points must be stored in tmesh control_points vector"
// and while rebuilding, each followed by ": " and the geometry error's name:
//   "Unmodified control points have edge conditions in all directions."
//   "Connections are only modified once."
//   "Control points have no connections between each other."
// e.g. "...in all directions.: TmeshExistingConnection" for an edge slot
// already taken by a point connection, "...only modified once.:
// TmeshConnectionNotFound" for a slot emptied before, and a point connected
// to itself gives "...each other.: TmeshExistingControlPoint".
Tmesh clone_tmesh(const Tmesh& mesh);

// Member by member; owned surfaces and curves recursively; T-spline meshes
// through clone_tmesh.
Surface clone(const Surface& surface);
Curve clone(const Curve& curve);

// Whether clone() gives what a copy gives: no T-mesh can be in the value. A
// curve that holds surfaces of its own (a parameter or intersection curve)
// is not looked into and answers false.
bool clone_is_copy(const Curve& curve);
bool clone_is_copy(const Surface& surface);

}  // namespace vantorel::kernel::geometry
