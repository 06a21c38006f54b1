#pragma once
// The block of STEP instances that an exported face's surface becomes.
//
// A block gets its first id a and uses exactly a … a + n − 1 with
// n = step_surface_entity_count; #a is the surface entity itself:
//   Plane                  PLANE + AXIS2_PLACEMENT_3D (o, unit normal, unit p − o)   5 ids
//   BsplineSurface         B_SPLINE_SURFACE_WITH_KNOTS + its control points
//   NurbsSurface           the rational complex instance + its control points
//   RevolutedCurve         CYLINDRICAL_SURFACE or CONICAL_SURFACE when the revolved
//                          curve is a line recognised as one (5 ids); else the
//                          rational revolution; else SURFACE_OF_REVOLUTION with
//                          the placed curve's block and an AXIS1_PLACEMENT
//   TsplineSurface         its bicubic B-spline conversion
//   SphericalSurface,      SPHERICAL_SURFACE / TOROIDAL_SURFACE + AXIS2_PLACEMENT_3D
//   ToroidalSurface        under a similarity with equal first two column lengths
//                          (5 ids); the rational form under any other placement
// The orientation flag is written only by the rational forms (u and v
// exchanged); the analytic entities ignore it.
//
// A refused block leaves `out` as it was and returns its sentence: the
// transform texts "The transform of sphere includes non-uniform scale.",
// "Transform is not regular", "Transform contains non-uniform scale.", a
// sphere or torus without a rational form, and the refusals of step_text.hpp
// (non-finite numbers, zero directions, malformed grids).
#include <cstdint>
#include <optional>
#include <string>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/io/save/step_text.hpp"

namespace vantorel::kernel::io {

// A revolved line recognised as a circular cylinder, in world coordinates.
struct CylinderPlacement {
  Point3 location;
  Vector3 axis;           // unit
  Vector3 ref_direction;  // unit
  double radius = 0.0;
};

// A revolved line recognised as a circular cone, in world coordinates; the
// axis points towards growing radius, location and radius are those of the
// line's start, or of its end when the start is the apex (so that a cone
// read from a file is written on the placement it was read on).
struct ConePlacement {
  Point3 location;
  Vector3 axis;           // unit
  Vector3 ref_direction;  // unit
  double radius = 0.0;
  double semi_angle = 0.0;  // radians
};

StepWriteResult write_step_surface(const geometry::Surface& surface, std::uint64_t first_id,
                                   std::string& out);
// The ids the block uses, from the same decisions as the writer (it may run
// the T-spline and rational conversions, and stops where they stop). 0 for a
// sphere or torus that has neither an analytic entity nor a rational form.
std::uint64_t step_surface_entity_count(const geometry::Surface& surface);

// A straight profile (a Line, or a spline whose control points lie on its
// chord) parallel to the axis and off it, under a placement whose
// Gram–Schmidt scales are equal within 1e-6.
std::optional<CylinderPlacement> revolution_as_cylinder(const geometry::RevolutedCurve& surface);
// A straight profile neither perpendicular nor parallel to the axis and not
// crossing it, under a similarity.
std::optional<ConePlacement> revolution_as_cone(const geometry::RevolutedCurve& surface);
// The affine map from the surface's (u, v) to the parameters of the entity
// its block writes (PLANE: lengths along the written axes; CYLINDRICAL_ and
// CONICAL_SURFACE: angle about the written axis, distance along it;
// SPHERICAL_SURFACE: longitude, latitude; TOROIDAL_SURFACE: both angles),
// so that a pcurve written beside the surface lies on it. Angles map into
// [0, 2π] over the surface's own period. Identity for the kinds written in
// their own parameters (B-spline, rational, SURFACE_OF_REVOLUTION); none for
// the rational form of a revolution, whose angle is no affine image of the
// surface's. `at` is a point of the pcurve, away from the poles.
std::optional<core::Matrix3> step_parameter_map(const geometry::Surface& surface,
                                                const core::Point2& at);

// SURFACE_OF_REVOLUTION of the revolved curve mapped by the placement, about
// the mapped axis; refused for a singular or non-uniformly scaling placement.
StepWriteResult write_step_surface_of_revolution(const geometry::RevolutedCurve& surface,
                                                 std::uint64_t first_id, std::string& out);

}  // namespace vantorel::kernel::io
