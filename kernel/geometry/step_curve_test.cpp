/*
 * These tests check the STEP reader's curves through their public interface: points, derivatives,
 * ranges, periodicity, kind labels and equality. Small builders, some local and some from the test
 * support headers, make a curve, and each test compares its answers with hand-computed values,
 * with another curve, or with central differences of a lower order. EXPECT_EQ is used where the
 * result must match bit for bit, and near with a tolerance where rounding is expected. The
 * equality tests alter one ingredient at a time, and the last test pins the text of a fixed stop.
 * The tests share no mutable state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kernel/geometry/step_geometry.hpp"
#include "kernel/geometry/testing/step_geometry_test_support.hpp"
#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/geometry/unit_circle.hpp"

namespace vantorel::kernel::geometry::step_geometry {
namespace {

using namespace step_geometry::testing;
using geometry::testing::stop_text;

Curve polyline(std::vector<Point3> points) { return Curve(Polyline<Point3>{std::move(points)}); }

// The wrapper carries no associated geometry and prefers Curve3D, so it adds a nesting level and
// nothing else. Calling it repeatedly builds nested wrappers.
Curve wrapped(Curve inner) {
  return Curve(SurfaceCurve(SurfaceCurveEntityKind::Seam, std::move(inner), {},
                            PreferredSurfaceCurveRepresentation::Curve3D));
}

// Vertex i sits at t = i, so three points span t = 0 to 2. Outside that span the point sticks to
// the nearest end while the derivative drops to zero.
TEST(StepCurve, PolylineClampsPointsAndZeroesDerivativesOutside) {
  const Point3 a(0, 0, 0), b(2, 0, 0), c(2, 4, 0);
  struct Case {
    std::vector<Point3> points;
    double t;
    Point3 point;
    Vector3 derivative;
  };
  // At t = 1.25 the segment index is 1, giving b + (c - b) * 0.25 = (2, 1, 0). At exactly t = 2.0
  // the point is already the last vertex, yet the derivative is still c - b; it becomes zero only
  // beyond the end, as at 2.5. A single point has no segment, so its derivative is zero at any
  // parameter, and an empty polyline answers with the origin.
  const std::vector<Case> cases = {
      {{a, b, c}, 0.5, {1, 0, 0}, b - a},   {{a, b, c}, 2.0, c, c - b},
      {{a, b, c}, 2.5, c, Vector3::zero()}, {{a, b, c}, -1.0, a, Vector3::zero()},
      {{a, b, c}, 1.25, {2, 1, 0}, c - b},  {{b}, 7.0, b, Vector3::zero()},
      {{b}, -3.0, b, Vector3::zero()},      {{}, 0.5, Point3::origin(), Vector3::zero()},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE("t = " + std::to_string(k.t) + ", points " + std::to_string(k.points.size()));
    const Curve curve = polyline(k.points);
    EXPECT_EQ(curve.evaluate(k.t), k.point);
    EXPECT_EQ(curve.derivative(k.t), k.derivative);
    EXPECT_EQ(curve.second_derivative(k.t), Vector3::zero());
  }
  // With no points the range still follows (0, n - 1), which puts the end before the start.
  EXPECT_EQ(polyline({}).parameter_range(), (std::pair{0.0, -1.0}));
  EXPECT_EQ(polyline({a, b, c}).end_point(), c);
}

// Orientation false runs the conic backwards: the point at start is the unit
// conic at s = end, odd derivatives change sign, even ones do not.
TEST(StepCurve, ReversedConicRunsBackwards) {
  for (ConicKind kind : {ConicKind::Ellipse, ConicKind::Hyperbola, ConicKind::Parabola}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const Curve forward = conic(kind, -0.5, 1.2, true, placement());
    const Curve backward = conic(kind, -0.5, 1.2, false, placement());
    // With range (-0.5, 1.2), t = -0.5 maps to s = -0.5 + 1.2 + 0.5 = 1.2, so the ends trade
    // places.
    EXPECT_EQ(backward.start_point(), forward.evaluate(1.2));
    EXPECT_EQ(backward.end_point(), forward.evaluate(-0.5));
    for (double t : {-0.5, 0.1, 0.9}) {
      // For t = 0.1 this gives 0.6. The comparisons below are exact, so the sum must round just as
      // the curve's own parameter does; regrouping the terms could break them in the last bit.
      const double mirrored = -0.5 + 1.2 - t;
      EXPECT_EQ(backward.evaluate(t), forward.evaluate(mirrored));
      EXPECT_EQ(backward.derivative(t), -forward.derivative(mirrored));
      EXPECT_EQ(backward.second_derivative(t), forward.second_derivative(mirrored));
      // And the derivatives are those of the point function.
      EXPECT_TRUE(near(backward.derivative(t),
                       central_difference([&](double x) { return backward.evaluate(x).to_vec(); }, t), 1e-8));
      // The second derivative is checked against differences of the first, which the previous
      // check has already tied to the points.
      EXPECT_TRUE(near(backward.second_derivative(t),
                       central_difference([&](double x) { return backward.derivative(x); }, t), 1e-8));
    }
  }
  // The unit circle itself, placed by the identity.
  const Curve circle = conic(ConicKind::Ellipse, 0.0, 2.0 * kPi, true);
  EXPECT_TRUE(near(circle.evaluate(1.0), Point3(std::cos(1.0), std::sin(1.0), 0.0), 0.0));
}

TEST(StepCurve, SplineKindsFollowTheirBasisAndRanges) {
  // B-spline and rational derivatives are those of their point functions.
  for (const Curve& c : {cubic(), rational()}) {
    for (double t : {0.1, 0.45, 0.8}) {
      // Differencing the evaluated points, not the control points, makes the same check valid for
      // the rational curve, whose derivative also involves its weights.
      EXPECT_TRUE(near(c.derivative(t), central_difference([&](double x) { return c.evaluate(x).to_vec(); }, t), 1e-8));
      EXPECT_TRUE(near(c.second_derivative(t), central_difference([&](double x) { return c.derivative(x); }, t), 1e-7));
    }
  }
  // All knots equal: the first control point, zero derivatives.
  const Point3 p0(1, 2, 3);
  // Three knots and two control points give degree 3 - 2 - 1 = 0. The knot span has zero length,
  // so the results must not depend on the parameter, and 0.3 is deliberately not the knot value
  // 2.0.
  const Curve flat = Curve(BsplineCurve<Point3>::new_unchecked(KnotVec::from_vec({2.0, 2.0, 2.0}), {p0, {4, 5, 6}}));
  EXPECT_EQ(flat.evaluate(0.3), p0);
  EXPECT_EQ(flat.derivative(0.3), Vector3::zero());
  EXPECT_EQ(flat.second_derivative(0.3), Vector3::zero());
  // The first control point is homogeneous: (2, 4, 6) divided by its weight 2 is (1, 2, 3), the
  // same p0 as above.
  const Curve flat_rational = Curve(NurbsCurve<Vector4>::new_unchecked(
      KnotVec::from_vec({2.0, 2.0, 2.0}), {{2, 4, 6, 2}, {1, 1, 1, 1}}));
  EXPECT_EQ(flat_rational.evaluate(5.0), p0);
  EXPECT_EQ(flat_rational.derivative(5.0), Vector3::zero());
  EXPECT_EQ(flat_rational.second_derivative(5.0), Vector3::zero());

  // Unclamped knots: both kinds run over their domain, knot[p] to knot[n].
  const KnotVec knots = KnotVec::from_vec({0, 1, 2, 3, 4, 5, 6});
  const Curve b(BsplineCurve<Point3>(knots, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
  const Curve r(NurbsCurve<Vector4>(knots, {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}}));
  EXPECT_EQ(b.parameter_range(), (std::pair{2.0, 4.0}));
  EXPECT_EQ(r.parameter_range(), (std::pair{2.0, 4.0}));
  EXPECT_EQ(r.end_point(), r.evaluate(4.0));
  EXPECT_EQ(b.parameter_bounds(), (ParameterBounds{ParameterBound::included(2.0), ParameterBound::included(4.0)}));
}

// Two wrappers make sure that queries follow the whole chain and not just one level. The
// parameters -1.0 and 2.0 lie outside the line's range, where it is extended and not clamped.
TEST(StepCurve, SurfaceCurveIsTransparent) {
  const Curve inner = line({1, 2, 3}, {4, 6, 3});
  const Curve outer = wrapped(wrapped(inner));
  EXPECT_EQ(outer.parameter_range(), inner.parameter_range());
  EXPECT_EQ(outer.start_point(), inner.start_point());
  EXPECT_EQ(outer.end_point(), inner.end_point());
  for (double t : {-1.0, 0.25, 2.0}) {
    EXPECT_EQ(outer.evaluate(t), inner.evaluate(t));
    EXPECT_EQ(outer.derivative(t), inner.derivative(t));
    EXPECT_EQ(outer.second_derivative(t), inner.second_derivative(t));
  }
  // The label names the outermost kind, unlike the geometric queries, which look through the
  // wrapper.
  EXPECT_EQ(outer.kind_label(), "SurfaceCurve");
  // An intersection curve reports its leader's range.
  const Curve crossing(IntersectionCurve(plane(), sphere(true), wrapped(cubic())));
  EXPECT_EQ(crossing.parameter_range(), (std::pair{0.0, 1.0}));
}

TEST(StepCurve, ParameterCurveIsTheSurfaceAlongItsPlaneCurve) {
  // The curve is built on plane() but the expected values come from rec, so both must describe the
  // same plane.
  const Plane rec{{1.0, 0.0, 0.0}, {3.0, 1.0, 0.0}, {1.0, 0.5, 2.0}};
  const UvCurve segment(Line<Point2>{{0.2, 0.1}, {0.7, 0.9}});
  const Curve on_plane(StepParameterCurve(segment, plane()));
  EXPECT_EQ(on_plane.parameter_range(), (std::pair{0.0, 1.0}));
  // Halfway along the segment (u, v) = (0.45, 0.5), the weights of the two plane edges. The
  // segment's own direction, (0.5, 0.8), gives the weights for the derivative. Both maps are
  // affine, which is why the second derivative is exactly zero.
  EXPECT_TRUE(near(on_plane.evaluate(0.5), rec.o + (rec.p - rec.o) * 0.45 + (rec.q - rec.o) * 0.5, 1e-15));
  EXPECT_TRUE(near(on_plane.derivative(0.3), (rec.p - rec.o) * 0.5 + (rec.q - rec.o) * 0.8, 1e-15));
  EXPECT_EQ(on_plane.second_derivative(0.3), Vector3::zero());

  // An ellipse in the (u, v) plane of a placed sphere.
  const UvCurve loop(UvConic{TrimmedCurve<UnitConic>{UnitConic::Ellipse, {0.0, 2.0 * kPi}},
                             Matrix3::from_cols({0.5, 0.1, 0}, {-0.2, 0.4, 0}, {3.0, 0.2, 1}), false});
  const Curve on_sphere(StepParameterCurve(loop, sphere(false)));
  EXPECT_EQ(on_sphere.parameter_range(), (std::pair{0.0, 2.0 * kPi}));
  for (double t : {0.0, 1.0, 4.0}) {
    EXPECT_TRUE(near(on_sphere.derivative(t),
                     central_difference([&](double x) { return on_sphere.evaluate(x).to_vec(); }, t), 1e-8));
    EXPECT_TRUE(near(on_sphere.second_derivative(t),
                     central_difference([&](double x) { return on_sphere.derivative(x); }, t), 1e-8));
  }
}

// The stored kind decides, not the shape: a quarter of an ellipse counts as periodic, while a
// polyline that returns to its first point does not.
TEST(StepCurve, OnlyEllipsesArePeriodic) {
  const Curve circle(unit_circle());
  EXPECT_TRUE(conic(ConicKind::Ellipse, 0.0, kPi / 2.0, true).is_periodic());
  EXPECT_TRUE(wrapped(conic(ConicKind::Ellipse, 0.0, 1.0, false)).is_periodic());
  EXPECT_FALSE(conic(ConicKind::Hyperbola, 0.0, 1.0, true).is_periodic());
  EXPECT_FALSE(conic(ConicKind::Parabola, 0.0, 1.0, true).is_periodic());
  EXPECT_FALSE(circle.is_periodic());
  EXPECT_FALSE(polyline({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}).is_periodic());
}

TEST(StepCurve, PolarAngle) {
  struct Case {
    double x, y;
    std::optional<double> angle;
  };
  // The pair (1.0, -1e-17) guards the half-open range: adding 2π to so small a negative angle
  // rounds to 2π itself, which must come back as 0. The inputs 1e-7 and 2e-6 lie on either side of
  // the 1e-6 cutoff around the origin.
  const std::vector<Case> cases = {
      {0.0, 0.0, std::nullopt},   {1e-7, 0.0, std::nullopt},       {0.0, -1.0, 1.5 * kPi},
      {1.0, -1e-17, 0.0},         {-1.0, 0.0, kPi},                {0.0, 2.0, kPi / 2.0},
      {1.0, 1.0, kPi / 4.0},      {2e-6, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    EXPECT_EQ(polar_angle(c.x, c.y), c.angle);
  }
}

TEST(StepCurve, KindLabelsFollowTheStoredOrder) {
  const UvCurve segment(Line<Point2>{{0, 0}, {1, 1}});
  // The entries follow the alternatives of Curve::Kind, so a new kind needs its row at the
  // matching place. Only the label text is compared, not the variant index.
  const std::vector<std::pair<Curve, std::string>> cases = {
      {line({0, 0, 0}, {1, 0, 0}), "Line"},
      {polyline({}), "Polyline"},
      {conic(ConicKind::Parabola, 0, 1, true), "Conic"},
      {cubic(), "BsplineCurve"},
      {Curve(StepParameterCurve(segment, plane())), "StepParameterCurve"},
      {wrapped(cubic()), "SurfaceCurve"},
      {Curve(IntersectionCurve(plane(), plane(), cubic())), "IntersectionCurve"},
      {rational(), "NurbsCurve"},
  };
  for (const auto& [curve, label] : cases) EXPECT_EQ(curve.kind_label(), label);
}

// --------------------------------------------------------------- equality

TEST(StepCurveEquality, ExactFieldByField) {
  const UvCurve segment(Line<Point2>{{0, 0}, {1, 1}});
  const AssociatedGeometry on_plane(segment, plane());
  const AssociatedGeometry bare(std::nullopt, sphere(true));
  const auto surface_curve = [&](std::vector<AssociatedGeometry> geometry,
                                 PreferredSurfaceCurveRepresentation master) {
    return Curve(SurfaceCurve(SurfaceCurveEntityKind::Surface, cubic(), std::move(geometry), master));
  };
  using R = PreferredSurfaceCurveRepresentation;
  // Each variant below changes one thing: the preferred representation, the order of the
  // associated geometry, its count, or the presence of a pcurve.
  const Curve sc = surface_curve({on_plane, bare}, R::PcurveS1);
  EXPECT_EQ(sc, Curve(sc));
  EXPECT_NE(sc, surface_curve({on_plane, bare}, R::PcurveS2));
  EXPECT_NE(sc, surface_curve({bare, on_plane}, R::PcurveS1));
  EXPECT_NE(sc, surface_curve({on_plane}, R::PcurveS1));
  EXPECT_NE(sc, surface_curve({AssociatedGeometry(std::nullopt, plane()), bare}, R::PcurveS1));

  // Conics: kind, orientation, range and placement all count.
  const Curve arc = conic(ConicKind::Ellipse, 0.0, 1.0, true, placement());
  EXPECT_EQ(arc, conic(ConicKind::Ellipse, 0.0, 1.0, true, placement()));
  EXPECT_NE(arc, conic(ConicKind::Hyperbola, 0.0, 1.0, true, placement()));
  EXPECT_NE(arc, conic(ConicKind::Ellipse, 0.0, 1.0, false, placement()));
  EXPECT_NE(arc, conic(ConicKind::Ellipse, 0.0, 1.5, true, placement()));
  // Leaving out the placement argument gives the default one, so only the matrix differs from arc.
  EXPECT_NE(arc, conic(ConicKind::Ellipse, 0.0, 1.0, true));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Curve with_nan = line({nan, 0, 0}, {1, 0, 0});
  // NaN compares unequal to itself, so even a direct copy differs from its source.
  EXPECT_NE(with_nan, Curve(with_nan));
  // Both trace the same segment, but they hold different variant alternatives, and equality does
  // not compare shapes.
  EXPECT_NE(line({0, 0, 0}, {1, 0, 0}), polyline({{0, 0, 0}, {1, 0, 0}}));
}

// The line sits beneath three intersection curves, so a difference in its end point is seen only
// if the comparison descends through every leader. The offset 1e-300 is tiny but nonzero, which
// rules out any tolerance.
TEST(StepCurveEquality, NestedIntersectionCurvesCompareEveryLevel) {
  const auto nested = [](Point3 innermost_end) {
    Curve c = line({0, 0, 0}, innermost_end);
    for (int level = 0; level < 3; ++level) c = Curve(IntersectionCurve(plane(), torus(level % 2 == 0), c));
    return c;
  };
  EXPECT_EQ(nested({1, 0, 0}), nested({1, 0, 0}));
  EXPECT_NE(nested({1, 0, 0}), nested({1, 0, 1e-300}));
  // The two surfaces are compared by position, so swapping them makes a different curve.
  const Curve a(IntersectionCurve(plane(), sphere(true), cubic()));
  const Curve b(IntersectionCurve(sphere(true), plane(), cubic()));
  EXPECT_NE(a, b);
}

TEST(StepCurve, TooFewKnotsStopAtTheKnotIndex) {
  // Three control points with two knots would make the unsigned degree 2 - 3 - 1 wrap around. The
  // index check on knot 3 comes before that subtraction and stops first, which fixes the numbers
  // in the text.
  const Curve short_knots = Curve(
      BsplineCurve<Point3>::new_unchecked(KnotVec::from_vec({0.0, 1.0}), {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
  EXPECT_EQ(stop_text([&] { (void)short_knots.parameter_range(); }),
            "index out of bounds: the len is 2 but the index is 3");
  // An extrusion takes its u range from its curve, so the same stop must come through the surface
  // unchanged.
  EXPECT_EQ(stop_text([&] { (void)extrusion(short_knots).parameter_range(); }),
            "index out of bounds: the len is 2 but the index is 3");
}

}  // namespace
}  // namespace vantorel::kernel::geometry::step_geometry
