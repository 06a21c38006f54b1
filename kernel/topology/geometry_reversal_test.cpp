/*
 * Checks reversing and splitting on stored data (points, knots, flags) as well as on evaluated
 * points. Surface cases compare the reversed surface at (v, u) with the source at (u, v); curve
 * cases compare the reversed curve at t with the source at t0 + t1 − t. Splitting changes its
 * argument into the first part, so the shape checks keep the original aside and trace both parts
 * against it. Several fixtures have unequal ranges, uneven knots or unsymmetric points, so that a
 * missed exchange or mirroring changes the result.
 */
#include "kernel/topology/geometry_reversal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/geometry/testing/tmesh_test_fixtures.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::topology {
namespace {

using core::Point2;
using core::Point3;
using core::Vector3;
using core::Vector4;
using geometry::BsplineCurve;
using geometry::BsplineSurface;
using geometry::IntersectionCurve;
using geometry::KnotVec;
using geometry::Line;
using geometry::NurbsSurface;
using geometry::ParameterCurve;
using geometry::Plane;
using geometry::testing::expect_near;
using geometry::testing::stop_text;

const Plane kPlane{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
Surface plane() { return Surface(kPlane); }

// A 3 × 2 degree-(1, 1) grid: rows follow u.
BsplineSurface<Point3> three_by_two() {
  // Degree 1 in both directions: five knots for three rows, four knots for two columns. The ranges
  // differ, [0, 1] in u and [0, 2] in v, so knot vectors left in place would show in the
  // comparisons.
  return BsplineSurface<Point3>(KnotVec::from_vec({0, 0, 0.5, 1, 1}), KnotVec::from_vec({0, 0, 2, 2}),
                                {{Point3(0, 0, 0), Point3(0, 1, 1)},
                                 {Point3(1, 0, 2), Point3(1, 1, 0)},
                                 {Point3(2, 0, 1), Point3(2, 1, 3)}});
}

// ---------------------------------------------------------------- surfaces

TEST(SurfaceInverted, PlaneExchangesItsTwoDirectionPoints) {
  const Surface once = inverted(plane());
  EXPECT_EQ(std::get<Plane>(once.kind), (Plane{kPlane.o, kPlane.q, kPlane.p}));
  // Exchanging the same two points again restores the plane exactly, so equality needs no
  // tolerance here.
  EXPECT_EQ(std::get<Plane>(inverted(once).kind), kPlane);
}

TEST(SurfaceInverted, BsplineGridIsTransposedWithItsKnotVectors) {
  const Surface original(three_by_two());
  const Surface once = inverted(original);
  const auto& s = std::get<BsplineSurface<Point3>>(once.kind);
  const auto& o = std::get<BsplineSurface<Point3>>(original.kind);
  // The sizes must hold before the loop, which indexes the transposed grid up to (1, 2).
  ASSERT_EQ(s.n_u(), 2u);
  ASSERT_EQ(s.n_v(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 2; ++j) EXPECT_EQ(s.control_point(j, i), o.control_point(i, j));
  EXPECT_EQ(s.u_knot_vec(), o.v_knot_vec());
  EXPECT_EQ(s.v_knot_vec(), o.u_knot_vec());
  EXPECT_EQ(o, three_by_two());  // the source is untouched
  // The arguments change places because the first parameter of the reversed surface now runs over
  // [0, 2]: the source at (0.3, 1.1) is met again at (1.1, 0.3).
  for (double u : {0.0, 0.3, 1.0})
    for (double v : {0.0, 1.1, 2.0}) expect_near(once.evaluate(v, u), original.evaluate(u, v));
}

TEST(SurfaceInverted, NurbsSurfaceSwapsItsHomogeneousGrid) {
  // The middle row is stored homogeneously, coordinates already multiplied by the weight: (w, w,
  // 0, w) stands for the point (1, 1, 0) with weight w. With degree 2 in u this gives a quarter of
  // a unit cylinder, and the weights have to travel with their points for the shape to survive the
  // transposition.
  const double w = std::sqrt(0.5);
  const NurbsSurface quarter(KnotVec::from_vec({0, 0, 0, 1, 1, 1}), KnotVec::from_vec({0, 0, 1, 1}),
                             {{Vector4(1, 0, 0, 1), Vector4(1, 0, 1, 1)},
                              {Vector4(w, w, 0, w), Vector4(w, w, w, w)},
                              {Vector4(0, 1, 0, 1), Vector4(0, 1, 1, 1)}});
  const Surface original(quarter);
  const Surface once = inverted(original);
  EXPECT_EQ(std::get<NurbsSurface>(once.kind).n_u(), 2u);
  for (double u : {0.0, 0.4, 1.0})
    for (double v : {0.0, 0.5, 1.0}) expect_near(once.evaluate(v, u), original.evaluate(u, v));
}

TEST(SurfaceInverted, RaggedGridsAreRefusedInsteadOfLosingPoints) {
  const auto knots_u = KnotVec::from_vec({0, 0, 0.5, 1, 1});
  const auto knots_v = KnotVec::from_vec({0, 0, 1, 1});
  const Point3 p(0, 0, 0);
  // Row 0 sets the expected length. Here row 1 is shorter, so a plain transposition would have no
  // point to put in the second new row at that place.
  const Surface shorter(BsplineSurface<Point3>::new_unchecked(knots_u, knots_v, {{p, p}, {p}, {p, p}}));
  EXPECT_EQ(stop_text([&] { (void)inverted(shorter); }),
            "cannot exchange the directions of a B-spline surface whose control rows differ in "
            "length: row 1 has 1 points, row 0 has 2");
  // The opposite case, in homogeneous form: row 2 is longer than row 0, and a transposition sized
  // by row 0 would silently drop the point (9, 9, 9, 1).
  const Surface longer(
      NurbsSurface(BsplineSurface<Vector4>::new_unchecked(
          knots_u, knots_v,
          {{Vector4(0, 0, 0, 1), Vector4(0, 0, 0, 1)},
           {Vector4(0, 0, 0, 1), Vector4(0, 0, 0, 1)},
           {Vector4(0, 0, 0, 1), Vector4(0, 0, 0, 1), Vector4(9, 9, 9, 1)}})));
  EXPECT_EQ(stop_text([&] { (void)inverted(longer); }),
            "cannot exchange the directions of a B-spline surface whose control rows differ in "
            "length: row 2 has 3 points, row 0 has 2");
}

TEST(SurfaceInverted, PlacedKindsOnlyToggleTheirOrientation) {
  const geometry::SphericalSurface sphere{geometry::Sphere{Point3(1, 2, 3), 2.0}};
  const geometry::ToroidalSurface torus{geometry::Torus{Point3(0, 0, 0), 3.0, 1.0}};
  const geometry::RevolutedCurve revolved{geometry::RevolutionSurface{
      Curve(Line<Point3>{Point3(1, 0, 0), Point3(1, 0, 1)}),
      geometry::Revolution{Point3(0, 0, 0), Vector3(0, 0, 1)}}};
  for (const Surface& s : {Surface(sphere), Surface(torus), Surface(revolved)}) {
    const Surface once = inverted(s);
    const Surface twice = inverted(once);
    std::visit(
        [&](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          // The visitor is compiled for every kind the surface can hold, also those without an
          // orientation flag, so the flag is touched only where it exists; reaching the other
          // branch at run time means the wrong kind came back.
          if constexpr (requires { k.orientation; }) {
            EXPECT_FALSE(k.orientation);
            EXPECT_TRUE(std::get<K>(twice.kind).orientation);
            // The placement must stay as it was, because the flag alone carries the reversal.
            EXPECT_EQ(k.transform, std::get<K>(s.kind).transform);
          } else {
            ADD_FAILURE() << "not a placed kind";
          }
        },
        once.kind);
    // Toggling the flag must have the same effect on evaluation as a real exchange of directions:
    // (0.7, 0.4) now gives what (0.4, 0.7) gave.
    expect_near(once.evaluate(0.7, 0.4), s.evaluate(0.4, 0.7));
  }
}

TEST(SurfaceInverted, TsplineCopyIsTransposedAndTheSourceKeepsItsMesh) {
  // A regular mesh over s = 0, 0, 0.3, 0.45, 1, 1 and t = 0, 0, 0.6, 1, 1.
  const geometry::TsplineSurface tspline(geometry::testing::grid_mesh(
      {0, 0, 0.3, 0.45, 1, 1}, {0, 0, 0.6, 1, 1}, 0.0, [](std::size_t i, std::size_t j) {
        // The formula is not symmetric in i and j, so exchanging the two directions wrongly would
        // move points.
        return Point3(double(i), double(j) + 0.1 * double(i * i), std::sin(double(i + 2 * j)));
      }));
  const Surface original(tspline);
  const Point3 before = original.evaluate(0.2, 0.7);  // fills the source's cache
  const Surface once = inverted(original);
  const auto& copy = std::get<geometry::TsplineSurface>(once.kind);
  // Knot vectors derived for the source belong to the old directions, so the copy must start
  // without them. This has to be asked before the evaluations below, since evaluating fills the
  // cache.
  EXPECT_FALSE(copy.mesh().has_knot_vectors());
  for (double u : {0.0, 0.25, 0.8})
    for (double v : {0.1, 0.5, 0.9}) expect_near(once.evaluate(v, u), original.evaluate(u, v), 1e-12);
  EXPECT_EQ(original.evaluate(0.2, 0.7), before);
  const auto& source = std::get<geometry::TsplineSurface>(original.kind);
  // The first s value is doubled, so points 0 and 1 share (0, 0) and point 2 is the first at s =
  // 0.3. The copy keeps the order of the points and exchanges only the coordinates, which is why
  // the same index 2 is read from both meshes.
  EXPECT_EQ(source.mesh().control_points()[1]->knot_coordinates(), std::pair(0.0, 0.0));
  EXPECT_EQ(source.mesh().control_points()[2]->knot_coordinates(), std::pair(0.3, 0.0));
  EXPECT_EQ(copy.mesh().control_points()[2]->knot_coordinates(), std::pair(0.0, 0.3));
}

// ---------------------------------------------------------------- reversal

BsplineCurve<Point3> knots_0_0_1_3_3() {
  // The inner knot 1 lies off the middle of [0, 3], so a knot vector that was merely kept would
  // differ from the mirrored one.
  return BsplineCurve<Point3>(KnotVec::from_vec({0, 0, 1, 3, 3}),
                              {Point3(0, 0, 0), Point3(1, 2, 0), Point3(4, 0, 1)});
}

TEST(CurveReverse, BsplineKnotsAreMirroredInTheirRangeAndPointsReversed) {
  Curve curve(knots_0_0_1_3_3());
  reverse(curve);
  const auto& r = std::get<BsplineCurve<Point3>>(curve.kind);
  // Each knot k becomes 0 + 3 − k and the order is turned round: 0, 0, 1, 3, 3 gives 3, 3, 2, 0,
  // 0, read backwards as 0, 0, 2, 3, 3.
  EXPECT_EQ(r.knot_vec(), KnotVec::from_vec({0, 0, 2, 3, 3}));
  EXPECT_EQ(r.control_points(),
            (std::vector<Point3>{Point3(4, 0, 1), Point3(1, 2, 0), Point3(0, 0, 0)}));
  const Curve original(knots_0_0_1_3_3());
  for (double s : {0.0, 0.5, 1.0, 2.2, 3.0}) expect_near(curve.evaluate(s), original.evaluate(3 - s));
  reverse(curve);
  EXPECT_EQ(std::get<BsplineCurve<Point3>>(curve.kind), knots_0_0_1_3_3());
}

TEST(CurveReverse, EveryKindRunsBackwardsOverTheSameRange) {
  const ParameterCurve on_plane(geometry::UvCurve(Line<Point2>{Point2(0, 0), Point2(2, 1)}),
                                plane());
  const std::vector<Curve> curves{
      Curve(Line<Point3>{Point3(0, 0, 0), Point3(1, 2, 3)}),
      testing::half_circle(2.0, 1.0, 0.3),
      Curve(on_plane),
      Curve(IntersectionCurve(plane(), plane(),
                              Curve(Line<Point3>{Point3(0, 0, 0), Point3(3, 0, 0)}), on_plane)),
  };
  for (const Curve& c : curves) {
    const Curve copy = c;
    const Curve back = inverted(c);
    const auto [t0, t1] = c.parameter_range();
    EXPECT_EQ(back.parameter_range(), c.parameter_range());
    for (double f : {0.0, 0.3, 1.0}) {
      const double t = t0 + f * (t1 - t0);
      // With t0 + t1 − t the check also holds for ranges that do not start at 0; at f = 0 it
      // compares the new start with the old end.
      expect_near(back.evaluate(t), c.evaluate(t0 + t1 - t));
    }
    expect_near(c.evaluate(t0), copy.evaluate(t0));  // inverted leaves its source alone
  }
}

TEST(CurveReverse, IntersectionCurveReversesNestedLeadersAndBoundaries) {
  const ParameterCurve boundary(geometry::UvCurve(Line<Point2>{Point2(0, 0), Point2(1, 0)}),
                                plane());
  // The leader of the outer curve is itself an intersection curve, so the reversal has to go down
  // two levels to reach the line.
  const Curve inner(IntersectionCurve(plane(), plane(),
                                      Curve(Line<Point3>{Point3(0, 0, 0), Point3(1, 0, 0)})));
  Curve outer(IntersectionCurve(plane(), plane(), inner, boundary));
  reverse(outer);
  const auto& o = std::get<IntersectionCurve>(outer.kind);
  const auto& i = std::get<IntersectionCurve>(o.leader->kind);
  EXPECT_EQ(std::get<Line<Point3>>(i.leader->kind), (Line<Point3>{Point3(1, 0, 0), Point3(0, 0, 0)}));
  ASSERT_TRUE(o.boundary0);
  EXPECT_EQ(o.boundary0->curve, geometry::UvCurve(Line<Point2>{Point2(1, 0), Point2(0, 0)}));
  // An absent boundary stays absent.
  EXPECT_FALSE(o.boundary1);
}

TEST(UvCurveInvert, ReversesEachPlaneKind) {
  geometry::UvCurve polyline(geometry::Polyline<Point2>{{Point2(0, 0), Point2(1, 0), Point2(1, 1)}});
  invert(polyline);
  EXPECT_EQ(std::get<geometry::Polyline<Point2>>(polyline.kind).points,
            (std::vector<Point2>{Point2(1, 1), Point2(1, 0), Point2(0, 0)}));
  geometry::UvCurve conic(geometry::UvConic{
      geometry::TrimmedCurve<geometry::UnitConic>{geometry::UnitConic::Ellipse, {0.0, 1.0}}});
  // Taken before the call because invert works in place. The range is [0, 1], so the old start
  // must be found at parameter 1 afterwards.
  const Point2 start = conic.evaluate(0.0);
  invert(conic);
  EXPECT_FALSE(std::get<geometry::UvConic>(conic.kind).orientation);
  EXPECT_EQ(conic.evaluate(1.0), start);
}

// ---------------------------------------------------------------- splitting

TEST(CurveSplitOff, LineSplitsAtItsParameterWithoutClamping) {
  const Point3 a(0, 0, 0), b(4, 8, -4);
  struct Case {
    double t;
    Point3 at;
  };
  // At 0.25 the cut is 0.25 · (4, 8, −4) = (1, 2, −1). At 0 the first part shrinks to the point a.
  // At 1.5 the cut lies beyond b, so the first part overshoots and the second runs back from (6,
  // 12, −6) to b.
  for (const Case& c : {Case{0.25, Point3(1, 2, -1)}, Case{0.0, a}, Case{1.5, Point3(6, 12, -6)}}) {
    Curve first(Line<Point3>{a, b});
    const Curve second = split_off(first, c.t);
    EXPECT_EQ(std::get<Line<Point3>>(first.kind), (Line<Point3>{a, c.at}));
    EXPECT_EQ(std::get<Line<Point3>>(second.kind), (Line<Point3>{c.at, b}));
  }
}

// The two parts, run over their own ranges, trace the original curve.
void expect_same_shape(const Curve& original, const Curve& first, const Curve& second, double t) {
  // Suits curves whose parts keep the original parameters, [t0, t] and [t, t1]. The parts of a
  // line each run over [0, 1] anew and would not fit this comparison.
  const auto [t0, t1] = original.parameter_range();
  for (int k = 0; k <= 10; ++k) {
    const double s = t0 + (t1 - t0) * k / 10.0;
    // A sample exactly at t is taken from the first part; the checks after the loop cover the
    // second part's start.
    expect_near((s <= t ? first : second).evaluate(s), original.evaluate(s), 1e-9);
  }
  expect_near(first.end_point(), original.evaluate(t), 1e-9);
  expect_near(second.start_point(), original.evaluate(t), 1e-9);
  expect_near(second.end_point(), original.end_point(), 1e-9);
}

TEST(CurveSplitOff, BsplineAndNurbsPartsKeepTheShape) {
  for (const Curve& original : {Curve(knots_0_0_1_3_3()), testing::half_circle(1.5, 2.0, 0.2)}) {
    const auto [t0, t1] = original.parameter_range();
    // For the range [0, 3] this is 1.11, between the knots 1 and 3, so the cut needs a knot that
    // is not there yet.
    const double t = t0 + 0.37 * (t1 - t0);
    Curve first = original;
    const Curve second = split_off(first, t);
    expect_same_shape(original, first, second, t);
  }
}

TEST(CurveSplitOff, IntersectionCurveSplitsLeaderAndPresentBoundariesAlike) {
  const ParameterCurve boundary0(geometry::UvCurve(Line<Point2>{Point2(0, 0), Point2(2, 2)}),
                                 plane());
  // A leader on the plane: the curve is the leader itself, so the parts'
  // ends (snapped to the split leader's ends) lie on the original curve.
  const BsplineCurve<Point3> leader(KnotVec::from_vec({0, 0, 1, 3, 3}),
                                    {Point3(0, 0, 0), Point3(1, 2, 0), Point3(4, 0, 0)});
  const Curve original(IntersectionCurve(plane(), plane(), Curve(leader), boundary0,
                                         std::nullopt));
  Curve first = original;
  // 1.5 lies inside the leader's range [0, 3] but past the end of the boundary line, which
  // receives the same value unscaled: (0, 0) + 1.5 · (2, 2) = (3, 3). The boundary's first part
  // therefore ends at (3, 3) and its second runs back to (2, 2).
  const Curve second = split_off(first, 1.5);
  expect_same_shape(original, first, second, 1.5);
  const auto& f = std::get<IntersectionCurve>(first.kind);
  const auto& s = std::get<IntersectionCurve>(second.kind);
  EXPECT_FALSE(s.boundary1);
  ASSERT_TRUE(s.boundary0);
  EXPECT_EQ(f.boundary0->curve, geometry::UvCurve(Line<Point2>{Point2(0, 0), Point2(3, 3)}));
  EXPECT_EQ(s.boundary0->curve, geometry::UvCurve(Line<Point2>{Point2(3, 3), Point2(2, 2)}));
  EXPECT_EQ(std::get<Plane>(s.surface0->kind), kPlane);
}

TEST(ParameterCurveSplitOff, SecondPartOwnsACopyOfTheSurface) {
  ParameterCurve first(geometry::UvCurve(Line<Point2>{Point2(0, 0), Point2(1, 2)}), plane());
  const ParameterCurve second = split_off(first, 0.5);
  EXPECT_EQ(first.curve, geometry::UvCurve(Line<Point2>{Point2(0, 0), Point2(0.5, 1)}));
  EXPECT_EQ(second.curve, geometry::UvCurve(Line<Point2>{Point2(0.5, 1), Point2(1, 2)}));
  // Compares the addresses of the two surfaces: equal content at one shared address would let a
  // later change to one part reach the other.
  EXPECT_NE(&*second.surface, &*first.surface);
  EXPECT_EQ(std::get<Plane>(second.surface->kind), kPlane);
  // Both parts run over [0, 1], so the cut is the end of the first and the start of the second,
  // here (0.5, 1) on the plane.
  expect_near(second.evaluate(0.0), first.evaluate(1.0));
}

}  // namespace
}  // namespace vantorel::kernel::topology
