#pragma once
// The curve through given points at given parameters: the interpolation
// constructor of 3-D B-spline curves that face offsetting and the shell
// rebuild fit their edge curves with.
#include <span>
#include <string>

#include "base/result.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/collocation.hpp"

namespace vantorel::kernel::geometry {

// The B-spline curve C with C(t_i) = P_i for every pair, the parameters given
// in increasing order. Two points give the straight segment P_0 → P_1 over
// [0, 1] whatever the parameters; otherwise the degree is min(n − 1, 3) with
// averaged interior knots. Failures are "curve fit failed: <text>", <text>
// the geometry error's text ("Gaussian elimination is failed." for a singular
// system, "This knot vector consists single value." for parameters spanning
// at most 1e-6); a parameter that is not finite counts as an unsortable knot
// vector.
base::Result<BsplineCurve<Point3>, std::string> interpolate_bspline_curve(
    std::span<const double> parameters, std::span<const Point3> points);

// interpolate_bspline_curve at fixed parameters, prepared once for many lists
// of points: the knot vector and the elimination of the collocation system
// belong to the parameters alone, so each further curve costs one
// substitution. Its curves and failures are that function's, bit for bit
// and text for text (a failure of the parameters is known at preparation).
class PreparedCurveFit {
 public:
  static base::Result<PreparedCurveFit, std::string> prepare(std::span<const double> parameters);

  std::size_t size() const { return size_; }
  const KnotVec& knot_vec() const { return knot_vec_; }
  // The curve through `points` (as many as the parameters, else the text of
  // interpolate_bspline_curve).
  base::Result<BsplineCurve<Point3>, std::string> fit(std::span<const Point3> points) const;

 private:
  PreparedCurveFit() = default;
  std::size_t size_ = 0;
  KnotVec knot_vec_;
  // None for two points, which make a straight segment.
  std::optional<RecordedElimination> elimination_;
};

}  // namespace vantorel::kernel::geometry
