#pragma once
// The kernel's model surfaces: the surface of every face.
//
// Surface is a closed set of seven kinds, in their stored order:
//   Plane              o + u·(p − o) + v·(q − o)
//   BsplineSurface     over Point3; rows follow u, positions in a row follow v
//   NurbsSurface       over Vector4 (x·w, y·w, z·w, w)
//   RevolutedCurve     Processor over RevolutionSurface, entity parameters (t, θ):
//                      origin + R(θ)·(C(t) − origin)
//   TsplineSurface     a T-mesh
//   SphericalSurface   Processor over Sphere, (θ, φ) = (polar angle from +z,
//                      azimuth): center + r·(sin θ cos φ, sin θ sin φ, cos θ)
//   ToroidalSurface    Processor over Torus, (φ, ψ) = (about the axis, around
//                      the tube): center + ((R + r cos ψ) cos φ,
//                      (R + r cos ψ) sin φ, r sin ψ)
// The three Processor kinds map points homogeneously and derivatives by the
// linear part of their matrix; orientation false evaluates the entity at
// (v, u), which also exchanges the derivative orders and reverses the normal.
//
// R(θ) = cos θ·I + sin θ·[k]× + (1 − cos θ)·k kᵀ is the right-handed rotation
// about the stored axis k (not normalised here); its j-th derivative is
// R⁽ʲ⁾ = cos⁽ʲ⁾θ·I + sin⁽ʲ⁾θ·[k]× + (δ_j0 − cos⁽ʲ⁾θ)·k kᵀ.
//
// (u, v) is never clamped: analytic kinds follow their formulas everywhere,
// spline kinds extend their end pieces. Degenerate data (a zero weight, a
// matrix mapping a point to infinity) gives non-finite numbers, not stops.
#include <cstddef>
#include <utility>
#include <variant>

#include "kernel/core/derivatives.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/nurbs_surface.hpp"
#include "kernel/geometry/parameter_bound.hpp"
#include "kernel/geometry/plane.hpp"
#include "kernel/geometry/processor.hpp"
#include "kernel/geometry/sphere.hpp"
#include "kernel/geometry/torus.hpp"
#include "kernel/geometry/tspline_surface.hpp"

namespace vantorel::kernel::geometry {

// The axis of a revolution: a point on it and its unit direction.
struct Revolution {
  Point3 origin;
  Vector3 axis;

  friend bool operator==(const Revolution&, const Revolution&) = default;
};

struct RevolutionSurface {
  Curve curve;
  Revolution revolution;
};

using RevolutedCurve = Processor<RevolutionSurface>;
using SphericalSurface = Processor<Sphere>;
using ToroidalSurface = Processor<Torus>;

// (u range, v range).
using SurfaceParameterBounds = std::pair<ParameterBounds, ParameterBounds>;

struct Surface {
  using Kind = std::variant<Plane, BsplineSurface<Point3>, NurbsSurface, RevolutedCurve,
                            TsplineSurface, SphericalSurface, ToroidalSurface>;
  Kind kind;

  template <class K>
    requires std::constructible_from<Kind, K&&>
  Surface(K&& k) : kind(std::forward<K>(k)) {}

  Point3 evaluate(double u, double v) const;
  Vector3 u_derivative(double u, double v) const;
  Vector3 v_derivative(double u, double v) const;
  Vector3 uu_derivative(double u, double v) const;
  Vector3 uv_derivative(double u, double v) const;
  Vector3 vv_derivative(double u, double v) const;
  // ∂^(m+n)S/∂u^m∂v^n at (u, v); the point itself for (0, 0).
  Vector3 partial_derivative(std::size_t m, std::size_t n, double u, double v) const;
  // All entries (m, n) with m + n ≤ order (≤ 31), row by row; order 0 holds
  // only the point.
  core::SurfaceDerivatives<Vector3> derivatives(std::size_t order, double u, double v) const;

  // The rectangle the surface is defined over. Plane and T-spline [0, 1]²;
  // B-spline kinds their knot ranges; revolution the curve's bounds and
  // [0, 2π) for the angle; sphere [0, π] × [0, 2π); torus [0, 2π)²; the two
  // ranges of a Processor kind exchanged when its orientation is false.
  SurfaceParameterBounds parameter_range() const;
};

// A B-spline, NURBS or T-spline surface (whatever it may stand for).
bool is_spline_surface(const Surface& s);

// The rotation R(θ) about the unit axis k.
core::Matrix3 rotation_matrix(const Vector3& axis, double angle);
// dR/dθ = −sin θ·I + cos θ·[k]× + sin θ·k kᵀ.
core::Matrix3 rotation_matrix_angle_derivative(const Vector3& axis, double angle);
// R⁽ʲ⁾(θ), the j-th derivative by the angle (j = 0: R itself).
core::Matrix3 rotation_matrix_derivative(const Vector3& axis, double angle, std::size_t order);

}  // namespace vantorel::kernel::geometry
