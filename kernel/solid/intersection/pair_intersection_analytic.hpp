#pragma once
// Points of the crossing of a plane with a linear extrusion of a rational
// curve (the side of a swept cylinder or prism), found on the curve alone.
//
//   n, e   the plane's unit normal and offset: points X with n·X = e
//   C, V   the extrusion's curve and sweep vector: points C(s) + λV, λ ∈ [0, 1]
//   X(s)   C(s) + V·λ(s), λ(s) = (e − n·C(s)) / (n·V): the crossing over s
//
// The point the boolean's plane search asks for, on both surfaces and in the
// plane through P with normal T, solves g(s) = T·(X(s) − P) = 0: one Newton
// unknown and a curve evaluation per step, where the general search solves
// for four surface parameters with two surface jets per step. Only sweeps
// that cross the plane at a usable angle take this form, and only surfaces
// whose own points agree with C(s) + λV to rounding.
#include <optional>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/nurbs_curve.hpp"

namespace vantorel::kernel::solid {

class PlaneExtrusionCrossing {
 public:
  // The crossing of the two surfaces when one is a plane and the other a
  // rational extrusion whose sweep meets that plane; none otherwise.
  static std::optional<PlaneExtrusionCrossing> of(const geometry::Surface& surface0,
                                                  const geometry::Surface& surface1);

  // The crossing point in the plane through p with normal t. `seed` is the
  // curve parameter of a neighbouring point (none: a scan of the curve
  // starts) and becomes this point's. None when Newton does not settle, leaves
  // the curve's or the sweep's range, or ends far from where it started:
  // the caller's general search answers there.
  std::optional<core::Point3> point_in_plane(const core::Point3& p, const core::Vector3& t,
                                             std::optional<double>& seed) const;

  // The crossing over curve parameter s (no range check).
  core::Point3 point_at(double s) const;

 private:
  PlaneExtrusionCrossing(geometry::NurbsCurve<core::Vector4> curve, core::Vector3 vector,
                         core::Vector3 normal, double offset);

  double sweep_fraction(const core::Point3& c) const;
  std::optional<double> start(const core::Point3& p) const;

  geometry::NurbsCurve<core::Vector4> curve_;
  core::Vector3 vector_;
  core::Vector3 normal_;
  double offset_;
  double normal_sweep_;  // n·V
  double s0_, s1_;       // the curve's range
};

}  // namespace vantorel::kernel::solid
