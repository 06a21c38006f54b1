/*
 * Checks model curves and their plane counterparts against three kinds of reference: closed
 * formulas, central differences, and other entry points that must agree with the one under test.
 * Small builders supply one spline, circle, conic or surface per call, and each test wraps these
 * in a Curve or UvCurve so that calls go through the common interface. Results that must come out
 * bit for bit, such as range ends, copies and small integer arithmetic, are compared with
 * EXPECT_EQ, the rest within a tolerance. Requests that must stop the kernel run inside stop_text,
 * which gives back the text to compare.
 */
#include "kernel/geometry/model_curve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/geometry/unit_circle.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Matrix3;
using core::Matrix4;
using testing::central_difference;
using testing::expect_near;
using testing::similar_placement;
using testing::stop_text;

// Nine knots and five control points make degree 9 − 5 − 1 = 3, so the range is knot[3] = 0 to
// knot[5] = 1. The third derivative may jump at the inner knot 0.5, so difference checks have to
// sample away from it.
BsplineCurve<Point3> cubic() {
  return BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 0, 0, 0.5, 1, 1, 1, 1}),
                              {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3, 1, 2}, {4, 0, 0}});
}

// Multiplies the homogeneous control points directly, without dividing by w. An affine matrix
// leaves w unchanged and scales its translation by w, so the weights stay valid and the whole
// curve moves with its points.
NurbsCurve<Vector4> placed_circle(const Matrix4& m) {
  const NurbsCurve<Vector4> unit = unit_circle();
  std::vector<Vector4> points;
  for (const Vector4& p : unit.control_points()) points.push_back(m * p);
  return NurbsCurve<Vector4>(unit.knot_vec(), points);
}

UvConic ellipse(bool orientation) {
  // Semi-axes 0.3 and 0.2 around (1.2, 0.5), running over [0.5, 2.5].
  return UvConic{{UnitConic::Ellipse, {0.5, 2.5}},
                 Matrix3::from_cols({0.3, 0.0, 0.0}, {0.0, 0.2, 0.0}, {1.2, 0.5, 1.0}),
                 orientation};
}

Surface sphere() { return SphericalSurface{{{0.5, 0, 0}, 2.0}, similar_placement(), true}; }
Surface torus() { return ToroidalSurface{{{0, 0, 1}, 3.0, 1.0}, similar_placement(), false}; }
// Built from an origin o and two points p and q, with S(u, v) = o + u(p − o) + v(q − o), here (1 +
// 2u, u, 2v).
Surface plane() { return Plane{{1, 0, 0}, {3, 1, 0}, {1, 0, 2}}; }

TEST(ModelCurve, LineIsNotClampedAndHasConstantTangent) {
  const Curve line = Line<Point3>{{1, 2, 3}, {3, 2, 1}};
  // Extrapolates past p1: (1, 2, 3) + 2·(2, 0, −2) = (5, 2, −1). Small integers keep the
  // arithmetic exact, so no tolerance is needed.
  EXPECT_EQ(line.evaluate(2.0), Point3(5, 2, -1));
  EXPECT_EQ(line.derivative(-7.0), Vector3(2, 0, -2));
  EXPECT_EQ(line.second_derivative(0.3), Vector3());
  EXPECT_EQ(line.nth_derivative(2, 0.3), Vector3());
  const auto d = line.derivatives(3, 0.5);
  EXPECT_EQ(d.max_order(), 3u);
  EXPECT_EQ(d[0], Vector3(2, 2, 2));
  EXPECT_EQ(d[1], Vector3(2, 0, -2));
  EXPECT_EQ(d[3], Vector3());
  EXPECT_EQ(line.parameter_range(), (std::pair{0.0, 1.0}));
}

