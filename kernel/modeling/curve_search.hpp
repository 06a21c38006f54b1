#pragma once
// The parameter of the point of a model curve nearest to a given point, and
// the one-sided deviation of one curve from another.
//
// Every kind but the line runs a Newton iteration on f(t) = C′(t)·(C(t) − P)
// with f′(t) = C″(t)·(C(t) − P) + |C′(t)|², at most trials + 1 steps, done
// when t moves by at most 1e-6; an exactly zero f′ gives nothing (a NaN does
// not end the loop, it only keeps it from settling). The answer is neither
// clamped to the curve's range nor checked for its distance to P: it is a
// local foot point near the start.
//   Line                 the foot of the perpendicular, unclamped; nothing
//                        for a line whose ends coincide
//   BsplineCurve         start: the hint, else the first nearest of 51 samples
//                        over [knot[p], knot[n]]
//   NurbsCurve           the same over [first knot, last knot]
//   ParameterCurve       the same over its plane curve's range, the points on
//                        the surface
//   IntersectionCurve    the point brought onto both surfaces (no hints), then
//                        the leader's search for it
#include <cstddef>
#include <optional>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/nurbs_curve.hpp"
#include "kernel/topology/shared.hpp"

namespace vantorel::kernel::modeling {

using core::Point3;

// The trial count of search_parameter.
inline constexpr std::size_t kCurveSearchTrials = 30;

// Without a hint the kind's presearch supplies the start. Stops with
// "Parameter range is unbounded." for a parameter curve whose plane curve has
// an open range when it must be sampled (never with a hint).
std::optional<double> nearest_parameter(const geometry::Curve& curve, const Point3& target,
                                        std::optional<double> hint, std::size_t trials);

// The iterations straight from the hint, kCurveSearchTrials trials (the
// intersection curve's point search too).
std::optional<double> search_parameter(const geometry::Curve& curve, const Point3& target,
                                       double hint);

// The Newton iterations of the three kinds from a start parameter.
std::optional<double> search_nearest_parameter(const geometry::BsplineCurve<Point3>& curve,
                                               const Point3& target, double start,
                                               std::size_t trials);
std::optional<double> search_nearest_parameter(const geometry::NurbsCurve<core::Vector4>& curve,
                                               const Point3& target, double start,
                                               std::size_t trials);
std::optional<double> search_nearest_parameter(const geometry::ParameterCurve& curve,
                                               const Point3& target, double start,
                                               std::size_t trials);

struct CurveDeviation {
  bool within = false;
  double deviation = 0.0;

  friend bool operator==(const CurveDeviation&, const CurveDeviation&) = default;
};

// How far `a` strays from `b`: 65 points of a, each measured against b (the
// search from the nearest of 65 samples of b, accepted inside b's range, else
// the nearest sample's distance). Stops at the first point farther than
// 10·tol with {false, largest distance}; {true, largest distance} when none
// is. {false, 0} when either curve has an open range. Each handle is locked
// only while its curve is copied, a first, then b.
CurveDeviation curve_deviation(double tol, const topology::Shared<geometry::Curve>& a,
                               const topology::Shared<geometry::Curve>& b);

}  // namespace vantorel::kernel::modeling
