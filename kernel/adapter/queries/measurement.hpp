#pragma once
// One record of everything the document core measures on a body without
// asking the kernel again: per face its mesh wound like the face, its area,
// area centroid and the simple form it was recognised as (from every mesh
// position, else from those inside the mesh's border, which lie on the
// surface where an edge may not); per distinct edge its description at 256
// steps. In a body with a curved face every face of a shell takes its area
// from the measure its mass properties use (its surface over its loops),
// where that measure takes the shell. Otherwise the mesh area of a
// recognised face is replaced by a closer value when the two agree: a
// plane's by the integral over its boundary with exact circular segments
// (within 1 %), a cylinder's by its unrolled area and a sphere's by a 16 x
// 16 subdivision of every triangle pushed onto the sphere (within 5 %).
// A mesh-only body is refused: there is nothing exact to measure.
#include <string_view>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/api/query_records.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

using api::BodyMeasurement;
using api::FaceMeasurement;

inline constexpr std::string_view kMeasurementLabel = "measurement";

// The work: "empty solid" (kind 5) without a box; a face without a mesh, or
// whose measuring stops, gets the empty record.
KernelResult<BodyMeasurement> measure_solid(const topology::Solid& solid);

// The record of one face from its mesh (none: the empty record).
FaceMeasurement measure_face(const std::optional<mesh::PolygonMesh>& mesh,
                             const topology::Face& face, std::uint32_t index);

KernelResult<BodyMeasurement> measurement_operation(const ShapeHandle& body);

}  // namespace vantorel::kernel::adapter
