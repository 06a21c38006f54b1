/*
 * Checks surfaces built from shared fixtures against independent references: difference quotients,
 * closed formulas, or a second surface that has to coincide with the first. One helper builds a
 * named list of surfaces that both the derivative test and the field equality test walk, so a kind
 * added there is covered by both. The other tests mostly take single fixtures and write out the
 * expected numbers, which must therefore follow the fixtures' dimensions. Exact equality is asked
 * for where two routes must give the same doubles, and a small tolerance where rounding may
 * differ.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kernel/geometry/step_geometry.hpp"
#include "kernel/geometry/testing/step_geometry_test_support.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry::step_geometry {
namespace {

using namespace step_geometry::testing;
using geometry::testing::stop_text;

// The name goes into SCOPED_TRACE, so a failure inside a loop tells which surface broke.
struct NamedSurface {
  std::string name;
  Surface surface;
};

// Kinds with an orientation flag are listed twice, set and cleared, so that the
// exchanged-parameter path gets the same checks as the natural one.
std::vector<NamedSurface> every_kind() {
  std::vector<NamedSurface> s;
  s.push_back({"plane", plane()});
  for (bool o : {true, false}) {
    const std::string tag = o ? "" : " reversed";
    s.push_back({"sphere" + tag, sphere(o)});
    s.push_back({"cylinder" + tag, cylinder(o)});
    s.push_back({"torus" + tag, torus(o)});
    s.push_back({"cone" + tag, cone(o)});
    s.push_back({"revolution" + tag, revolution(o)});
    s.push_back({"revolved conic" + tag,
                 revolution(o, conic(ConicKind::Ellipse, 0.0, 2.0, false,
                                     Matrix4::from_translation({3.0, 0.0, 0.0})))});
  }
  s.push_back({"extrusion", extrusion()});
  s.push_back({"extruded rational", extrusion(rational())});
  s.push_back({"bspline", bspline_surface()});
  s.push_back({"nurbs", nurbs_surface()});
  return s;
}

// Every partial derivative up to total order 4 is the u (or v) difference
// quotient of the one below it; the dedicated first and second derivatives
// and the array agree with derivative_mn.
TEST(StepSurface, PartialDerivativesMatchDifferenceQuotients) {
  // Both values lie inside [0, 1] as well as inside the angle and latitude ranges, so the one pair
  // suits a surface in either orientation.
  const double u = 0.37, v = 0.61;
  for (const auto& [name, s] : every_kind()) {
    SCOPED_TRACE(name);
    for (std::size_t i = 0; i <= 4; ++i) {
      for (std::size_t j = 0; i + j <= 4; ++j) {
        // Order (0, 0) has no lower order to difference; it is compared with evaluate after the
        // loops, which anchors the whole chain to the point itself.
        if (i + j == 0) continue;
        SCOPED_TRACE("order (" + std::to_string(i) + ", " + std::to_string(j) + ")");
        const Vector3 d = s.derivative_mn(i, j, u, v);
        // Order (2, 1) is checked against the u quotient of (1, 1), and (0, 3) against the v
        // quotient of (0, 2). The v branch runs only when i is 0, where i - 1 would wrap around in
        // the unsigned type.
        const Vector3 fd =
            i > 0 ? central_difference([&](double x) { return s.derivative_mn(i - 1, j, x, v); }, u)
                  : central_difference([&](double y) { return s.derivative_mn(i, j - 1, u, y); }, v);
        // The tolerance is far looser than those below because a difference quotient carries both
        // truncation and cancellation error.
        EXPECT_TRUE(near(d, fd, 2e-5));
      }
    }
    EXPECT_EQ(s.derivative_mn(0, 0, u, v), s.evaluate(u, v).to_vec());
    EXPECT_TRUE(near(s.u_derivative(u, v), s.derivative_mn(1, 0, u, v), 1e-14));
    EXPECT_TRUE(near(s.v_derivative(u, v), s.derivative_mn(0, 1, u, v), 1e-14));
    EXPECT_TRUE(near(s.uu_derivative(u, v), s.derivative_mn(2, 0, u, v), 1e-12));
    EXPECT_TRUE(near(s.uv_derivative(u, v), s.derivative_mn(1, 1, u, v), 1e-12));
    EXPECT_TRUE(near(s.vv_derivative(u, v), s.derivative_mn(0, 2, u, v), 1e-12));
    // Order 5 goes one past the quotient loop; the triangle i + j <= 5 has 21 entries, and each
    // must equal the single-order call exactly.
    const auto array = s.derivatives(5, u, v);
    EXPECT_EQ(array.max_order(), 5u);
    for (std::size_t i = 0; i <= 5; ++i)
      for (std::size_t j = 0; i + j <= 5; ++j) EXPECT_EQ(array(i, j), s.derivative_mn(i, j, u, v));
  }
}

// With the flag cleared the surface is S'(u, v) = S(v, u), so both the arguments and the orders
// swap: order (2, 1) at (0.8, 1.9) must equal the natural order (1, 2) at (1.9, 0.8).
TEST(StepSurface, ClearedOrientationExchangesParametersAndOrders) {
  // For the natural cylinder and cone 1.9 becomes the line parameter, beyond the reported [0, 1],
  // so evaluation has to accept values outside the range.
  const double u = 0.8, v = 1.9;
  const std::vector<std::pair<Surface, Surface>> pairs = {
      {sphere(true), sphere(false)}, {cylinder(true), cylinder(false)},
      {torus(true), torus(false)},   {cone(true), cone(false)},
      {revolution(true), revolution(false)}};
  for (const auto& [natural, exchanged] : pairs) {
    EXPECT_EQ(exchanged.evaluate(u, v), natural.evaluate(v, u));
    for (std::size_t i = 0; i <= 3; ++i)
      for (std::size_t j = 0; i + j <= 3; ++j)
        EXPECT_EQ(exchanged.derivative_mn(i, j, u, v), natural.derivative_mn(j, i, v, u));
    EXPECT_EQ(exchanged.u_derivative(u, v), natural.v_derivative(v, u));
    EXPECT_EQ(exchanged.uv_derivative(u, v), natural.uv_derivative(v, u));
  }
}

TEST(StepSurface, SphereIsTheAnalyticSphere) {
  const Sphere record{{0.5, -1.0, 2.0}, 2.0};
  // The identity placement lets the record's center and radius 2 enter the formulas below
  // directly.
  const Surface unit(ElementarySurface(SphereSurface{record, Matrix4::identity(), true}));
  for (double u : {0.0, 1.0, 2.5, 4.0, 6.0}) {
    EXPECT_TRUE(near(unit.evaluate(u, 0.0), record.center + Vector3(std::cos(u), std::sin(u), 0.0) * 2.0, 1e-15));
    // At the pole the result no longer depends on u. The latitude range excludes π/2, yet
    // evaluating there must still give the pole; cos(π/2) is not exactly zero in doubles, hence a
    // tolerance.
    EXPECT_TRUE(near(unit.evaluate(u, kPi / 2.0), record.center + Vector3(0.0, 0.0, 2.0), 1e-15));
    EXPECT_TRUE(near(unit.u_derivative(u, 0.0), Vector3(-std::sin(u), std::cos(u), 0.0) * 2.0, 1e-15));
    for (double v : {-1.2, -0.3, 0.4, 1.1}) {
      // Latitude v: height above the equator is radius·sin v.
      const Point3 p = unit.evaluate(u, v);
      EXPECT_NEAR(core::distance(p, record.center), 2.0, 1e-14);
      EXPECT_NEAR(p.z - record.center.z, 2.0 * std::sin(v), 1e-14);
    }
  }
  // Under the placement (scale 1.5) the sphere keeps its shape.
  const Surface placed = sphere(true);
  // The center is carried through the placement and the radius becomes 2 · 1.5 = 3, the distance
  // expected below.
  const Point3 center = core::transform_point(placement(), record.center);
  for (double u : {0.3, 2.0, 5.0})
    for (double v : {-1.0, 0.2, 1.4}) EXPECT_NEAR(core::distance(placed.evaluate(u, v), center), 3.0, 1e-13);
}

TEST(StepSurface, TorusCylinderAndConeHaveTheirShapes) {
  const Surface t = torus(true, Matrix4::identity());
  const Surface c = cylinder(true, Matrix4::identity());
  const Surface k = cone(true, Matrix4::identity());
  // Used directly, a is a line parameter in [0, 1] for the cylinder and cone; the torus takes a ·
  // 6, which gives the angles 0, 1.5, 4.2 and 6.
  for (double a : {0.0, 0.25, 0.7, 1.0}) {
    for (double b : {0.0, 1.3, 3.0, 5.5}) {
      // Torus: a is the angle about the axis, b the tube angle.
      const Point3 p = t.evaluate(a * 6.0, b);
      // The torus axis passes through x = 1, y = 1, so that offset is removed before measuring the
      // distance from the axis; the tube's center circle has radius 3 and the tube radius 1.
      const Vector3 radial(p.x - 1.0, p.y - 1.0, 0.0);
      EXPECT_NEAR(std::hypot(core::magnitude(radial) - 3.0, p.z), 1.0, 1e-14);
      // atan2 answers within [-π, π], so b is reduced the same way: 5.5 becomes 5.5 - 2π ≈ -0.783,
      // while 3.0 stays as it is.
      EXPECT_NEAR(std::atan2(p.z, core::magnitude(radial) - 3.0), std::remainder(b, 2.0 * kPi), 1e-13);
      // Cylinder: the upright line at distance 2 turned by b, height 5a.
      const Point3 q = c.evaluate(a, b);
      EXPECT_TRUE(near(q, Point3(2.0 * std::cos(b), 2.0 * std::sin(b), 5.0 * a), 1e-14));
      // Cone: the slanted line from radius 1 to radius 2.
      const Point3 r = k.evaluate(a, b);
      EXPECT_NEAR(std::hypot(r.x, r.y), 1.0 + a, 1e-14);
      EXPECT_NEAR(r.z, 3.0 * a, 1e-14);
    }
  }
  // The angle derivatives cycle with period 4; orders ≥ 2 along the line vanish.
  for (std::size_t q = 1; q <= 4; ++q) {
    EXPECT_EQ(c.derivative_mn(0, q + 4, 0.3, 0.9), c.derivative_mn(0, q, 0.3, 0.9));
    EXPECT_EQ(c.derivative_mn(2, q, 0.3, 0.9), Vector3::zero());
  }
  EXPECT_EQ(c.derivative_mn(2, 0, 0.3, 0.9), Vector3::zero());
}

// A cylinder and the revolution of the same line are the same surface.
TEST(StepSurface, RevolvedLineMatchesRevolutionOfTheLine) {
  const RevolvedLine rl = slanted_line();
  const Surface as_cone(ElementarySurface(ConeSurface{{rl, placement(), false}}));
  // The same end points, origin, axis and placement go through the general revolved-curve route.
  // Both flags are cleared, so u is the angle and v the position on the line.
  const Surface as_revolution(SweptSurface(
      RevolutionSurface{RevolvedCurve{line(rl.line.p0, rl.line.p1), rl.origin, rl.axis}, placement(), false}));
  for (double u : {0.0, 1.5, 4.0})
    for (double v : {0.0, 0.5, 1.0})
      for (std::size_t i = 0; i <= 2; ++i)
        for (std::size_t j = 0; j <= 2; ++j)
          EXPECT_TRUE(near(as_cone.derivative_mn(i, j, u, v), as_revolution.derivative_mn(i, j, u, v), 1e-14));
}

TEST(StepSurface, ExtrusionSweepsItsCurveAlongTheDirection) {
  const Curve c = cubic();
  const Surface s = extrusion();
  // Has to equal the direction built into the extrusion fixture; the surface is C(u) + v · d.
  const Vector3 d(0.5, -1.0, 2.0);
  for (double u : {0.0, 0.3, 0.9}) {
    EXPECT_TRUE(near(s.evaluate(u, 0.7), c.evaluate(u) + d * 0.7, 1e-15));
    EXPECT_EQ(s.v_derivative(u, 0.7), d);
    EXPECT_EQ(s.derivative_mn(0, 1, u, 0.7), d);
    // Differentiating in u drops the v · d term, so the curve's own derivatives must come back
    // unchanged whatever v is.
    for (std::size_t p = 1; p <= 4; ++p) EXPECT_EQ(s.derivative_mn(p, 0, u, 0.7), c.derivative_n(p, u));
    for (std::size_t q = 2; q <= 4; ++q) EXPECT_EQ(s.derivative_mn(0, q, u, 0.7), Vector3::zero());
    EXPECT_EQ(s.uv_derivative(u, 0.7), Vector3::zero());
    EXPECT_EQ(s.derivative_mn(2, 1, u, 0.7), Vector3::zero());
  }
}

TEST(StepSurface, TranslationMovesPointsButNotDerivatives) {
  // The translation is the left factor and so acts after the placement. In the other order the
  // placement's scale of 1.5 would also stretch the offset, and the plain (5, -3, 1) expected
  // below would no longer hold.
  const Matrix4 shifted = Matrix4::mul(Matrix4::from_translation({5.0, -3.0, 1.0}), placement());
  const Surface a = torus(false), b = torus(false, shifted);
  EXPECT_TRUE(near(b.evaluate(0.4, 1.1), a.evaluate(0.4, 1.1) + Vector3(5.0, -3.0, 1.0), 1e-14));
  for (std::size_t i = 0; i <= 2; ++i)
    for (std::size_t j = 0; i + j <= 3; ++j)
      if (i + j > 0) {
        EXPECT_TRUE(near(b.derivative_mn(i, j, 0.4, 1.1), a.derivative_mn(i, j, 0.4, 1.1), 1e-14));
      }
}

TEST(StepSurface, PlaneAndOrderZeroArray) {
  // Repeats the fixture's three points: o is the value at (0, 0), p at (1, 0) and q at (0, 1),
  // which makes the surface linear in both parameters.
  const Plane rec{{1.0, 0.0, 0.0}, {3.0, 1.0, 0.0}, {1.0, 0.5, 2.0}};
  const Surface s = plane();
  EXPECT_EQ(s.evaluate(0.0, 0.0), rec.o);
  EXPECT_EQ(s.evaluate(1.0, 0.0), rec.p);
  EXPECT_EQ(s.evaluate(0.0, 1.0), rec.q);
  EXPECT_EQ(s.uu_derivative(0.2, 0.3), Vector3::zero());
  EXPECT_EQ(s.uv_derivative(0.2, 0.3), Vector3::zero());
  EXPECT_EQ(s.vv_derivative(0.2, 0.3), Vector3::zero());
  const auto only_point = sphere(true).derivatives(0, 0.2, 0.3);
  EXPECT_EQ(only_point.max_order(), 0u);
  EXPECT_EQ(only_point(0, 0), sphere(true).evaluate(0.2, 0.3).to_vec());
  // Index (1, 0) exceeds the maximum order 0, so the access must stop instead of returning a
  // value.
  EXPECT_NE(stop_text([&] { (void)only_point(1, 0); }), "<no stop>");
}

// ------------------------------------------------------------------ ranges

using B = ParameterBound;

TEST(StepSurfaceRange, EachKindReportsItsEndsInParameterOrder) {
  const double turn = 2.0 * kPi;
  const ParameterBounds unit{B::included(0.0), B::included(1.0)};
  // The end of the full turn is excluded because it is the same place as angle 0.
  const ParameterBounds angle{B::included(0.0), B::excluded(turn)};
  const ParameterBounds latitude{B::included(-kPi / 2.0), B::excluded(kPi / 2.0)};
  // Five points make four segments, each one unit of parameter long, hence the range [0, 4]
  // expected for its extrusion.
  const Curve polyline(Polyline<Point3>{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}}});
  struct Case {
    std::string name;
    Surface surface;
    SurfaceParameterBounds expected;
  };
  const std::vector<Case> cases = {
      {"plane", plane(), {unit, unit}},
      {"sphere", sphere(true), {angle, latitude}},
      {"sphere reversed", sphere(false), {latitude, angle}},
      {"cylinder", cylinder(true), {unit, angle}},
      {"cone reversed", cone(false), {angle, unit}},
      {"torus reversed", torus(false), {angle, angle}},
      {"extruded polyline", extrusion(polyline), {{B::included(0.0), B::included(4.0)}, unit}},
      {"revolution reversed", revolution(false), {angle, unit}},
      {"bspline", bspline_surface(), {unit, unit}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.surface.parameter_range(), c.expected);
  }
  // An unclamped knot vector: from knot[p] to knot[n] in each direction.
  const Surface unclamped(BsplineSurface<Point3>(KnotVec::from_vec({0, 1, 2, 3, 4, 5}),
                                                 KnotVec::from_vec({0, 0, 0, 2, 2, 2}), grid3()));
  EXPECT_EQ(unclamped.parameter_range(),
            (SurfaceParameterBounds{{B::included(2.0), B::included(3.0)}, {B::included(0.0), B::included(2.0)}}));
}

// --------------------------------------------------------------- equality

TEST(StepSurfaceEquality, ExactFieldByField) {
  for (const auto& [name, s] : every_kind()) {
    SCOPED_TRACE(name);
    const Surface copy = s;
    EXPECT_EQ(copy, s);
  }
  auto grid = grid3();
  const Surface original(BsplineSurface<Point3>(KnotVec::bezier_knots(2), KnotVec::bezier_knots(2), grid));
  // Moves one coordinate to the next representable double, the smallest possible change, so a
  // comparison with any tolerance would fail here.
  grid[1][2].y = std::nextafter(grid[1][2].y, 10.0);
  const Surface nudged(BsplineSurface<Point3>(KnotVec::bezier_knots(2), KnotVec::bezier_knots(2), grid));
  EXPECT_NE(original, nudged);

  const RevolvedLine rl = slanted_line();
  // Both hold identical data, so only the kind of surface can tell them apart.
  EXPECT_NE(Surface(ElementarySurface(CylinderSurface{{rl, placement(), true}})),
            Surface(ElementarySurface(ConeSurface{{rl, placement(), true}})));
  EXPECT_NE(sphere(true), sphere(false));

  // Equality follows floating-point rules and not bit patterns: a NaN makes even a plain copy
  // unequal, while -0.0 and 0.0 compare equal although their bits differ.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Surface with_nan(ElementarySurface(Plane{{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  const Surface same_bits = with_nan;
  EXPECT_NE(with_nan, same_bits);
  EXPECT_EQ(Surface(ElementarySurface(Plane{{-0.0, 0, 0}, {1, 0, 0}, {0, 1, 0}})),
            Surface(ElementarySurface(Plane{{0.0, 0, 0}, {1, 0, 0}, {0, 1, 0}})));
}

}  // namespace
}  // namespace vantorel::kernel::geometry::step_geometry
