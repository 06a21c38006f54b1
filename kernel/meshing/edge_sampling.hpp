#pragma once
// The 3-D polyline of an edge curve: its chord division within the
// tolerance, with every division segment split further (at its parameter
// midpoint, at most 6 levels, so at most 64 pieces) while the tangent turns
// by more than the limit L across it: turning = ∠(C′(a), C′(m)) + ∠(C′(m),
// C′(b)) over derivatives longer than 1e-6 and finite. L is the option's
// angle limit capped at π/2 (π/2 without one, and for NaN). Every point of
// the division is kept; a cancellation checkpoint runs before each division
// segment.
#include <optional>
#include <span>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/step_geometry.hpp"

namespace vantorel::kernel::meshing {

inline constexpr unsigned kTurningDepth = 6;

// A bound on the turning of a spline edge (B-spline, or rational with
// positive weights) that spares the tangents where it holds. Within one knot
// span the tangent is a non-negative combination of the legs P_{i+1} − P_i
// of the span's control points (the basis is totally positive, so N_i/N_j
// falls for i < j, and every pair term of A′w − Aw′ carries a non-negative
// weight along P_j − P_i). When every two legs of the spans an interval
// touches are within an angle D below a right angle, so are every two of its
// tangents, and its turning is at most 2D. The bound refines a copy of the
// curve by knot insertion (the same curve in the same parameter) until each
// span's legs fit D ≤ (L − 10⁻³)/4, at most 4 bisection rounds and 1024
// control points; an interval is bounded when it touches at most two spans
// whose legs fit D ≤ (L − 10⁻³)/2, and is left to the tangents otherwise, so
// the sampling is the same either way.
class SplineTurningBound {
 public:
  // Nothing for other curve kinds, a limit below the slack, a malformed knot
  // vector or a weight that is not positive.
  static std::optional<SplineTurningBound> of(const geometry::Curve& curve, double limit);
  // Whether the turning over [a, b] provably stays below the limit.
  bool holds(double a, double b) const;

 private:
  template <class P>
  static std::optional<SplineTurningBound> refine(const geometry::BsplineCurve<P>& curve,
                                                   double limit);

  std::size_t degree_ = 0;
  double cos_limit_ = 1.0;
  std::vector<double> knots_;
  std::vector<core::Vector3> legs_;  // unit directions; zero for a zero leg
  // Per span s from the degree on, whether the legs of s alone (2·s) and of
  // s with the span after it (2·s + 1) fit the limit: the answers holds
  // reads, taken once for the intervals of every division.
  std::vector<char> fits_;
};

// The turning limit used for an optional angle limit.
double turning_limit(std::optional<double> angle_limit);

std::vector<core::Point3> sample_edge_polyline(const geometry::Curve& curve, double tolerance,
                                               std::optional<double> angle_limit);
std::vector<core::Point3> sample_edge_polyline(const geometry::step_geometry::Curve& curve,
                                               double tolerance, std::optional<double> angle_limit);

// sample_edge_polyline at each of `tolerances`, in their order, bit for bit,
// with one subdivision of the curve for them all where its kind allows
// (model_curve_divisions) and one turning bound.
std::vector<std::vector<core::Point3>> sample_edge_polylines(const geometry::Curve& curve,
                                                             std::span<const double> tolerances,
                                                             std::optional<double> angle_limit);

}  // namespace vantorel::kernel::meshing
