/*
 * Checks the splitting of parameter-plane curves at two levels. One table-driven test runs each
 * kind through the same property, that both parts meet at the original curve's point of t; the
 * remaining tests pin exact results for lines, polylines, conic ranges and splines cut at an end.
 * As split_off changes its argument, the tests work on a copy or on a freshly built curve.
 */
#include "kernel/geometry/uv_split.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using testing::expect_near;

// The matrix columns scale the unit circle to half axes 0.3 and 0.2 and move its centre to (1.2,
// 0.5).
UvConic ellipse(bool orientation, std::pair<double, double> range) {
  return UvConic{{UnitConic::Ellipse, range},
                 Matrix3::from_cols({0.3, 0.0, 0.0}, {0.0, 0.2, 0.0}, {1.2, 0.5, 1.0}),
                 orientation};
}

// An open polyline despite its name: three points, two segments, so its parameter runs from 0 to 2
// with whole numbers at the vertices.
const std::vector<Point2> kTriangle = {Point2(0, 0), Point2(2, 0), Point2(2, 4)};

// Nine knots over five control points make degree 3; the cut at 0.3 falls inside the first span,
// away from the inner knot 0.5.
BsplineCurve<Point2> uv_cubic() {
  return BsplineCurve<Point2>(
      KnotVec::from_vec({0, 0, 0, 0, 0.5, 1, 1, 1, 1}),
      {Point2(0, 0), Point2(1, 2), Point2(2, -1), Point2(3, 1), Point2(4, 0)});
}

// Homogeneous control points with the weight last. Seven knots over four points make degree 2, and
// the range (1, 3) does not start at 0, so a cut that assumed a start at 0 would show.
NurbsCurve<Vector3> uv_rational() {
  return NurbsCurve<Vector3>(
      KnotVec::from_vec({1, 1, 1, 2, 3, 3, 3}),
      {Vector3(0, 0, 1), Vector3(1, 2, 2), Vector3(3, 1, 1.5), Vector3(2, 2, 1)});
}

// Whatever the kind: both parts keep the kind, and the kept part ends where
// the returned part starts, at the whole curve's point of t.
TEST(UvSplitOff, PartsOfTheSameKindMeetAtThePointOfT) {
  struct Case {
    const char* name;
    UvCurve curve;
    double t;
  };
  const Case cases[] = {
      {"line", Line<Point2>{Point2(0, 0), Point2(4, 2)}, 0.25},
      {"polyline inside a segment", Polyline<Point2>{kTriangle}, 1.5},
      {"polyline at a vertex", Polyline<Point2>{kTriangle}, 1.0},
      {"conic", ellipse(true, {0.5, 2.5}), 1.1},
      {"reversed conic", ellipse(false, {0.5, 2.5}), 1.1},
      {"B-spline", uv_cubic(), 0.3},
      {"rational B-spline", uv_rational(), 2.4},
  };
  for (const Case& c : cases) {
    UvCurve kept = c.curve;
    const UvCurve after = split_off(kept, c.t);
    EXPECT_EQ(kept.kind.index(), c.curve.kind.index()) << c.name;
    EXPECT_EQ(after.kind.index(), c.curve.kind.index()) << c.name;
    // Evaluated on the untouched original, so an error common to both parts cannot hide by making
    // them agree with each other.
    const Point2 at = c.curve.evaluate(c.t);
    expect_near(kept.evaluate(kept.parameter_range().second), at, 1e-12, c.name);
    expect_near(after.evaluate(after.parameter_range().first), at, 1e-12, c.name);
  }
}

TEST(UvSplitOff, LineSplitsWithoutClamping) {
  UvCurve curve = Line<Point2>{Point2(0, 0), Point2(4, 2)};
  const UvCurve after = split_off(curve, 1.5);
  // (0, 0) + 1.5 · (4, 2) = (6, 3): the kept line grows past its old end and the returned one runs
  // back from there to (4, 2).
  EXPECT_EQ(curve, UvCurve(Line<Point2>{Point2(0, 0), Point2(6, 3)}));
  EXPECT_EQ(after, UvCurve(Line<Point2>{Point2(6, 3), Point2(4, 2)}));
}

