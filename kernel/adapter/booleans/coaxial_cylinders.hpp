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

}  // namespace vantorel::kernel::adapter
