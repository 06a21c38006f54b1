#pragma once
// Revolve: a planar profile face turned about an axis line into a solid.
//
// One pass over the profile's edges (nine samples each) decides between
//   a partial turn   at most four equal steps of at most 90°, closed by a
//                    start cap and an end cap: one shell;
//   a full turn      each boundary wire swept once around in four quarter
//                    turns, no caps: the outer wall and one void per hole;
//   touching         an edge lies on the axis (full turns only): the other
//                    edges sweep into one shell closed at two poles.
// Every result is checked closed and valid, its flat revolution faces made
// exact planes, checked again and turned outward. No face or edge of the
// result carries a stable id; vertices keep those of the profile vertices
// they were turned from.
#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::adapter {

// `angle` in degrees, its sign the sense of rotation about `axis_direction`
// (right-hand rule); magnitudes from 359.999999999 up are one full turn.
// Refusals, kind 5 unless stated:
//   the profile's admission errors (kind 8 or 4), unchanged
//   "revolve axis direction must be non-zero"
//   "revolve angle must be non-zero"
//   "revolve axis origin must be finite"
//   "revolve axis origin must lie within 1000000000000 of the origin"
//   "profile is not planar"
//   "revolve profile crosses the axis" (advice "keep the whole profile on
//     one side of the axis")
//   "revolved body must lie within 1000000000000 of the origin" (a sample's
//     distance from the origin plus twice its radius about the axis)
//   "revolve axis is normal to the profile plane" (advice "choose an axis
//     that lies in the profile's plane") when the sine between the axis and
//     the plane's normal is below the thinnest-wall fraction (model_size.hpp)
//   "revolve angle is too small for the profile (its widest sweep <s> is
//     thinner than <t>)": the widest radius times the angle times that sine
//     against the fraction of the profile's size
//   "a profile touching the axis can only be revolved 360°"
//   "a profile touching the axis cannot have holes"
//   "on-axis edge not found"
//   "revolve could not close the body it built: …" / "revolve produced an invalid solid: …"
// and the guard's crash (label "revolve") and cancellation answers. The
// caller's profile is never changed or shared.
//
// With `whole_flat_sides`, a full turn's flat side (a disc or ring across
// the axis) is one face, as a primitive cylinder's ends are, in place of
// four quarters (merge_flat_quarters); partial turns are the same either way.
KernelResult<ShapeHandle> revolve_operation(const ShapeHandle& profile,
                                            const core::Point3& axis_origin,
                                            const core::Vector3& axis_direction, double angle,
                                            bool whole_flat_sides = false);

}  // namespace vantorel::kernel::adapter
