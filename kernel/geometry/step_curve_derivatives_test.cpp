/*
 * Checks the derivatives of imported curves of any order against difference quotients, closed
 * forms and each other. The helpers build one sample per kind, and the tests compare the
 * single-order call with the array call, since the two can take different routes to the same
 * value. Parameter curves get their own tests, because orders 1 to 3 use written-out chain rules
 * and higher orders use derivative arrays. The last orders allowed and the stops beyond them are
 * tested too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/geometry/step_geometry.hpp"
#include "kernel/geometry/testing/step_geometry_test_support.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry::step_geometry {
namespace {

using namespace step_geometry::testing;
using geometry::testing::stop_text;

// The list of associated geometry stays empty, because derivatives are taken from the wrapped 3D
// curve alone.
Curve wrapped(Curve inner) {
  return Curve(SurfaceCurve(SurfaceCurveEntityKind::Surface, std::move(inner), {},
                            PreferredSurfaceCurveRepresentation::PcurveS1));
}

// An ellipse about (0.4, 0.5) with half-axis vectors (0.3, 0.1) and (−0.1, 0.25). It spans about
// 0.08 to 0.72 in u and 0.23 to 0.77 in v, so it stays inside the unit square.
UvCurve uv_ellipse() {
  return UvCurve(UvConic{TrimmedCurve<UnitConic>{UnitConic::Ellipse, {0.0, 2.0 * kPi}},
                         Matrix3::from_cols({0.3, 0.1, 0}, {-0.1, 0.25, 0}, {0.4, 0.5, 1}), true});
}

struct NamedCurve {
  std::string name;
  Curve curve;
};

// The surface curve is wrapped twice to show that nested wrappers are followed to the end.
// Intersection curves are not in this list.
std::vector<NamedCurve> every_derivable_kind() {
  return {
      {"line", line({1, 2, 3}, {-1, 0, 5})},
      {"polyline", Curve(Polyline<Point3>{{{0, 0, 0}, {1, 2, 0}, {3, 2, 1}}})},
      {"ellipse", conic(ConicKind::Ellipse, 0.0, 3.0, false, placement())},
      {"hyperbola", conic(ConicKind::Hyperbola, -1.0, 1.0, true, placement())},
      {"parabola", conic(ConicKind::Parabola, -1.0, 2.0, false, placement())},
      {"bspline", cubic()},
      {"on torus", Curve(StepParameterCurve(uv_ellipse(), torus(false)))},
      {"on revolution", Curve(StepParameterCurve(uv_ellipse(), revolution(true)))},
      {"on nurbs", Curve(StepParameterCurve(uv_ellipse(), nurbs_surface()))},
      {"surface curve", wrapped(wrapped(rational()))},
      {"nurbs", rational()},
  };
}

// Each order is the difference quotient of the one below, and the array
// holds exactly the single derivatives.
TEST(StepCurveDerivatives, EveryOrderIsTheDerivativeOfTheOneBelow) {
  // This parameter is inside the range of each sample built here with explicit bounds. On the
  // polyline it is in the middle of the first segment, so the difference steps do not reach the
  // vertex at 1, where the tangent jumps.
  const double t = 0.55;
  for (const auto& [name, c] : every_derivable_kind()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(c.derivative_n(0, t), c.evaluate(t).to_vec());
    // Close rather than equal, because a rational curve computes this order by a written-out
    // quotient in one call and through the derivative array in the other.
    EXPECT_TRUE(near(c.derivative_n(1, t), c.derivative(t), 1e-14));
    EXPECT_TRUE(near(c.derivative_n(2, t), c.second_derivative(t), 1e-12));
    for (std::size_t n = 1; n <= 6; ++n) {
      SCOPED_TRACE("order " + std::to_string(n));
      // The quotient is taken of the order below as the code computes it, so an error in one order
      // shows against its neighbour. Its own step and rounding errors are why the tolerance is
      // this wide.
      EXPECT_TRUE(near(c.derivative_n(n, t),
                       central_difference([&](double x) { return c.derivative_n(n - 1, x); }, t, 1e-4),
                       1e-5));
    }
    const auto array = c.derivatives(7, t);
    EXPECT_EQ(array.max_order(), 7u);
    for (std::size_t k = 0; k <= 7; ++k) EXPECT_TRUE(near(array[k], c.derivative_n(k, t), 1e-12));
  }
}

TEST(StepCurveDerivatives, LowDegreeKindsVanishAboveTheirDegree) {
  const Curve l = line({1, 2, 3}, {-1, 0, 5});
  const auto d = l.derivatives(3, 0.4);
  EXPECT_EQ(d[0], l.evaluate(0.4).to_vec());
  // End minus start: (−1 − 1, 0 − 2, 5 − 3).
  EXPECT_EQ(d[1], Vector3(-2, -2, 2));
  EXPECT_EQ(d[2], Vector3::zero());
  EXPECT_EQ(d[3], Vector3::zero());
  const Curve parabola = conic(ConicKind::Parabola, -1.0, 2.0, true, placement());
  // Seven knots for four control points make degree 2, so order 3 is the first that must vanish.
  const Curve quadratic(BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 0, 0.5, 1, 1, 1}),
                                             {{0, 0, 0}, {1, 3, 0}, {2, -1, 1}, {4, 0, 0}}));
  // The value −0.7 lies outside the spline's knot range of 0 to 1; the high orders must be exactly
  // zero there too.
  for (double t : {-0.7, 0.2, 0.8}) {
    for (std::size_t n : {3u, 4u, 9u}) {
      EXPECT_EQ(parabola.derivative_n(n, t), Vector3::zero());
      EXPECT_EQ(quadratic.derivative_n(n, t), Vector3::zero());
    }
  }
}

TEST(StepCurveDerivatives, ReversedEllipseMatchesItsClosedForm) {
  const Curve c = conic(ConicKind::Ellipse, 0.0, 2.0 * kPi, false);
  for (double t : {0.3, 2.0, 5.0}) {
    // The reversed ellipse runs at s = 2π − t. Each derivative in t brings a factor −1, so the
    // first order changes sign and the second does not.
    const double s = 2.0 * kPi - t;
    EXPECT_TRUE(near(c.derivative_n(1, t), -Vector3(-std::sin(s), std::cos(s), 0.0), 1e-15));
    EXPECT_TRUE(near(c.derivative_n(2, t), Vector3(-std::cos(s), -std::sin(s), 0.0), 1e-15));
    EXPECT_EQ(c.derivative_n(1, t), c.derivative(t));
    EXPECT_EQ(c.derivative_n(2, t), c.second_derivative(t));
  }
}

// A rational curve with unit weights is its polynomial curve; one with the
// homogeneous point (1, 0, 0, 1 + t) is 1/(1 + t), whose k-th derivative is
// (−1)^k·k!/(1 + t)^(k+1), checked up to order 20.
TEST(StepCurveDerivatives, RationalCurvesFollowTheLeibnizRule) {
  const Curve b = cubic();
  const auto& spline = std::get<BsplineCurve<Point3>>(b.kind);
  std::vector<Vector4> unit_weights;
  // With every weight 1 the denominator stays 1 and its derivatives vanish, so the quotient rule
  // has to give back the polynomial curve.
  for (const Point3& p : spline.control_points()) unit_weights.push_back(core::to_homogeneous(p));
  const Curve r(NurbsCurve<Vector4>(spline.knot_vec(), unit_weights));
  for (double t : {0.1, 0.5, 0.9})
    for (std::size_t n = 0; n <= 5; ++n) EXPECT_TRUE(near(r.derivative_n(n, t), b.derivative_n(n, t), 1e-11));

  // Degree 1 between weights 1 and 2 makes the weight 1 + t, while the x component stays 1.
  const Curve reciprocal(NurbsCurve<Vector4>(KnotVec::bezier_knots(1), {{1, 0, 0, 1}, {1, 0, 0, 2}}));
  const double t = 0.3;
  double factorial = 1.0;
  const auto all = reciprocal.derivatives(20, t);
  for (std::size_t k = 0; k <= 20; ++k) {
    if (k > 0) factorial *= static_cast<double>(k);
    // For k = 2 at t = 0.3 this is 2/1.3³ ≈ 0.910. At k = 20 it is near 10^16, which is why the
    // tolerance below is relative.
    const double exact = (k % 2 == 0 ? 1.0 : -1.0) * factorial / std::pow(1.0 + t, static_cast<double>(k + 1));
    EXPECT_NEAR(all[k].x, exact, 1e-12 * std::fabs(exact)) << "order " << k;
    EXPECT_EQ(all[k].x, reciprocal.derivative_n(k, t).x);
  }
}

TEST(StepCurveDerivatives, SurfaceCurveGivesItsCurvesDerivatives) {
  const Curve inner = conic(ConicKind::Hyperbola, -1.0, 1.0, true, placement());
  const Curve outer = wrapped(inner);
  for (std::size_t n = 0; n <= 5; ++n) EXPECT_EQ(outer.derivative_n(n, 0.2), inner.derivative_n(n, 0.2));
  // Order 31 is the highest an array can hold, so this also covers the last entry copied by the
  // wrapper.
  EXPECT_EQ(outer.derivatives(31, 0.2), inner.derivatives(31, 0.2));
}

TEST(StepCurveDerivatives, OrderLimitsStopWithTheirTexts) {
  const Curve parameter_curve(StepParameterCurve(uv_ellipse(), sphere(true)));
  // The samples reach the limit by different routes: order by order for line, spline and ellipse,
  // a homogeneous array for the rational curve, and a wrapper that computes order 32 before
  // refusing it. The text must be the same for each.
  for (const Curve& c : {line({0, 0, 0}, {1, 0, 0}), cubic(), rational(), wrapped(cubic()),
                         conic(ConicKind::Ellipse, 0, 1, true)}) {
    SCOPED_TRACE(std::string(c.kind_label()));
    EXPECT_EQ(c.derivatives(31, 0.5).max_order(), 31u);
    EXPECT_EQ(stop_text([&] { (void)c.derivatives(32, 0.5); }), "too long iterator");
  }
  // A rational curve builds the whole array even for a single order, so the limit holds for this
  // call as well.
  EXPECT_EQ(stop_text([&] { (void)rational().derivative_n(32, 0.5); }), "too long iterator");
  EXPECT_EQ(parameter_curve.derivatives(6, 0.5).max_order(), 6u);
  // Parameter curves test the order before anything is computed, and they stop with a text of
  // their own.
  EXPECT_EQ(stop_text([&] { (void)parameter_curve.derivatives(32, 0.5); }),
            "the order of derivation must be under 32.");
  EXPECT_EQ(stop_text([&] { (void)parameter_curve.derivative_n(32, 0.5); }),
            "the order of derivation must be under 32.");
}

// On a plane with a straight plane curve every order above 1 vanishes, and
// order 1 is (p − o)·u′ + (q − o)·v′ — through the explicit rules and through
// the derivative arrays alike.
TEST(StepCurveDerivatives, ParameterCurveOnAPlane) {
  // Must hold the same three points as the plane() helper, since the expected derivative is worked
  // out from them.
  const Plane rec{{1.0, 0.0, 0.0}, {3.0, 1.0, 0.0}, {1.0, 0.5, 2.0}};
  const UvCurve segment(Line<Point2>{{0.2, 0.1}, {0.7, 0.9}});
  const Surface s = plane();
  // The segment moves by (0.5, 0.8), so this is (2, 1, 0)·0.5 + (0, 0.5, 2)·0.8 = (1, 0.9, 1.6).
  const Vector3 first = (rec.p - rec.o) * 0.5 + (rec.q - rec.o) * 0.8;
  EXPECT_TRUE(near(parameter_curve_derivative_n(segment, s, 1, 0.3), first, 1e-15));
  const auto all = parameter_curve_derivatives(segment, s, 6, 0.3);
  EXPECT_TRUE(near(all[1], first, 1e-15));
  for (std::size_t n = 2; n <= 6; ++n) {
    EXPECT_EQ(parameter_curve_derivative_n(segment, s, n, 0.3), Vector3::zero());
    EXPECT_EQ(all[n], Vector3::zero());
  }
}

// Along a straight plane curve c(t) = c₀ + t·(a, b) the n-th derivative of
// S(c(t)) is Σ_q C(n, q)·aⁿ⁻ᑫ·bᑫ·S(n − q, q): a closed form to hold the chain
// rule against up to order 31, where the u/v choices are counted rather than
// enumerated (enumerating them would take about 10^11 products).
TEST(StepCurveDerivatives, ParameterCurveReachesOrder31) {
  const Surface s = sphere(true);
  const double a = 0.5, b = 0.4;
  // The end point is the start plus (a, b), so the plane curve's first derivative is exactly that
  // direction and its higher ones vanish, as the closed form requires.
  const UvCurve segment(Line<Point2>{{0.3, 0.2}, {0.3 + a, 0.2 + b}});
  const double t = 0.35;
  const Point2 uv = segment.evaluate(t);
  const auto closed_form = [&](std::size_t n) {
    Vector3 sum = Vector3::zero();
    double binomial = 1.0;
    for (std::size_t q = 0; q <= n; ++q) {
      sum += s.derivative_mn(n - q, q, uv.x, uv.y) *
             (binomial * std::pow(a, static_cast<double>(n - q)) *
              std::pow(b, static_cast<double>(q)));
      // Steps from C(n, q) to C(n, q + 1) without factorials: for n = 4 it runs 1, 4, 6, 4, 1.
      // After the last term the factor n − q is 0.
      binomial = binomial * static_cast<double>(n - q) / static_cast<double>(q + 1);
    }
    return sum;
  };
  const auto all = parameter_curve_derivatives(segment, s, 31, t);
  ASSERT_EQ(all.max_order(), 31u);
  // Order 4 is the first that goes through the derivative arrays, and 31 is the last one allowed.
  for (const std::size_t n : {4u, 9u, 16u, 17u, 24u, 31u}) {
    SCOPED_TRACE(n);
    const Vector3 expected = closed_form(n);
    EXPECT_TRUE(near(parameter_curve_derivative_n(segment, s, n, t), expected, 1e-12));
    EXPECT_TRUE(near(all[n], expected, 1e-12));
  }
}

}  // namespace
}  // namespace vantorel::kernel::geometry::step_geometry