TEST(ModelCurve, UnclampedSplinesOfBothKindsRunOverTheirDomain) {
  // An unclamped curve ends at its points at knot[p] and knot[n], rational
  // or not, never at its first or last control point.
  const KnotVec knots = KnotVec::from_vec({0, 1, 2, 3, 4, 5});
  // Six knots and three points give degree 2, hence the range knot[2] = 2 to knot[3] = 3. With
  // uniform knots the ends are the midpoints of the outer control legs, (0.5, 0, 0) and (1.5, 0.5,
  // 0), not control points. Both curves share knots and points, and the weights of 1 make the
  // rational one trace the same path.
  const Curve polynomial = BsplineCurve<Point3>(knots, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}});
  const Curve rational = NurbsCurve<Vector4>(knots, {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 1, 0, 1}});
  for (const Curve* c : {&polynomial, &rational}) {
    EXPECT_EQ(c->parameter_range(), (std::pair{2.0, 3.0}));
    EXPECT_EQ(c->start_point(), c->evaluate(2.0));
    EXPECT_EQ(c->end_point(), c->evaluate(3.0));
    EXPECT_NE(c->end_point(), Point3(2, 1, 0));
  }
  const auto [start, end] = rational.parameter_bounds();
  EXPECT_EQ(start, ParameterBound::included(2.0));
  EXPECT_EQ(end, ParameterBound::included(3.0));
}

TEST(ModelCurve, ZeroKnotRangeGivesTheFirstPointEverywhere) {
  // Two points on four equal knots leave a degree-1 curve whose range has zero length, where
  // interpolation would divide by zero. Parameters on either side of the knot must give the first
  // point, and the derivatives must vanish.
  const Curve flat = BsplineCurve<Point3>::new_unchecked(KnotVec::from_vec({1, 1, 1, 1}),
                                                         {{4, 5, 6}, {7, 8, 9}});
  EXPECT_EQ(flat.evaluate(0.2), Point3(4, 5, 6));
  EXPECT_EQ(flat.evaluate(9.0), Point3(4, 5, 6));
  EXPECT_EQ(flat.derivative(0.2), Vector3());
  EXPECT_EQ(flat.second_derivative(0.2), Vector3());
}

TEST(ModelCurve, PlacedNurbsCircleStaysOnThePlacedCircle) {
  const Matrix4 m = similar_placement();
  const Curve circle = placed_circle(m);
  for (double t : {0.0, 0.1, 0.25, 0.4, 0.77, 1.0}) {
    // Point and tangent of the unit circle at this parameter, placed.
    const Point3 unit = unit_circle().evaluate(t);
    expect_near(circle.evaluate(t), place_point(m, unit), 1e-14, "point");
    // Carries the point back through the inverse placement, where the unit circle has the plain
    // equation x² + y² = 1, z = 0. This does not depend on unit_circle's own evaluation, unlike
    // the comparison above it.
    const Point3 local = core::transform_point(*m.inverse(), circle.evaluate(t));
    EXPECT_NEAR(local.x * local.x + local.y * local.y, 1.0, 1e-14);
    EXPECT_NEAR(local.z, 0.0, 1e-14);
  }
  expect_near(circle.evaluate(0.25), place_point(m, Point3(0, 1, 0)), 1e-14, "quarter");
}

