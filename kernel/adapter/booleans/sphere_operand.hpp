#pragma once
// A whole sphere as a boolean operand, rebuilt so that the other body's
// edges are already its seams. The pipeline finds intersections of a
// sphere's faces poorly where they run along a circle of the sphere that no
// edge of the sphere follows; when the other body has edges on such a
// circle (a cylinder ending on the sphere, say), the sphere is rebuilt with
// that circle as its equator of vertices: a northern and a southern cap,
// each cut into sectors of at most 135°.
#include <optional>
#include <span>

#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// A new solid for `x` when x is one closed shell of faces on one sphere and
// edges of `y` run along one circle of it; none otherwise (never an error).
// Neither body is changed and the new solid shares nothing with x.
std::optional<topology::Solid> prepare_sphere_operand(std::span<const topology::Shell> x,
                                                      std::span<const topology::Shell> y);

}  // namespace vantorel::kernel::adapter
