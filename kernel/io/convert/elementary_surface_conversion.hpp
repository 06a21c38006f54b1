#pragma once
// The six elementary surfaces of a STEP file as import surfaces, in model
// units (s = the length scale):
//   PLANE                        Plane {C, C + x, C + y}
//   SPHERICAL_SURFACE            Sphere {0, R·s} under the frame, orientation true
//   CYLINDRICAL_SURFACE          the line P0 = C + R·s·x → P0 + a revolved about
//                                (C, a/|a|), identity, orientation false
//   TOROIDAL_SURFACE,            Torus {0, Rmaj·s, Rmin·s} under the frame,
//   DEGENERATE_TOROIDAL_SURFACE  orientation true
//   CONICAL_SURFACE              the line (R·s, 0, 0) → (R·s + tan α, 0, 1)
//                                revolved about the local z axis, under the
//                                frame, orientation false
// (C, x, y, a as in placement_frame.hpp.) Every conversion reads its record
// and the per-thread scale and angle factor only; refusals are returned.
#include <optional>
#include <string>
#include <string_view>

#include "kernel/geometry/step_geometry.hpp"
#include "kernel/io/convert/conversion_error.hpp"
#include "kernel/io/entities/surface.hpp"

namespace vantorel::kernel::io::convert {

// The refusal of torus radii as the file states them, or none:
// non-finite radii, then a non-positive minor radius, then a non-positive
// major radius; numbers in the plain form.
std::optional<std::string> check_torus_radii(std::string_view entity, double major_radius,
                                             double minor_radius);

// The cone's semi-angle in radians: times the file's plane-angle factor when
// the file names its unit; otherwise degrees when |α| > π, else radians.
double cone_semi_angle_radians(double semi_angle);

ConversionResult<geometry::step_geometry::Surface> convert_plane(const entities::Plane& plane);
ConversionResult<geometry::step_geometry::Surface> convert_spherical_surface(
    const entities::SphericalSurface& sphere);
ConversionResult<geometry::step_geometry::Surface> convert_cylindrical_surface(
    const entities::CylindricalSurface& cylinder);
ConversionResult<geometry::step_geometry::Surface> convert_toroidal_surface(
    const entities::ToroidalSurface& torus);
ConversionResult<geometry::step_geometry::Surface> convert_degenerate_toroidal_surface(
    const entities::DegenerateToroidalSurface& torus);
ConversionResult<geometry::step_geometry::Surface> convert_conical_surface(
    const entities::ConicalSurface& cone);

// By the kind held in the select.
ConversionResult<geometry::step_geometry::Surface> convert_elementary_surface(
    const entities::ElementarySurfaceAny& surface);

}  // namespace vantorel::kernel::io::convert
