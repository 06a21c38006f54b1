/*
 * Checks the wire conversion and the two edge builders on small shapes whose results can be worked
 * out by hand. Two tables drive the conversion: loops that must be refused with an exact message,
 * and loops that must give a closed wire with a known number of edges. The remaining tests sample
 * curves to check placement on another plane, the turning direction of an arc and the knots left
 * in a cubic chain. On the default ProfilePlane, plane coordinates are expected back as x and y
 * with z = 0.
 */
#include "kernel/adapter/modeling/profile_edges.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "kernel/geometry/bspline_curve.hpp"

namespace vantorel::kernel::adapter::profile {
namespace {

using api::skin::ArcTo;
using api::skin::CircleLoop;
using api::skin::CubicTo;
using api::skin::LineTo;
using api::skin::LoopSegment2;
using api::skin::PathLoop;
using api::skin::ProfileLoop;
using api::skin::ProfilePlane;
using core::Point2;
using core::Point3;
using core::Vector3;
using core::Vector4;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Takes the start first so that a case reads in drawing order; PathLoop itself lists the segments
// first.
ProfileLoop path(Point2 start, std::vector<LoopSegment2> segments) {
  return PathLoop{std::move(segments), start};
}

double distance(const Point3& a, const Point3& b) { return core::magnitude(a - b); }

TEST(ProfilePathToWire, RefusesPathsThatCannotBeALoop) {
  struct Case {
    const char* name;
    ProfileLoop loop;
    std::string message;
  };
  // The length cases sit on both sides of the two limits. A gap of 1e-10 is below the absolute
  // 1e-9 and has zero length. At coordinates of 1e6 the scaled limit is 1e-3, so the side of
  // 0x1p-11 = 0.00048828125, a power of two that adds to 1e6 without rounding, is too short but
  // still named with its length. Beside 1e13 the limit grows to 1e4, which swallows a 10 mm side.
  const std::vector<Case> cases = {
      {"no segments", path({0, 0}, {}), "profile path has no segments"},
      {"one line closes to two lines", path({0, 0}, {LineTo{{1, 0}}}),
       "profile path must enclose an area"},
      {"one arc back to its start", path({0, 0}, {ArcTo{{1, 1}, {0, 0}}}),
       "profile path must enclose an area"},
      {"one cubic back to its start", path({0, 0}, {CubicTo{{1, 1}, {2, 1}, {0, 0}}}),
       "profile path must enclose an area"},
      {"two equal points name the first",
       path({0, 0}, {LineTo{{1, 0}}, LineTo{{1, 0}}, LineTo{{1, 1}}}),
       "profile path has a zero-length segment at point [1.0, 0.0]"},
      {"a gap of 1e-10 below 1 is no length",
       path({0, 0}, {LineTo{{0.5, 0}}, LineTo{{0.5, 1e-10}}, LineTo{{0, 1}}}),
       "profile path has a zero-length segment at point [0.5, 0.0]"},
      {"near 1e6 the tolerance is 1e-3",
       path({1e6, 0}, {LineTo{{1e6 + 0x1p-11, 0}}, LineTo{{1e6, 1}}}),
       "profile path has a segment of 0.00048828125 mm at point [1000000.0, 0.0], too short beside the profile's "
       "1000000.0004882813 mm coordinates (lengths up to 1e-9 of them count as zero)"},
      {"a 10 mm side beside a 1e13 mm one is no zero-length segment",
       path({0, 0}, {LineTo{{1e13, 0}}, LineTo{{1e13, 10}}, LineTo{{0, 10}}}),
       "profile path has a segment of 10 mm at point [10000000000000.0, 0.0], too short beside the profile's "
       "10000000000000 mm coordinates (lengths up to 1e-9 of them count as zero)"},
      {"a corner that is not a number", path({0, 0}, {LineTo{{kNaN, 1}}, LineTo{{1, 1}}}),
       "profile path has a non-finite point"},
      {"an infinite corner", path({0, 0}, {LineTo{{kInf, 0}}, LineTo{{1, 1}}}),
       "profile path has a non-finite point"},
      {"a cubic control point that is not finite",
       path({0, 0}, {CubicTo{{kNaN, 0}, {1, 1}, {2, 0}}}), "profile path has a non-finite point"},
      {"an arc's through point that is not finite",
       path({0, 0}, {ArcTo{{kNaN, 1}, {2, 0}}}), "profile path has a non-finite point"},
      {"an arc through its own start", path({0, 0}, {ArcTo{{0, 0}, {2, 0}}, LineTo{{2, 2}}}),
       "arc through [0.0, 0.0] is degenerate (the three points are collinear)"},
      {"an arc through a point on its chord", path({0, 0}, {ArcTo{{1e-5, 0}, {2, 0}}}),
       "arc through [1e-5, 0.0] is degenerate (the three points are collinear)"},
      {"circle of radius 1e-6", CircleLoop{{0, 0}, 1e-6}, "invalid circle radius 0.000001"},
      {"circle of negative radius", CircleLoop{{0, 0}, -1}, "invalid circle radius -1"},
      {"circle of radius NaN", CircleLoop{{0, 0}, kNaN}, "invalid circle radius NaN"},
      {"circle with an infinite centre", CircleLoop{{kInf, 0}, 2}, "invalid circle radius 2"},
  };
  for (const Case& c : cases) {
    const KernelResult<topology::Wire> wire = profile_path_to_wire(ProfilePlane{}, c.loop);
    ASSERT_FALSE(wire.has_value()) << c.name;
    // The message is compared in full, so number forms matter: a point prints 1.0 where a length
    // prints 10.
    EXPECT_EQ(wire.error(), KernelError::invalid(c.message)) << c.name;
  }
}

// Quarter circles of radius 1 about the origin as cubic pieces, starting at
// (1, 0) and running counter-clockwise; `bent` replaces the c2 of piece k by
// a point that breaks the joint after it.
std::vector<LoopSegment2> bezier_circle(std::vector<bool> bent = {false, false, false, false}) {
  // At each joint the legs on both sides have length k and point the same way, for example (-k, 0)
  // twice at (0, 1), so with nothing bent all four joints are smooth.
  const double k = 0.5522847498;
  std::vector<LoopSegment2> pieces = {
      CubicTo{{1, k}, {k, 1}, {0, 1}},
      CubicTo{{-k, 1}, {-1, k}, {-1, 0}},
      CubicTo{{-1, -k}, {-k, -1}, {0, -1}},
      CubicTo{{k, -1}, {1, -k}, {1, 0}},
  };
  // Each replacement turns the arriving leg by 45 degrees. For piece 0 it runs from (0.5, 0.5) to
  // (0, 1) while the next leg runs along -x, so the sine is about 0.71 and the joint becomes a
  // corner, although the dot product stays positive.
  const Point2 kinked[4] = {{0.5, 0.5}, {-0.5, 0.5}, {-0.5, -0.5}, {0.5, -0.5}};
  // Reads four flags, so a caller's vector must hold at least that many.
  for (int i = 0; i < 4; ++i)
    if (bent[i]) std::get<CubicTo>(pieces[i]).c2 = kinked[i];
  return pieces;
}

TEST(ProfilePathToWire, BuildsClosedWiresOfOneEdgePerRun) {
  struct Case {
    const char* name;
    ProfileLoop loop;
    std::size_t edges;
    Point2 first;  // the first edge's start in plane coordinates
  };
  // Far below the closing tolerance of 1e-9 at this scale, so no fifth edge may appear.
  const double miss = 1e-12;
  // The bent flags decide where the first edge starts. Bending piece 0 makes the only corner at
  // (0, 1), so the loop is halved from there and not from the path's start. Bending pieces 0 and 3
  // puts corners at (0, 1) and (1, 0), which gives runs of one and three pieces. In the last case
  // the line continues the cubic's direction exactly, yet just cubic pairs merge, so cubic, two
  // lines and closing line stay four edges.
  const std::vector<Case> cases = {
      {"three lines get a closing line", path({0, 0}, {LineTo{{1, 0}}, LineTo{{1, 1}}, LineTo{{0, 1}}}),
       4, {0, 0}},
      {"a closed square keeps four lines",
       path({0, 0}, {LineTo{{1, 0}}, LineTo{{1, 1}}, LineTo{{0, 1}}, LineTo{{0, 0}}}), 4, {0, 0}},
      {"a miss of 1e-12 counts as closed",
       path({0, 0}, {LineTo{{1, 0}}, LineTo{{1, 1}}, LineTo{{0, 1}}, LineTo{{miss, 0}}}), 4, {0, 0}},
      {"one arc and its chord", path({0, 0}, {ArcTo{{1, 1}, {2, 0}}}), 2, {0, 0}},
      {"circle just above the smallest radius", CircleLoop{{0, 0}, 1.1e-6}, 4, {1.1e-6, 0}},
      {"smooth cubic loop cut in halves", path({1, 0}, bezier_circle()), 2, {1, 0}},
      {"one corner: two halves from the corner",
       path({1, 0}, bezier_circle({true, false, false, false})), 2, {0, 1}},
      {"two corners: one edge per smooth run",
       path({1, 0}, bezier_circle({true, false, false, true})), 2, {1, 0}},
      {"cubics between corners stay apart",
       path({1, 0}, bezier_circle({true, true, true, true})), 4, {1, 0}},
      {"a cubic beside a tangent line is not merged",
       path({0, 0}, {CubicTo{{1, 1}, {2, 0}, {3, 0}}, LineTo{{5, 0}}, LineTo{{5, -2}}}), 4, {0, 0}},
  };
  for (const Case& c : cases) {
    const KernelResult<topology::Wire> result = profile_path_to_wire(ProfilePlane{}, c.loop);
    ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
    const topology::Wire& wire = result.value();
    EXPECT_EQ(wire.size(), c.edges) << c.name;
    EXPECT_TRUE(wire.is_closed()) << c.name;
    EXPECT_TRUE(wire.is_simple()) << c.name;
    // A vertex comes straight from a corner or the circle's start point, so it is held to a
    // tighter bound than the evaluated curve ends below.
    EXPECT_LT(distance(wire.at(0).front().point(), Point3(c.first.x, c.first.y, 0)), 1e-15)
        << c.name;
    // Each edge's curve runs from its front vertex to its back vertex.
    for (const topology::Edge& e : wire) {
      const geometry::Curve curve = e.curve();
      // The ends are read from the curve's own range, so the check fits whichever builder made the
      // edge.
      const auto [t0, t1] = curve.parameter_range();
      EXPECT_LT(distance(curve.evaluate(t0), e.front().point()), 1e-12) << c.name;
      EXPECT_LT(distance(curve.evaluate(t1), e.back().point()), 1e-12) << c.name;
    }
  }
}

TEST(ProfilePathToWire, PlacesLoopsOnTheirPlane) {
  // A plane facing +x through (1, 2, 3): (u, v) lies at (1, 2 + u, 3 + v).
  ProfilePlane plane;
  // The normal is x_axis × y_axis, so counter-clockwise about it turns +y towards +z.
  plane.origin = Point3(1, 2, 3);
  plane.x_axis = Vector3(0, 1, 0);
  plane.y_axis = Vector3(0, 0, 1);
  plane.normal = Vector3(1, 0, 0);
  const KernelResult<topology::Wire> circle = profile_path_to_wire(plane, CircleLoop{{1, 1}, 2});
  ASSERT_TRUE(circle.has_value()) << circle.error();
  // The centre (1, 1) lies at (1, 3, 4) in space. The first vertex is 2 along the plane's x
  // direction, at (1, 5, 4), and each quarter turn about +x gives the next.
  const Point3 expected[4] = {{1, 5, 4}, {1, 3, 6}, {1, 1, 4}, {1, 3, 2}};
  for (int k = 0; k < 4; ++k) {
    const topology::Edge& e = circle.value().at(k);
    EXPECT_LT(distance(e.front().point(), expected[k]), 1e-12) << k;
    const auto [t0, t1] = e.curve().parameter_range();
    // The middle of a straight chord would lie only about 1.41 from the centre, so a distance of 2
    // shows that the edge is a real arc.
    const Point3 mid = e.curve().evaluate((t0 + t1) / 2);
    EXPECT_NEAR(distance(mid, Point3(1, 3, 4)), 2.0, 1e-12) << k;
    EXPECT_NEAR(mid.x, 1.0, 1e-12) << k;
  }
  // An arc's curve passes its through point on the plane.
  const KernelResult<topology::Wire> d_shape =
      profile_path_to_wire(plane, path({0, 0}, {ArcTo{{1, 1}, {2, 0}}}));
  ASSERT_TRUE(d_shape.has_value()) << d_shape.error();
  const geometry::Curve arc = d_shape.value().at(0).curve();
  const auto [t0, t1] = arc.parameter_range();
  // The through point is halfway along this half circle, so it must appear at the middle
  // parameter. In general an arc passes it at some other parameter.
  EXPECT_LT(distance(arc.evaluate((t0 + t1) / 2), Point3(1, 3, 4)), 1e-12);
}

TEST(CircleArcEdge, RunsCounterClockwiseAboutTheTurnThroughTheTransit) {
  const topology::Vertex a(Point3(1, 0, 0)), b(Point3(-1, 0, 0));
  // Both transits leave the end points and the sweep of π unchanged; only the axis flips, from +z
  // to -z. An arc built about a fixed axis would fail for one of them.
  for (const double y : {1.0, -1.0}) {
    const topology::Edge e = circle_arc_edge(a, b, Point3(0, y, 0));
    const geometry::Curve curve = e.curve();
    const auto [t0, t1] = curve.parameter_range();
    for (int i = 0; i <= 8; ++i) {
      const Point3 p = curve.evaluate(t0 + (t1 - t0) * i / 8.0);
      EXPECT_NEAR(core::magnitude(p.to_vec()), 1.0, 1e-12);
      EXPECT_NEAR(p.z, 0.0, 1e-15);
      // The two ends lie on y = 0, so only the inner samples can tell the halves apart.
      if (i > 0 && i < 8) {
        EXPECT_GT(p.y * y, 0.0) << "the half through (0, " << y << ")";
      }
    }
    EXPECT_LT(distance(curve.evaluate((t0 + t1) / 2), Point3(0, y, 0)), 1e-12);
  }
}

TEST(CubicChainCurve, LegsTooLongToMeasureCountAsEqual) {
  // Both legs at the joint overflow to infinity; their ratio is no number
  // and must not reach the knots.
  const double big = 1e308;
  // The joint is (big, 0), with neighbours at (-big, 0) and (-big, 1). Each leg is 2e308 long,
  // beyond the largest double, so both measure as infinity.
  const std::vector<Point2> points = {{0, 0},    {big, 1},  {-big, 0}, {big, 0},
                                      {-big, 1}, {big, -1}, {0, 1}};
  const geometry::Curve curve = cubic_chain_curve(ProfilePlane{}, points);
  const auto& nurbs = std::get<geometry::NurbsCurve<Vector4>>(curve.kind);
  // Index 4 is the first knot after the four zeros. A ratio of 1 gives sums {1, 2}, hence exactly
  // 0.5.
  EXPECT_EQ(nurbs.knot_vec()[4], 0.5);
  EXPECT_EQ(nurbs.knot_vec().back(), 1.0);
}

std::vector<Point2> bezier_points(const geometry::BsplineCurve<Point2>& curve) {
  return curve.control_points();
}

TEST(CubicChainCurve, RemovesExactlyTheKnotsTheShapeDoesNotNeed) {
  // A C2 spline over three equal spans, cut into Bézier pieces, comes back
  // as that spline with its single knots.
  const std::vector<Point2> boor = {{0, 0}, {1, 2}, {3, 3}, {4, 1}, {6, 0}, {7, 2}};
  geometry::BsplineCurve<Point2> spline(
      geometry::KnotVec::from_vec({0, 0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1, 1}), boor);
  geometry::BsplineCurve<Point2> chain = spline;
  // Two more copies of each inner knot make it triple, the form in which the control points are
  // those of the separate Bézier pieces. Six points plus four insertions give the ten that three
  // pieces need.
  chain.add_knot(1.0 / 3).add_knot(1.0 / 3).add_knot(2.0 / 3).add_knot(2.0 / 3);
  const std::vector<Point2> pieces = bezier_points(chain);
  ASSERT_EQ(pieces.size(), 10u);
  // No knots are passed in: the chain has to find the thirds again from the legs. Equal spans make
  // the legs at each joint equally long, so the ratios are 1 and the sums {1, 2, 3}.
  const geometry::Curve c2 = cubic_chain_curve(ProfilePlane{}, pieces);
  const auto& nurbs = std::get<geometry::NurbsCurve<Vector4>>(c2.kind);
  const std::vector<double> single = {0, 0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1, 1};
  ASSERT_EQ(nurbs.knot_vec().len(), single.size());
  for (std::size_t i = 0; i < single.size(); ++i)
    EXPECT_NEAR(nurbs.knot_vec()[i], single[i], 1e-12) << i;
  ASSERT_EQ(nurbs.control_points().size(), boor.size());
  for (std::size_t i = 0; i < boor.size(); ++i) {
    const Vector4 p = nurbs.control_points()[i];
    EXPECT_NEAR(p.x, boor[i].x, 1e-9) << i;
    EXPECT_NEAR(p.y, boor[i].y, 1e-9) << i;
    // Exact equality holds because the weights are all 1: rebuilding a point adds a weight
    // difference of 0, whatever alpha is.
    EXPECT_EQ(p.w, 1.0) << i;
  }

  // Legs collinear at the joint but of lengths 1 and 2: the first derivative
  // is continuous, the curvature jumps, so the joint keeps a double knot at
  // 1/3 (the second piece is twice as long in parameter).
  const std::vector<Point2> tangent = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {5, 1}, {6, 3}, {7, 0}};
  // One of the three knots at 1/3 goes, because rebuilding from (2, 1) and (3, 1) lands on (5, 1).
  // The next attempt at index 4 passes through (1, 1), (4, 1) and (7, 1), but the point there is
  // (6, 3), so the knot stays double.
  const geometry::Curve c1 = cubic_chain_curve(ProfilePlane{}, tangent);
  const auto& kept = std::get<geometry::NurbsCurve<Vector4>>(c1.kind);
  const std::vector<double> doubled = {0, 0, 0, 0, 1.0 / 3, 1.0 / 3, 1, 1, 1, 1};
  ASSERT_EQ(kept.knot_vec().len(), doubled.size());
  for (std::size_t i = 0; i < doubled.size(); ++i)
    EXPECT_NEAR(kept.knot_vec()[i], doubled[i], 1e-12) << i;
  // The shape is the chain's: its joint and ends where the pieces put them.
  EXPECT_LT(distance(c1.evaluate(1.0 / 3), Point3(3, 1, 0)), 1e-12);
  EXPECT_LT(distance(c1.evaluate(0), Point3(0, 0, 0)), 1e-12);
  EXPECT_LT(distance(c1.evaluate(1), Point3(7, 0, 0)), 1e-12);
  // The rebuilt curve has the spline's own parameters, so both can be compared at the same t. The
  // three values fall in the three different spans.
  for (const double t : {0.1, 0.5, 0.9})
    EXPECT_LT(distance(c2.evaluate(t), Point3(spline.evaluate(t).x, spline.evaluate(t).y, 0)),
              1e-9)
        << t;
}

}  // namespace
}  // namespace vantorel::kernel::adapter::profile
