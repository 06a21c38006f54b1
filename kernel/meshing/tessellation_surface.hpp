#pragma once
// What the face meshers need of a surface, for both surface families: the
// model Surface of modelled faces and the step_geometry::Surface of imported
// faces. Every stage of the face meshing is one template over these
// operations, constrained by the concepts below, and instantiated once per
// family (and, for the grid stages, once more for the stretched view that
// the triangulation of anisotropic faces runs on).
//
//   surface_point, surface_normal              GridSurface: enough for grids,
//                                              chord tests and output points
//   surface_u_derivative, surface_v_derivative
//   surface_domain, periodic_by_kind,
//   surface_division, surface_type_path        TessellationSurface: the rest
//
// Domains: a direction is bounded when both its ends are values (included
// and excluded ends alike). A plane counts as unbounded in both directions,
// whatever its parameter square says: its (u, v) extent is that of the
// face's own boundary, never a whole "domain" that could be meshed or added
// as a trimming rectangle. Periodic directions always have period 2π.
#include <concepts>
#include <cstddef>
#include <numbers>
#include <optional>
#include <string_view>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/step_geometry.hpp"
#include "kernel/traits/surface_division.hpp"

namespace vantorel::kernel::meshing {

using core::Point2;
using core::Point3;
using core::Vector2;
using core::Vector3;
using ModelSurface = geometry::Surface;
using StepSurface = geometry::step_geometry::Surface;

// The period of every periodic parameter direction.
inline constexpr double kPeriod = 2.0 * std::numbers::pi;

struct ParameterInterval {
  double lo = 0.0;
  double hi = 0.0;
  friend bool operator==(const ParameterInterval&, const ParameterInterval&) = default;
};

// The bounded parameter range of a surface, per direction (0 = u, 1 = v).
struct SurfaceDomain {
  std::optional<ParameterInterval> u;
  std::optional<ParameterInterval> v;

  const std::optional<ParameterInterval>& operator[](int d) const { return d == 0 ? u : v; }
  bool bounded() const { return u.has_value() && v.has_value(); }
};

// (u_lo, u_hi) × (v_lo, v_hi).
struct ParameterRect {
  double u_lo = 0.0, u_hi = 0.0, v_lo = 0.0, v_hi = 0.0;
  traits::ParameterRectangle as_pairs() const { return {{u_lo, u_hi}, {v_lo, v_hi}}; }
};

using traits::SurfaceDivision;

// ---- model surfaces
Point3 surface_point(const ModelSurface& s, double u, double v);
Vector3 surface_normal(const ModelSurface& s, double u, double v);
Vector3 surface_u_derivative(const ModelSurface& s, double u, double v);
Vector3 surface_v_derivative(const ModelSurface& s, double u, double v);
SurfaceDomain surface_domain(const ModelSurface& s);
// Whether direction d repeats every 2π by the surface's kind alone: a
// revolution and a sphere in their angle direction (v when the placement's
// orientation is set), a torus in both.
bool periodic_by_kind(const ModelSurface& s, int d);
// The tolerance division of the rectangle, both lists ascending.
SurfaceDivision surface_division(const ModelSurface& s, const ParameterRect& rect, double tol,
                                 traits::GridMarking marking = traits::GridMarking::kLongerExtent,
                                 traits::RotationSteps rotation = traits::RotationSteps::kRootRule);
std::string_view surface_type_path(const ModelSurface& s);

// ---- imported surfaces
Point3 surface_point(const StepSurface& s, double u, double v);
Vector3 surface_normal(const StepSurface& s, double u, double v);
Vector3 surface_u_derivative(const StepSurface& s, double u, double v);
Vector3 surface_v_derivative(const StepSurface& s, double u, double v);
SurfaceDomain surface_domain(const StepSurface& s);
// Sphere: the longitude; cylinder, cone, revolution: the angle (v when the
// orientation is set); torus both; an extrusion of an ellipse in u; a
// revolution also in its profile direction when the profile is an ellipse.
bool periodic_by_kind(const StepSurface& s, int d);
// As the model form; a list the division delivers descending (a sphere's
// latitudes) is turned round so that both ascend.
// The rotation rule is the model surfaces' alone; imported revolutions
// keep theirs (the halved coarse pass holds for both).
SurfaceDivision surface_division(const StepSurface& s, const ParameterRect& rect, double tol,
                                 traits::GridMarking marking = traits::GridMarking::kLongerExtent,
                                 traits::RotationSteps rotation = traits::RotationSteps::kRootRule);
std::string_view surface_type_path(const StepSurface& s);

template <class S>
concept GridSurface = requires(const S& s, double u, double v) {
  { surface_point(s, u, v) } -> std::same_as<Point3>;
  { surface_normal(s, u, v) } -> std::same_as<Vector3>;
};

template <class S>
concept TessellationSurface = GridSurface<S> && requires(const S& s, double u, double v, int d,
                                                         const ParameterRect& rect) {
  { surface_u_derivative(s, u, v) } -> std::same_as<Vector3>;
  { surface_v_derivative(s, u, v) } -> std::same_as<Vector3>;
  { surface_domain(s) } -> std::same_as<SurfaceDomain>;
  { periodic_by_kind(s, d) } -> std::same_as<bool>;
  { surface_division(s, rect, u) } -> std::same_as<SurfaceDivision>;
  { surface_type_path(s) } -> std::same_as<std::string_view>;
};

// A view of a surface whose v parameter is stretched by g > 0: its point and
// normal at (u, w) are the surface's at (u, w / g).
template <GridSurface S>
struct StretchedSurface {
  const S* surface;
  double g;
};

template <GridSurface S>
Point3 surface_point(const StretchedSurface<S>& s, double u, double w) {
  return surface_point(*s.surface, u, w / s.g);
}
template <GridSurface S>
Vector3 surface_normal(const StretchedSurface<S>& s, double u, double w) {
  return surface_normal(*s.surface, u, w / s.g);
}

// One direction's periodicity and range.
struct PeriodicInfo {
  bool periodic = false;
  double period = kPeriod;
  std::optional<ParameterInterval> range;
};

template <TessellationSurface S>
PeriodicInfo periodic_direction(const S& s, int d) {
  return {periodic_by_kind(s, d), kPeriod, surface_domain(s)[d]};
}

}  // namespace vantorel::kernel::meshing
