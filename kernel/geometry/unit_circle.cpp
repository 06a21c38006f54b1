// Rational quadratic circles.
//
// Each segment of angle Δ is a rational quadratic Bézier arc: its ends lie on
// the circle with weight 1, its middle control point lies on the bisecting
// ray at distance 1/f with weight f, where f = cos(Δ/2) and g = sin(Δ/2).
// Homogeneous points are (X·w, Y·w, 0, w). θ_k = a + k·Δ is the start angle
// of segment k; its middle point is (f, g) and its end (cos Δ, sin Δ), both
// rotated by θ_k, so neighbouring segments share their end points exactly.
#include "kernel/geometry/unit_circle.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "base/saturating_cast.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr double kHalfPi = std::numbers::pi / 2.0;

std::size_t arc_segment_count(double a, double b) {
  const double quarters = std::ceil(std::abs(b - a) / kHalfPi - kQuarterSlack);
  return std::max(base::saturating_cast<std::size_t>(quarters), std::size_t{1});
}

}  // namespace

NurbsCurve<Vector4> unit_circle() {
  constexpr double s = 0.7071067811865476;
  std::vector<Vector4> points = {
      {1, 0, 0, 1},   {s, s, 0, s},   {0, 1, 0, 1},  {-s, s, 0, s}, {-1, 0, 0, 1},
      {-s, -s, 0, s}, {0, -1, 0, 1},  {s, -s, 0, s}, {1, 0, 0, 1},
  };
  KnotVec knots = KnotVec::from_vec({0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1});
  return NurbsCurve<Vector4>(std::move(knots), std::move(points));
}

NurbsCurve<Vector4> unit_circle_arc(double a, double b) {
  const std::size_t n = arc_segment_count(a, b);
  if (n > kMaxArcSegments) {
    base::panic("unit_circle_arc: the angle range from " + base::plain_number(a) + " to " +
                base::plain_number(b) + " needs more than " + std::to_string(kMaxArcSegments) +
                " segments");
  }
  const double delta = (b - a) / static_cast<double>(n);
  const double f = std::cos(delta / 2.0);
  const double g = std::sin(delta / 2.0);
  const double cos_delta = std::cos(delta);
  const double sin_delta = std::sin(delta);

  std::vector<Vector4> points;
  points.reserve(2 * n + 1);
  points.emplace_back(std::cos(a), std::sin(a), 0.0, 1.0);
  for (std::size_t k = 0; k < n; ++k) {
    const double theta = a + static_cast<double>(k) * delta;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    // The middle point is already homogeneous: its weight f cancels the 1/f.
    points.emplace_back(f * c - g * s, g * c + f * s, 0.0, f);
    points.emplace_back(c * cos_delta - s * sin_delta, s * cos_delta + c * sin_delta, 0.0, 1.0);
  }

  std::vector<double> knots = {0.0, 0.0, 0.0};
  knots.reserve(2 * n + 4);
  for (std::size_t k = 1; k < n; ++k) {
    const double t = static_cast<double>(k) / static_cast<double>(n);
    knots.push_back(t);
    knots.push_back(t);
  }
  knots.insert(knots.end(), {1.0, 1.0, 1.0});

  NurbsCurve<Vector4> arc(KnotVec::from_vec(std::move(knots)), std::move(points));
  if (n == 1) arc.add_knot(0.25).add_knot(0.5).add_knot(0.75);
  return arc;
}

}  // namespace vantorel::kernel::geometry
