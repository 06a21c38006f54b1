#pragma once
// The cylinder a curved face's tessellation lies on, for faces the body's
// measurement left without a kind: a bore whose mouth is rounded keeps its
// cylindrical surface, but the round's contact curve, which bounds it, is
// only as exact as the kernel's curve fit, and its samples then stray from
// the cylinder by more than the measurement's strict fit allows.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/drawing/projection/records.hpp"

namespace vantorel::core::drawing::projection {

// The cylinder through every vertex within `tolerance` (mm), found by least
// squares from the facets' normals; none when the face does not turn about
// one axis, the fit does not settle, or a vertex lies farther off.
std::optional<CylinderSurface> fit_mesh_cylinder(const std::vector<Point3>& vertices,
                                                 const std::vector<std::array<std::uint32_t, 3>>& triangles,
                                                 double tolerance);

}  // namespace vantorel::core::drawing::projection
