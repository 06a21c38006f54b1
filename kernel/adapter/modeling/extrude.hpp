#pragma once
// Extrude: a profile face swept once, from where it lies, along a vector
// (direction times distance), as the translational sweep of a deep copy of
// the profile turned so that its normal points along the vector. The
// caller's profile is only read.
//
// Refusals, in this order:
//   not this kernel's face            the admission texts (kinds 8 and 4)
//   a non-finite vector or one
//   shorter than 1e-9                 "extrude distance must be non-zero"
//   a planar profile whose normal
//   component of the vector is below
//   the profile's size tolerance      "extrude direction lies in the profile
//                                     plane (normal component <c>, tolerance
//                                     <t>)"
//   an edge of the profile or of its
//   moved copy beyond the model space "extruded body must lie within
//                                     1000000000000 of the origin (extrusion
//                                     [x, y, z])"
// all kind 5 without advice, before the work and without the cancel read.
// The size tolerance is 1e-4 × the diagonal of the profile's vertex box
// (at least 1e-9): a body thinner than that would be flat to every later
// check.
#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::adapter {

KernelResult<api::ShapeHandle> extrude_operation(const api::ShapeHandle& profile,
                                                 const core::Vector3& extrusion);

}  // namespace vantorel::kernel::adapter
