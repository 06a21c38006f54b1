#pragma once
// Measured entities built from the kernel's measurement of an exact body
// (one face, one edge or the whole body) and from a display mesh, and the
// move of an entity into assembly space.
#include <cstdint>
#include <optional>

#include "core/check/measure/measurement.hpp"
#include "kernel/api/query_records.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/meshing/display_mesh.hpp"

namespace vantorel::core::check {

// The four values of a body's mass properties that a body entity shows.
struct BodyMassValues {
  double volume = 0.0;
  double area = 0.0;
  Point3 centroid;
  kernel::meshing::BoundingBox bbox;
};

// The first face or edge of the measurement with that stable id; none when
// it has no such id.
std::optional<MeasuredEntity> face_entity(const kernel::api::BodyMeasurement& body, std::uint32_t id);
std::optional<MeasuredEntity> edge_entity(const kernel::api::BodyMeasurement& body, std::uint32_t id);

// Face j's triangles carry group j and shape j describes face j. Without
// mass values the area is the sum of the face areas and volume, centroid
// and box are left out.
MeasuredEntity body_entity(const kernel::api::BodyMeasurement& body, const std::optional<BodyMassValues>& mass);

// A whole display mesh: approximate, one None shape.
MeasuredEntity mesh_body_entity(const kernel::meshing::DisplayMesh& mesh,
                                const kernel::meshing::MeshMassProperties& mass);

// p ↦ R·p + t for points, v ↦ R·v for directions, over primitives, shapes,
// geometry and the box (rebuilt from its eight moved corners).
void place_entity(MeasuredEntity& entity, const kernel::core::Matrix3& rotation, const Vector3& translation);

}  // namespace vantorel::core::check
