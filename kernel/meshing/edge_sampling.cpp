#include "kernel/meshing/edge_sampling.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kernel/cancel/cancel.hpp"
#include "kernel/traits/model_curve_division.hpp"
#include "kernel/traits/step_curve_division.hpp"

namespace vantorel::kernel::meshing {
namespace {

using core::Point3;
using core::Vector3;

bool usable(const Vector3& d) {
  const double l = core::magnitude(d);
  return std::isfinite(l) && l > 1e-6;
}

double angle_between(const Vector3& a, const Vector3& b) {
  const double c = core::dot(a, b) / (core::magnitude(a) * core::magnitude(b));
  return std::acos(std::clamp(c, -1.0, 1.0));
}

// The tangent at a parameter, taken when first asked and kept for the
// neighbouring pieces that share it: an interval's ends are the ends of its
// halves and of the intervals beside it, and a curve's tangent is a function
// of the parameter alone (an intersection curve's costs a solve).
using Tangent = std::optional<Vector3>;

template <class C>
const Vector3& tangent_at(const C& curve, double t, Tangent& cell) {
  if (!cell) cell = curve.derivative(t);
  return *cell;
}

template <class C>
void refine_by_turning(const C& curve, double a, double b, const Point3& pa, const Point3& pb, Tangent& ta,
                       Tangent& tb, double limit, unsigned depth, std::vector<Point3>& out) {
  const double m = (a + b) * 0.5;
  if (a < m && m < b && depth < kTurningDepth) {
    Tangent tm;
    const Vector3& da = tangent_at(curve, a, ta);
    const Vector3& dm = tangent_at(curve, m, tm);
    const Vector3& db = tangent_at(curve, b, tb);
    double turning = 0.0;
    if (usable(da) && usable(dm)) turning += angle_between(da, dm);
    if (usable(dm) && usable(db)) turning += angle_between(dm, db);
    if (turning > limit) {
      const Point3 pm = curve.evaluate(m);
      refine_by_turning(curve, a, m, pa, pm, ta, tm, limit, depth + 1, out);
      refine_by_turning(curve, m, b, pm, pb, tm, tb, limit, depth + 1, out);
      return;
    }
  }
  out.push_back(pb);
}

template <class C, class Divide>
std::vector<Point3> sample(const C& curve, double tolerance, std::optional<double> angle_limit,
                           const Divide& divide) {
  const auto [t0, t1] = curve.parameter_range();
  traits::Division<Point3> division = divide(curve, t0, t1, tolerance);
  const std::size_t n = division.params.size();
  if (n < 2 || n != division.points.size()) return std::move(division.points);
  const double limit = turning_limit(angle_limit);
  std::vector<Point3> out;
  out.reserve(n + 8);
  out.push_back(division.points[0]);
  std::vector<Tangent> tangents(n);
  for (std::size_t i = 1; i < n; ++i) {
    cancel_checkpoint();
    refine_by_turning(curve, division.params[i - 1], division.params[i], division.points[i - 1],
                      division.points[i], tangents[i - 1], tangents[i], limit, 0, out);
  }
  return out;
}

}  // namespace

double turning_limit(std::optional<double> angle_limit) {
  constexpr double kRightAngle = std::numbers::pi / 2.0;
  if (!angle_limit || std::isnan(*angle_limit)) return kRightAngle;
  return std::min(*angle_limit, kRightAngle);
}

std::vector<Point3> sample_edge_polyline(const geometry::Curve& curve, double tolerance,
                                         std::optional<double> angle_limit) {
  return sample(curve, tolerance, angle_limit,
                [](const geometry::Curve& c, double a, double b, double tol) {
                  return traits::model_curve_division(c, a, b, tol);
                });
}

std::vector<Point3> sample_edge_polyline(const geometry::step_geometry::Curve& curve,
                                         double tolerance, std::optional<double> angle_limit) {
  return sample(curve, tolerance, angle_limit,
                [](const geometry::step_geometry::Curve& c, double a, double b, double tol) {
                  return traits::curve_division(c, a, b, tol);
                });
}

}  // namespace vantorel::kernel::meshing
