#pragma once
// Plain cylinders (plain_cylinders.hpp) with parallel axes that are not
// coaxial: one lying inside the other and touching it from inside along a
// line, one standing inside the other's cap circle or reaching past the
// cap, and a cylinder whose cap circle touches the rim of the face it stands
// on from inside. The pipeline fails or misses the touch on each; they are
// answered from their parts or turned so that it can meet them.
#include <optional>

#include "kernel/adapter/booleans/coaxial_cylinders.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// Two plain cylinders with parallel axes, one lying wholly inside the other:
// its disc within the other's, its caps within the other's span (all within
// kCoaxialSurfaceMatch × size). Its wall may touch the other's from inside
// along a line, where the pipeline fails at every tolerance; but then the
// union is the outer cylinder and the intersection the inner one, as they
// are. Which operand holds the other: 0 for a, 1 for b; none otherwise.
// `size` is the larger operand diagonal.
std::optional<unsigned> nested_plain_cylinders(const topology::Solid& a, const topology::Solid& b,
                                               double size);

// Two plain cylinders with parallel axes, the disc of one (S) within the
// other's (B), S reaching past a cap of B or standing on it: a step on a
// shaft's end, a pin standing on a cylinder's floor and rising past its
// top, their walls touching from inside along a line. The pipeline cannot
// meet the circles where a vertex of either lies at the point of touch, nor
// the walls along the line. But the part of S within B's span lies inside
// B, so with S₋ and S₊ the parts of S beyond B's caps (each standing on a
// cap, its circle touching the cap's at one point)
//   B ∪ S = B ∪ S₋ ∪ S₊,   S − B = S₋ ∪ S₊,   B ∩ S = S within B's span,
// and each union is built with B and the part turned about their axes so
// that no vertex of either lies at the point of touch, where the pipeline
// meets them. B − S leaves a wall of no thickness along the line, which no
// solid holds, and stays refused. The result of `kind` on a (the body) and
// b (the tool), with its exact volume fitting the operation; none for any
// other pair or when a step of `boolean` fails. Cheap for a body of many
// faces, which is never such a rod.
std::optional<api::ShapeHandle> touching_cylinders_boolean(const topology::Solid& a,
                                                           const topology::Solid& b,
                                                           api::BooleanKind kind,
                                                           const CoaxialBoolean& boolean);

// A plain cylinder (s) one of whose cap vertices lies where its cap circle
// touches an edge of `other` in that cap's plane, tangent to it (a step's
// circle touching the rim of the end it stands on, from inside). The
// pipeline cannot sew the two loops of the face there when both circles have
// a vertex at the point of touch (it merges the two into one and the loops
// into one that runs through itself), so s is turned about its axis until
// none of its vertices lies at such a point: the same body. None for any
// other operand, or when no turn of the few tried clears them all.
std::optional<topology::Solid> turned_off_tangent_touch(const topology::Solid& s,
                                                        const topology::Solid& other);

}  // namespace vantorel::kernel::adapter
