#pragma once
// Bodies that share part of a cylinder wall with a plain cylinder: a pin
// shortened by a cut of its own radius, a shaft stepped by a same-diameter
// cut, two equal rods on one axis united or intersected. The pipeline cannot
// split two coincident curved faces, so the operation is answered on a pair
// that has none, with the same result.
//
// Notation: T is the plain cylinder operand (one shell; every curved face on
// one cylinder of axis line (o, n) and radius r; every plane face square to
// n; its caps at axial heights t0 < t1), O the other operand, which has a
// face on T's cylinder. T± is T with radius r ± δ, δ = kCoaxialOffset × r,
// the same caps. The annulus between r and r ± δ over [t0, t1] is Δ.
//   O − T = O − T±  and  O ∩ T = O ∩ T±  whenever O has no material in Δ,
//   O ∪ T = (O − T±) ∪ T, whose two parts only touch in T's cap planes.
// O has no material in Δ when O − T± (or O ∩ T±) has no face on the
// cylinder of radius r ± δ (O did not reach across Δ) and no vertex of O's
// face meshes lies inside Δ (nothing of O ends within it). T+ fits a body
// whose wall bounds its material from inside (a rod), T− one that holds the
// wall as a bore; each is tried in turn, and a pair that fits neither is
// left to the pipeline, which refuses it.
#include <functional>
#include <optional>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The boolean that answers the coincidence-free pairs; it must not come back
// here. `touching`: the operands share a cylinder only along a circle and
// touch only in cap planes (the two parts of a union), so their shared
// surface needs no pre-decision.
using CoaxialBoolean = std::function<KernelResult<api::ShapeHandle>(
    const topology::Solid& body, const topology::Solid& tool, api::BooleanKind kind, bool touching)>;

// The result of `kind` on a (the body) and b (the tool) when one of them is
// a plain cylinder whose wall the other shares in part and the checks above
// hold; its exact volume fits the operation. None otherwise, and whenever a
// step of `boolean` fails. `size` is the larger operand diagonal.
std::optional<api::ShapeHandle> coaxial_cylinder_boolean(const topology::Solid& a,
                                                         const topology::Solid& b,
                                                         api::BooleanKind kind, double size,
                                                         const CoaxialBoolean& boolean);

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
