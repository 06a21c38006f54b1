#pragma once
// Analytic descriptions recognised from rational surfaces: planes, linear
// extrusions of a curve, and spherical patches swept by a circular arc
// revolved about an axis through its centre. Recognition never fails
// loudly: a surface that is not recognised simply has no description.
#include <optional>
#include <utility>
#include <variant>

#include "kernel/geometry/nurbs_curve.hpp"
#include "kernel/geometry/nurbs_surface.hpp"
#include "kernel/geometry/plane.hpp"

namespace vantorel::kernel::geometry {

// A curve swept along a straight vector.
struct Extrusion {
  // One row (or column) of the surface's homogeneous control points on the
  // knot vector of its direction.
  NurbsCurve<Vector4> curve;
  Vector3 vector;
  std::pair<double, double> curve_range;  // first and last knot of the curve
  std::pair<double, double> sweep_range;  // first and last knot of the other direction
  // Set when the curve runs along the surface's v, so that u sweeps.
  bool swapped = false;
  // Always !swapped: set when S_u × S_v points along (curve tangent) × vector.
  bool orientation = true;
};

// A piece of sphere swept by revolving a circular arc about an axis through
// its centre: u along the arc, v the revolution.
struct SphericalPatch {
  std::pair<double, double> u_range;
  std::pair<double, double> v_range;
  Point3 center;
  double radius = 0.0;
  Vector3 axis;       // as given
  Vector3 reference;  // unit length

  // The only computation is normalising the reference direction.
  static SphericalPatch make(std::pair<double, double> u_range, std::pair<double, double> v_range,
                             const Point3& center, double radius, const Vector3& axis,
                             const Vector3& reference);
};

using AnalyticSurface = std::variant<Plane, Extrusion, SphericalPatch>;

// A plane (oriented so that (p − o) × (q − o) follows the surface's S_u × S_v),
// else an extrusion along v, else one along u; nothing otherwise. Never a
// SphericalPatch: spheres are recognised from revolutions (below).
std::optional<AnalyticSurface> analytic_surface_from_nurbs(const NurbsSurface& surface);

// The plane arm of analytic_surface_from_nurbs on its own, without building
// the extrusions a caller after planes only would throw away.
std::optional<Plane> nurbs_surface_plane(const NurbsSurface& surface);

// The sphere swept by revolving `profile` (the revolved curve's rational
// form) about the axis through `origin` along `axis` (any length), in the
// revolution's own frame: when five evenly spaced samples of the profile lie
// within max(r, 1)·1e-7 of one sphere centred on the axis, the patch with
// u_range the profile's range, v_range (0, 2π), the unit axis and as
// reference the longest part of a sample's offset perpendicular to the axis.
std::optional<SphericalPatch> revolved_sphere_patch(const NurbsCurve<Vector4>& profile,
                                                    const Point3& origin, const Vector3& axis);

// The patch placed by `transform`, as long as the transform keeps it a
// sphere: its linear part must map the patch's axis, reference and their
// cross product to three mutually perpendicular vectors of one length
// (within max(|L·reference|, 1)·1e-7). The centre is mapped as a point, the
// radius scaled by that length, axis and reference normalised.
std::optional<SphericalPatch> transformed_sphere_patch(const SphericalPatch& patch,
                                                       const Matrix4& transform);

}  // namespace vantorel::kernel::geometry