TEST(ModelCurve, DerivativesAgreeWithCentralDifferences) {
  // Control points are homogeneous: (0.8, 1.8, 2.0) stands for the plane point (0.4, 0.9) with
  // weight 2. The unequal weights bring the quotient rule into the derivatives.
  const UvCurve uv_nurbs = NurbsCurve<Vector3>(
      KnotVec::from_vec({0, 0, 0, 1, 1, 1}), {{0.5, 0.5, 1.0}, {0.8, 1.8, 2.0}, {2.0, 0.3, 1.0}});
  struct Case {
    const char* name;
    Curve curve;
    std::vector<double> ts;
  };
  const Case cases[] = {
      {"line", Line<Point3>{{1, 2, 3}, {4, -1, 2}}, {0.3, 1.7}},
      {"cubic B-spline", cubic(), {0.2, 0.7}},
      {"placed NURBS circle", placed_circle(similar_placement()), {0.1, 0.6}},
      {"ellipse on a placed sphere", ParameterCurve(ellipse(false), sphere()), {0.9, 2.1}},
      {"rational curve on a reversed torus", ParameterCurve(uv_nurbs, torus()), {0.3, 0.8}},
      {"intersection curve (leader)", IntersectionCurve(plane(), sphere(), cubic()), {0.4}},
  };
  for (const Case& c : cases) {
    const Curve& k = c.curve;
    for (double t : c.ts) {
      const std::string at = std::string(c.name) + " at " + std::to_string(t);
      // Scales with the speed of the curve: the line has |(3, −3, −1)| ≈ 4.36, so its tolerance is
      // about 1.1e-5. Each further order is differenced from the one below it and is allowed ten
      // times more, since the derivatives grow and the difference error with them.
      const double tol = 2e-6 * (1.0 + core::magnitude(k.derivative(t)));
      expect_near(k.derivative(t), central_difference([&](double s) { return k.evaluate(s).to_vec(); }, t),
                  tol, at + ": first");
      expect_near(k.second_derivative(t),
                  central_difference([&](double s) { return k.derivative(s); }, t), 10 * tol,
                  at + ": second");
      expect_near(k.nth_derivative(3, t),
                  central_difference([&](double s) { return k.second_derivative(s); }, t),
                  100 * tol, at + ": third");
      expect_near(k.nth_derivative(4, t),
                  central_difference([&](double s) { return k.nth_derivative(3, s); }, t),
                  1000 * tol, at + ": fourth");
      // The record form agrees with the single derivatives.
      const auto d = k.derivatives(4, t);
      expect_near(d[0], k.evaluate(t).to_vec(), 1e-12, at + ": record point");
      expect_near(d[1], k.derivative(t), 1e-9 * (1 + core::magnitude(d[1])), at + ": record 1");
      expect_near(d[2], k.second_derivative(t), 1e-9 * (1 + core::magnitude(d[2])), at + ": record 2");
      expect_near(d[3], k.nth_derivative(3, t), 1e-9 * (1 + core::magnitude(d[3])), at + ": record 3");
      expect_near(d[4], k.nth_derivative(4, t), 1e-9 * (1 + core::magnitude(d[4])), at + ": record 4");
    }
  }
}

TEST(ModelCurve, ParameterCurveOnAPlaneScalesThePlaneCurveDerivatives) {
  // Orders 1–3 go through the explicit chain rules, 4 and up through the
  // derivative table; both must give (p − o)·u⁽ⁿ⁾ + (q − o)·v⁽ⁿ⁾.
  const Plane p{{1, 0, 0}, {3, 1, 0}, {1, 0, 2}};
  const ParameterCurve pc(ellipse(true), Surface(p));
  const Curve curve = pc;
  const double t = 1.3;
  // The plane is affine in u and v, so from order 1 on its origin drops out and no mixed terms
  // remain. The plane curve's own derivatives are therefore enough to build the expected vectors.
  const auto uv = pc.curve.derivatives(6, t);
  const auto record = curve.derivatives(6, t);
  for (std::size_t n = 1; n <= 6; ++n) {
    const Vector3 expected = (p.p - p.o) * uv[n].x + (p.q - p.o) * uv[n].y;
    expect_near(curve.nth_derivative(n, t), expected, 1e-14, "order " + std::to_string(n));
    expect_near(record[n], expected, 1e-14, "record order " + std::to_string(n));
  }
  // Both entry points refuse order 32 with the same text for a parameter curve. Lines and
  // B-splines stop at the same order with a different text, so the two must not be merged.
  EXPECT_EQ(stop_text([&] { (void)curve.nth_derivative(32, t); }),
            "the order of derivation must be under 32.");
  EXPECT_EQ(stop_text([&] { (void)curve.derivatives(32, t); }),
            "the order of derivation must be under 32.");
}

