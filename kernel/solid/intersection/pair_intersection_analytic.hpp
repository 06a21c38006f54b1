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
  // The curve parameter of a neighbouring point.
  using Seed = double;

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

// The crossing of two rational extrusions whose sweeps are not parallel (two
// swept cylinders or prisms at an angle), found on their curves alone.
//
//   C_A, V_A and C_B, V_B   the two curves and sweep vectors
//   W = V_A × V_B           the direction neither sweep moves along
//
// The surfaces meet where C_A(s) + λV_A = C_B(r) + μV_B. Across W that is
// the one equation W·(C_A(s) − C_B(r)) = 0, and then λ and μ follow from
// the difference of the curve points. With the plane through P with normal
// T the boolean's plane search asks for, the point solves two equations in
// the curve parameters (s, r): two curve evaluations per Newton step, where
// the general search takes two surface jets.
class ExtrusionPairCrossing {
 public:
  struct Seed {
    double s, r;
  };

  // The crossing of the two surfaces when both are rational extrusions whose
  // sweeps meet at a usable angle; none otherwise.
  static std::optional<ExtrusionPairCrossing> of(const geometry::Surface& surface0,
                                                 const geometry::Surface& surface1);

  // The crossing point in the plane through p with normal t. `seed` holds
  // the curve parameters of a neighbouring point (none: scans of both curves
  // start) and becomes this point's. None when Newton does not settle, leaves
  // a curve's or a sweep's range, or ends far from where it started: the
  // caller's general search answers there.
  std::optional<core::Point3> point_in_plane(const core::Point3& p, const core::Vector3& t,
                                             std::optional<Seed>& seed) const;

 private:
  struct Side {
    geometry::NurbsCurve<core::Vector4> curve;
    core::Vector3 vector;
    double s0, s1;  // the curve's range
  };
  ExtrusionPairCrossing(Side a, Side b);

  // The curve parameter whose sweep line passes nearest to p.
  static double start(const Side& side, const core::Point3& p);

  Side a_, b_;
  core::Vector3 w_;  // V_A × V_B
  double w2_;        // |W|²
};

}  // namespace vantorel::kernel::solid