TEST(UvSplitOff, PolylineCases) {
  struct Case {
    double t;
    std::vector<Point2> kept;
    std::vector<Point2> returned;
  };
  // At 1.5 the second segment is halved, giving (2, 2) in both parts. At 1.0000005 the remainder
  // 5e-7 is within tolerance, so the cut snaps to vertex 1 and adds no point. At 2.0 the last
  // vertex is returned as a one-point polyline.
  const Case cases[] = {
      {1.0, {kTriangle[0], kTriangle[1]}, {kTriangle[1], kTriangle[2]}},
      {1.5, {kTriangle[0], kTriangle[1], Point2(2, 2)}, {Point2(2, 2), kTriangle[2]}},
      {1.0000005, {kTriangle[0], kTriangle[1]}, {kTriangle[1], kTriangle[2]}},
      {2.0, kTriangle, {kTriangle[2]}},
      {2.5, kTriangle, {}},
      {-0.5, {}, kTriangle},
      {NAN, kTriangle, {}},
  };
  for (const Case& c : cases) {
    UvCurve curve = Polyline<Point2>{kTriangle};
    const UvCurve after = split_off(curve, c.t);
    EXPECT_EQ(std::get<Polyline<Point2>>(curve.kind).points, c.kept) << "t=" << c.t;
    EXPECT_EQ(std::get<Polyline<Point2>>(after.kind).points, c.returned) << "t=" << c.t;
  }
  UvCurve empty = Polyline<Point2>{};
  EXPECT_EQ(split_off(empty, 0.0), UvCurve(Polyline<Point2>{}));
}

// The parameters are exact in binary, so the ranges can be compared with == instead of a
// tolerance.
TEST(UvSplitOff, ConicRanges) {
  UvCurve forward = ellipse(true, {0, 1});
  const UvCurve forward_after = split_off(forward, 0.25);
  EXPECT_EQ(std::get<UvConic>(forward.kind).entity.range, std::make_pair(0.0, 0.25));
  EXPECT_EQ(std::get<UvConic>(forward_after.kind).entity.range, std::make_pair(0.25, 1.0));

  UvCurve reversed = ellipse(false, {0, 1});
  const UvCurve reversed_after = split_off(reversed, 0.25);
  EXPECT_EQ(std::get<UvConic>(reversed.kind).entity.range, std::make_pair(0.75, 1.0));
  EXPECT_EQ(std::get<UvConic>(reversed_after.kind).entity.range, std::make_pair(0.0, 0.75));
  EXPECT_FALSE(std::get<UvConic>(reversed_after.kind).orientation);
  EXPECT_EQ(std::get<UvConic>(reversed_after.kind).transform,
            std::get<UvConic>(reversed.kind).transform);
}

// A cut at the start returns the whole curve and keeps a single control point on two equal knots,
// which is degree 0; a cut at the end does the reverse.
TEST(UvSplitOff, BsplineAtItsEnds) {
  UvCurve curve = uv_cubic();
  EXPECT_EQ(split_off(curve, 0.0), UvCurve(uv_cubic()));
  EXPECT_EQ(curve, UvCurve(BsplineCurve<Point2>::new_unchecked(KnotVec::from_vec({0, 0}),
                                                               {Point2(0, 0)})));

  // The rational single-point part carries the homogeneous point, weight too.
  UvCurve rational = uv_rational();
  const UvCurve last = split_off(rational, 3.0);
  EXPECT_EQ(rational, UvCurve(uv_rational()));
  EXPECT_EQ(last, UvCurve(NurbsCurve<Vector3>::new_unchecked(KnotVec::from_vec({3, 3}),
                                                             {Vector3(2, 2, 1)})));
}

}  // namespace
}  // namespace vantorel::kernel::geometry