TEST(ModelCurve, ParameterCurvesReachOrderThirtyOne) {
  // φ = ψ = t on the torus (R, r) = (3, 1) about the z axis:
  // S(t) = (R cos t + r/2·(1 + cos 2t), R sin t + r/2·sin 2t, r sin t), so
  // S⁽ⁿ⁾ = (R cos⁽ⁿ⁾t + r/2·2ⁿ cos⁽ⁿ⁾2t, R sin⁽ⁿ⁾t + r/2·2ⁿ sin⁽ⁿ⁾2t, r sin⁽ⁿ⁾t).
  // Along a straight (u, v) line every order takes all 2ⁿ u/v choices.
  const Curve curve = ParameterCurve(UvCurve(Line<Point2>{{0, 0}, {1, 1}}),
                                     Surface(ToroidalSurface{{{0, 0, 0}, 3.0, 1.0}}));
  // Each differentiation shifts the phase by a quarter turn, and four bring it back. Reducing n
  // modulo 4 keeps the added angle small and its rounding low: n = 17 shifts by one quarter,
  // giving cos x.
  const auto sin_n = [](std::size_t n, double x) {
    return std::sin(x + static_cast<double>(n % 4) * 1.5707963267948966);
  };
  const auto cos_n = [](std::size_t n, double x) {
    return std::cos(x + static_cast<double>(n % 4) * 1.5707963267948966);
  };
  const double t = 0.7;
  const auto record = curve.derivatives(31, t);
  ASSERT_EQ(record.max_order(), 31u);
  for (std::size_t n : {4, 17, 24, 31}) {
    const double two_n = std::ldexp(1.0, static_cast<int>(n));
    const Vector3 expected(3 * cos_n(n, t) + 0.5 * two_n * cos_n(n, 2 * t),
                           3 * sin_n(n, t) + 0.5 * two_n * sin_n(n, 2 * t), sin_n(n, t));
    // The double-angle term grows like 2ⁿ/2, so a fixed tolerance would fail at high orders. At n
    // = 31 the terms reach about 1e9 and the tolerance is about 0.02.
    const double tol = 1e-11 * two_n;
    expect_near(curve.nth_derivative(n, t), expected, tol, "order " + std::to_string(n));
    expect_near(record[n], expected, tol, "record order " + std::to_string(n));
  }
}

// The order counts derivatives and the record also holds the point, so order 31 fills all 32
// entries and order 32 would need one more.
TEST(ModelCurve, RecordsHoldAtMostThirtyTwoEntries) {
  for (const Curve& c : {Curve(Line<Point3>{{0, 0, 0}, {1, 1, 1}}), Curve(cubic())}) {
    EXPECT_EQ(c.derivatives(31, 0.3).max_order(), 31u);
    EXPECT_EQ(stop_text([&] { (void)c.derivatives(32, 0.3); }), "too long iterator");
  }
}

TEST(UvCurve, PolylineEndsAndOutsideParameters) {
  const UvCurve poly = Polyline<Point2>{{{0, 0}, {1, 0}, {1, 2}}};
  EXPECT_EQ(poly.evaluate(7.0), Point2(1, 2));
  EXPECT_EQ(poly.evaluate(-1.0), Point2(0, 0));
  EXPECT_EQ(poly.evaluate(1.5), Point2(1, 1));
  EXPECT_EQ(poly.derivatives(1, 2.0)[1], Vector2(0, 2));  // the last segment at the end
  EXPECT_EQ(poly.derivatives(1, 0.5)[1], Vector2(1, 0));
  EXPECT_EQ(poly.derivatives(1, 1.5)[1], Vector2(0, 2));
  EXPECT_EQ(poly.derivatives(1, 2.5)[1], Vector2());
  EXPECT_EQ(poly.derivatives(1, -0.1)[1], Vector2());
  EXPECT_EQ(poly.derivatives(2, 1.5)[2], Vector2());
  EXPECT_EQ(poly.parameter_range(), (std::pair{0.0, 2.0}));
  EXPECT_EQ(stop_text([&] { (void)poly.derivatives(32, 0.5); }), "too long iterator");
  EXPECT_EQ(stop_text([&] { (void)UvCurve(Line<Point2>{{0, 0}, {1, 1}}).derivatives(32, 0.5); }),
            "too long iterator");

  // A parameter that is not a number gives no number, not a crash.
  EXPECT_TRUE(std::isnan(poly.evaluate(NAN).x));
  // With a single point there is nothing to interpolate, so even NaN yields that point. An empty
  // polyline yields the default point.
  const UvCurve single = Polyline<Point2>{{{3, 4}}};
  EXPECT_EQ(single.evaluate(NAN), Point2(3, 4));
  EXPECT_EQ(UvCurve(Polyline<Point2>{}).evaluate(0.5), Point2());
}

