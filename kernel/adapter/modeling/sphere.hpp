#pragma once
// The exact ball: one spherical surface placed in a fixed, skewed frame, so
// that its poles and its four seam meridians lie along no coordinate axis
// (sections and booleans along the axes then never run through a seam).
// Two pole vertices, four half-circle meridians from the north pole to the
// south pole, and four lunes between neighbouring meridians, each on its own
// copy of the surface, in one shell; every stable id 0.
//
// Refusals before any work (kind 5): "sphere radius must be positive (got
// <r>)" for a radius not above 1e-6 or a non-finite centre; "sphere radius
// must be finite (got inf)"; "sphere must lie within 1000000000000 of the
// origin (got radius <r>)" for a ball reaching beyond the model space.
#include <string_view>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

inline constexpr std::string_view kSphereLabel = "sphere";

// The columns of the ball's frame: its x, y and pole (z) directions.
inline constexpr core::Vector3 kSphereFrameX{0.97313231087452, -0.17847985578033226,
                                             -0.14545943287613952};
inline constexpr core::Vector3 kSphereFrameY{0.12151319666219713, 0.9347168974015164,
                                             -0.33397434744156185};
inline constexpr core::Vector3 kSphereFramePole{0.19557108316146984, 0.30732598782516696,
                                                0.9312908721974755};

// The surface: centre + radius·(sin u cos v·x + sin u sin v·y + cos u·pole),
// u in [0, π], v in [0, 2π], normal outward.
geometry::Surface sphere_surface(const core::Point3& centre, double radius);

// The ball's solid (centre and radius already checked), oriented outward.
KernelResult<topology::Solid> build_sphere_solid(const core::Point3& centre, double radius);

// The ball as a new solid handle. A radius not above 1e-6 (NaN included) or
// a centre with a non-finite coordinate is refused at once, before the guard
// and whatever the cancel flag: "sphere radius must be positive (got <r>)"
// (kind 5, the radius in its shortest form). The work runs under the guard
// with the label "sphere".
KernelResult<api::ShapeHandle> sphere_operation(const core::Point3& centre, double radius);

}  // namespace vantorel::kernel::adapter
