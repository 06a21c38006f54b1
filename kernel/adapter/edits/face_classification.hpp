#pragma once
// Every face of a body described in the terms faces are picked by: its kind
// of surface (plane, cylinder, cone, sphere, torus or freeform) with its
// normal, axis, centre, radii or cone angle, whether it is a hole rather
// than a boss, a representative point, its area and its boundary loops as
// edge numbers; beside them the class of every edge.
//
// The surface record alone is not trusted: planes are read directly,
// revolutions and tori give only their axis and the profile is measured
// from samples of the face; everything else is fitted to the samples.
#include <span>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// One record per face in face numbering, one class per edge of the
// incidence. `body` (whose solid the shells are) only keys the cached face
// triangles. A stop or a cancellation while one face's surface is analysed
// leaves that face freeform and goes on; a stop elsewhere unwinds.
api::FaceClassification classify_faces(std::span<const topology::Shell> shells,
                                       const api::ShapeHandle& body);

// The direct-edit query: admission of the body, then the classification
// under the guard labelled "face classification" (a raised cancel flag is
// reported even when every face was classified).
KernelResult<api::FaceClassification> face_classification_operation(const api::ShapeHandle& body);

}  // namespace vantorel::kernel::adapter