TEST(UvCurve, ReversedConicRunsBackwards) {
  const UvCurve forward = ellipse(true);
  const UvCurve backward = ellipse(false);
  EXPECT_EQ(backward.parameter_range(), (std::pair{0.5, 2.5}));
  for (double t : {0.5, 1.1, 2.5}) {
    // Since ds/dt = −1, odd orders change sign and even orders do not. For example t = 1.1 must
    // match the forward conic at 1.9.
    const double mirrored = 0.5 + 2.5 - t;
    const auto f = forward.derivatives(3, mirrored);
    const auto b = backward.derivatives(3, t);
    EXPECT_EQ(b[0], f[0]);
    EXPECT_EQ(b[1], -f[1]);
    EXPECT_EQ(b[2], f[2]);
    EXPECT_EQ(b[3], -f[3]);
  }
  // Centre (1.2, 0.5) and semi-axes 0.3, 0.2.
  const Point2 p = forward.evaluate(M_PI / 2);
  // cos(M_PI / 2) is not exactly zero in floating point, so the expected value keeps the term
  // instead of writing 1.2.
  EXPECT_DOUBLE_EQ(p.x, 1.2 + 0.3 * std::cos(M_PI / 2));
  EXPECT_DOUBLE_EQ(p.y, 0.7);

  // The identity placement exposes the conic's own derivatives: the parabola's second is constant,
  // so higher ones vanish, and the hyperbola's x is a cosh, whose third derivative is sinh.
  const UvCurve parabola = UvConic{{UnitConic::Parabola, {-1, 1}}, Matrix3::identity(), true};
  EXPECT_EQ(parabola.derivatives(4, 0.7)[3], Vector2());
  EXPECT_EQ(parabola.derivatives(4, 0.7)[2], Vector2(2, 0));
  const UvCurve hyperbola = UvConic{{UnitConic::Hyperbola, {-1, 1}}, Matrix3::identity(), true};
  EXPECT_DOUBLE_EQ(hyperbola.derivatives(3, 0.7)[3].x, std::sinh(0.7));
}

