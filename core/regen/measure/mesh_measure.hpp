#pragma once
// Edges and faces of a display mesh measured and recognised from the
// tessellation alone: an edge's polyline as a line, an arc, a full circle
// or a free curve; a face's triangles as a plane, a cylinder, a sphere or a
// free surface. The mesh must have passed the display-mesh validation
// (ranges inside their buffers, indices inside the vertex list).
#include <cstdint>
#include <optional>

#include "core/regen/measure/measured_entity.hpp"
#include "kernel/meshing/display_mesh.hpp"

namespace vantorel::core::regen {

// None when no edge range carries the id, or its range is empty.
std::optional<MeasuredEntity> measure_edge(const kernel::meshing::DisplayMesh& mesh, std::uint32_t id);
// None when no face range carries the id.
std::optional<MeasuredEntity> measure_face(const kernel::meshing::DisplayMesh& mesh, std::uint32_t id);

}  // namespace vantorel::core::regen