TEST(IntersectionCurve, EndsAreExactlyTheLeadersEnds) {
  // The leader runs beside the line where the planes z = 0 and y = 0 meet.
  const Curve leader = Line<Point3>{{0, 0.1, 0.1}, {2, 0.1, 0.1}};
  const Curve curve = IntersectionCurve(Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                        Plane{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, leader);
  EXPECT_EQ(curve.start_point(), Point3(0, 0.1, 0.1));
  EXPECT_EQ(curve.end_point(), Point3(2, 0.1, 0.1));
  // The leader itself would be at x = 1e-6 here, so equality with its start shows that the
  // parameter snaps to the end. The result also keeps the leader's offset of 0.1 from both planes.
  EXPECT_EQ(curve.evaluate(5e-7), leader.evaluate(0.0));
  EXPECT_EQ(curve.evaluate(1.0 - 5e-7), leader.evaluate(1.0));
  EXPECT_EQ(curve.parameter_range(), (std::pair{0.0, 1.0}));
  // The planes meet along the x axis, parallel to the leader, so the scaled tangent equals the
  // leader's (2, 0, 0).
  EXPECT_EQ(curve.derivative(0.5), leader.derivative(0.5));

  // A nested leader: ranges come from the innermost one.
  const Curve nested = IntersectionCurve(plane(), sphere(), IntersectionCurve(plane(), sphere(), cubic()));
  EXPECT_EQ(nested.parameter_range(), (std::pair{0.0, 1.0}));
  EXPECT_EQ(nested.end_point(), cubic().evaluate(1.0));
}

TEST(ModelCurve, ToNurbsCurveKeepsEveryPoint) {
  const Curve line = Line<Point3>{{1, 2, 3}, {4, 6, 3}};
  const NurbsCurve<Vector4> from_line = line.to_nurbs_curve();
  EXPECT_EQ(from_line.knot_vec(), KnotVec::from_vec({0, 0, 1, 1}));
  EXPECT_EQ(from_line.control_points(), (std::vector<Vector4>{{1, 2, 3, 1}, {4, 6, 3, 1}}));

  const Curve spline = cubic();
  const NurbsCurve<Vector4> from_spline = spline.to_nurbs_curve();
  for (double t : {0.0, 0.3, 0.5, 0.9, 1.0}) EXPECT_EQ(from_spline.evaluate(t), spline.evaluate(t));

  const Curve circle = placed_circle(similar_placement());
  EXPECT_EQ(circle.to_nurbs_curve(), std::get<NurbsCurve<Vector4>>(circle.kind));

  // The conversion takes the leader alone; the surfaces do not affect the result, which equals the
  // converted line.
  const Curve through_leader = IntersectionCurve(plane(), sphere(), line);
  EXPECT_EQ(through_leader.to_nurbs_curve(), from_line);

  // A parameter curve on [2, 4] becomes the polyline through 17 of its
  // points, over [0, 1].
  const UvConic arc{{UnitConic::Ellipse, {2.0, 4.0}},
                    Matrix3::from_cols({0.5, 0, 0}, {0, 0.5, 0}, {1, 1, 1}), true};
  const Curve pc = ParameterCurve(arc, sphere());
  const NurbsCurve<Vector4> sampled = pc.to_nurbs_curve();
  EXPECT_EQ(sampled.parameter_range(), (std::pair{0.0, 1.0}));
  EXPECT_EQ(sampled.degree(), 1u);
  ASSERT_EQ(sampled.control_points().size(), 17u);
  for (int i = 0; i <= 16; ++i) {
    // Sixteen equal steps over a range of length 2 are 0.125 each. Sample i sits at i/16 on the
    // new curve, exactly at a polyline vertex; between vertices the chord leaves the arc, so only
    // these parameters are compared.
    const double t = 2.0 + 0.125 * i;
    expect_near(sampled.evaluate(i / 16.0), pc.evaluate(t), 1e-14, "sample " + std::to_string(i));
    EXPECT_EQ(sampled.control_points()[i].w, 1.0);
  }
}

TEST(ModelCurve, CopiesShareNothingWithTheirSource) {
  const ParameterCurve boundary(Line<Point2>{{0, 0}, {1, 1}}, plane());
  Curve source = IntersectionCurve(plane(), sphere(), ParameterCurve(ellipse(true), plane()),
                                   std::nullopt, boundary);
  const Curve copy = source;
  // Taken before the source is edited, so that any shared surface, leader or boundary would show
  // up as a changed point.
  const Point3 before = copy.evaluate(1.3);

  auto& ic = std::get<IntersectionCurve>(source.kind);
  // Surfaces of an intersection curve are edited through modify because found points are
  // remembered under the surface's identity number. The source must give a new point afterwards,
  // not a remembered one.
  ic.surface0.modify([](Surface& s) { std::get<Plane>(s.kind).o = {9, 9, 9}; });
  std::get<Plane>(std::get<ParameterCurve>(ic.leader->kind).surface->kind).o = {7, 7, 7};
  std::get<Plane>(ic.boundary1->surface->kind).o = {5, 5, 5};
  ic.boundary1->curve = Line<Point2>{{3, 3}, {4, 4}};

  const auto& copied = std::get<IntersectionCurve>(copy.kind);
  EXPECT_EQ(std::get<Plane>(copied.surface0->kind).o, Point3(1, 0, 0));
  EXPECT_FALSE(copied.boundary0.has_value());
  ASSERT_TRUE(copied.boundary1.has_value());
  EXPECT_EQ(std::get<Plane>(copied.boundary1->surface->kind).o, Point3(1, 0, 0));
  EXPECT_EQ(copied.boundary1->curve, UvCurve(Line<Point2>{{0, 0}, {1, 1}}));
  EXPECT_EQ(copy.evaluate(1.3), before);
  EXPECT_NE(source.evaluate(1.3), before);

  // Assignment copies deeply as well.
  Curve assigned = Line<Point3>{{0, 0, 0}, {1, 0, 0}};
  // The target holds a line beforehand, so the assignment also switches the stored kind. Editing
  // the result must then leave the curve it was copied from untouched.
  assigned = copy;
  std::get<IntersectionCurve>(assigned.kind).surface0.modify(
      [](Surface& s) { std::get<Plane>(s.kind).o = {1, 1, 1}; });
  EXPECT_EQ(std::get<Plane>(copied.surface0->kind).o, Point3(1, 0, 0));
}

}  // namespace
}  // namespace vantorel::kernel::geometry
