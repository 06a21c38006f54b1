/*
 * Checks the model surfaces by comparing independent routes to the same value: analytic
 * derivatives with central differences, derivative tables with single derivatives, reversed
 * placements with forward ones, and unit-weight NURBS with the plain B-spline. Small builders
 * supply one control grid, its polynomial and rational surfaces and a two-point T-mesh, while the
 * placed sphere, torus and revolution come from shared fixtures. Exact equality is used where both
 * sides run the same arithmetic, and tolerances where rounding or differencing comes in. The last
 * tests cover parameter ranges, rotation matrices and the independence of copies.
 */
#include "kernel/geometry/model_surface.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kernel/geometry/testing/surface_search_test_fixtures.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Matrix3;
using core::Matrix4;
using testing::expect_near;
using testing::similar_placement;
using testing::stop_text;
using testing::test_profile;
using testing::test_revolution;
using testing::test_sphere;
using testing::test_torus;

// The axis that test_revolution turns its profile about.
Vector3 tilted_axis() { return {0.0, 0.6, 0.8}; }

// Three rows along u by four points along v. The uneven z values bend the surface in both
// directions, so the second derivatives have something to show.
std::vector<std::vector<Point3>> grid() {
  return {{{0, 0, 0}, {1, 0, 1}, {2, 0, 0}, {3, 0, 1}},
          {{0, 1, 1}, {1, 1, 2}, {2, 1, 1}, {3, 1, 0}},
          {{0, 2, 0}, {1, 2, -1}, {2, 2, 0}, {3, 2, 2}}};
}
// Degree is knots − points − 1: 6 − 3 − 1 = 2 in u and 7 − 4 − 1 = 2 in v. The simple interior
// knot at v = 0.4 lets the second v-derivative jump there, so difference tests must sample away
// from it.
const KnotVec kU = KnotVec::from_vec({0, 0, 0, 1, 1, 1});
const KnotVec kV = KnotVec::from_vec({0, 0, 0, 0.4, 1, 1, 1});

BsplineSurface<Point3> bspline() { return BsplineSurface<Point3>(kU, kV, grid()); }

// With unit_weights the homogeneous surface has w = 1 everywhere and must reproduce bspline();
// otherwise the weights vary and every term of the quotient rule matters.
NurbsSurface nurbs(bool unit_weights) {
  std::vector<std::vector<Vector4>> rows;
  // Declared outside the row loop so that the cycle carries on from row to row.
  double w = 1.0;
  for (const auto& row : grid()) {
    rows.emplace_back();
    for (const Point3& p : row) {
      rows.back().push_back(core::to_homogeneous(p, unit_weights ? 1.0 : w));
      // Cycles 1.0, 1.7, 0.6. With four points to a row, the rows start at 1.0, 1.7 and 0.6, so
      // they are not multiples of each other and the weight depends on u and v together. Comparing
      // doubles with == is sound here because w only ever holds these same literals.
      w = w == 1.0 ? 1.7 : w == 1.7 ? 0.6 : 1.0;
    }
  }
  return NurbsSurface(kU, kV, rows);
}

// Two points joined along Right with knot interval 1.0. The facing slots, Right of a and Left of
// b, are emptied before connect links them. The check is an EXPECT because a gtest ASSERT cannot
// be used in a function that returns a value.
Tmesh two_point_mesh() {
  auto a = std::make_shared<TmeshControlPoint>(Point3(1, 2, 3));
  auto b = std::make_shared<TmeshControlPoint>(Point3(4, 2, 3));
  a->write()->connection(TmeshDirection::Right).reset();
  b->write()->connection(TmeshDirection::Left).reset();
  EXPECT_TRUE(TmeshControlPoint::connect(a, b, TmeshDirection::Right, 1.0).has_value());
  return Tmesh({a, b});
}

TEST(ModelSurface, PlaneIsLinearInBothParameters) {
  // The spans are p − o = (2, 1, 0) and q − o = (0, 0, 2), so (2, −1) gives (1, 0, 0) + (4, 2, 0)
  // − (0, 0, 2) = (5, 2, −2).
  const Surface plane = Plane{{1, 0, 0}, {3, 1, 0}, {1, 0, 2}};
  EXPECT_EQ(plane.evaluate(2, -1), Point3(5, 2, -2));
  EXPECT_EQ(plane.u_derivative(7, 7), Vector3(2, 1, 0));
  EXPECT_EQ(plane.v_derivative(7, 7), Vector3(0, 0, 2));
  for (const Vector3& d : {plane.uu_derivative(1, 2), plane.uv_derivative(1, 2),
                           plane.vv_derivative(1, 2), plane.partial_derivative(2, 1, 1, 2)})
    EXPECT_EQ(d, Vector3());
  const auto table = plane.derivatives(3, 0.5, 0.5);
  for (std::size_t m = 0; m <= 3; ++m)
    for (std::size_t n = 0; m + n <= 3; ++n) {
      // Exactly the point and the two first derivatives are non-zero. The point counts too, since
      // (0.5, 0.5) maps to (2, 0.5, 1); a sample that landed on the origin would break this check.
      const bool first = m + n <= 1;
      EXPECT_EQ(table(m, n) == Vector3(), !first) << m << "," << n;
    }
  EXPECT_EQ(table(0, 0), plane.evaluate(0.5, 0.5).to_vec());
}

TEST(ModelSurface, DerivativesAgreeWithCentralDifferences) {
  struct Case {
    const char* name;
    Surface surface;
    double u, v;
  };
  // Each sample lies well inside one smooth piece: the spline cases use v = 0.6 and v = 0.2, more
  // than h away from the knot at 0.4. Reversed cases swap the meaning of the pair, so the reversed
  // revolution takes 2.2 as its angle and 0.6 as its curve parameter.
  const Case cases[] = {
      {"B-spline", bspline(), 0.3, 0.6},
      {"NURBS", nurbs(false), 0.7, 0.2},
      {"revolution", test_revolution(true), 0.4, 1.1},
      {"revolution, reversed", test_revolution(false), 2.2, 0.6},
      {"sphere", test_sphere(true), 0.8, 2.5},
      {"sphere, reversed", test_sphere(false), 4.0, 1.2},
      {"torus", test_torus(true), 1.0, 5.0},
      {"torus, reversed", test_torus(false), 0.3, 2.0},
  };
  // A central difference has a truncation error of order h² and a rounding error of order ε/h,
  // both around 1e-10 or less for values near one, which leaves room under the tolerances below.
  const double h = 1e-5;
  using Field = std::function<Vector3(double, double)>;
  const auto du = [&](const Field& f, double u, double v) {
    return (f(u + h, v) - f(u - h, v)) / (2 * h);
  };
  const auto dv = [&](const Field& f, double u, double v) {
    return (f(u, v + h) - f(u, v - h)) / (2 * h);
  };
  for (const Case& c : cases) {
    const Surface& s = c.surface;
    const double u = c.u, v = c.v;
    // Each field is an analytic derivative one order below the value under test. Differencing only
    // once keeps rounding from being divided by h repeatedly, as it would be if third derivatives
    // were built from points.
    const Field point = [&](double a, double b) { return s.evaluate(a, b).to_vec(); };
    const Field su = [&](double a, double b) { return s.u_derivative(a, b); };
    const Field sv = [&](double a, double b) { return s.v_derivative(a, b); };
    const Field suu = [&](double a, double b) { return s.uu_derivative(a, b); };
    const Field svv = [&](double a, double b) { return s.vv_derivative(a, b); };
    const std::string at = c.name;
    // Scaled by the size of the first derivatives so that large and small surfaces are judged
    // alike; the factors 10 and 100 below loosen it for higher orders.
    const double tol = 1e-6 * (1.0 + core::magnitude(s.u_derivative(u, v)) +
                               core::magnitude(s.v_derivative(u, v)));
    expect_near(s.u_derivative(u, v), du(point, u, v), tol, at + " u");
    expect_near(s.v_derivative(u, v), dv(point, u, v), tol, at + " v");
    expect_near(s.uu_derivative(u, v), du(su, u, v), 10 * tol, at + " uu");
    // The mixed derivative is reached from both sides, S_u along v and S_v along u, so an error in
    // either first derivative or in uv itself shows up.
    expect_near(s.uv_derivative(u, v), dv(su, u, v), 10 * tol, at + " uv");
    expect_near(s.uv_derivative(u, v), du(sv, u, v), 10 * tol, at + " vu");
    expect_near(s.vv_derivative(u, v), dv(sv, u, v), 10 * tol, at + " vv");
    // These go through the general partial derivative, whereas suu and svv use the low-order
    // dispatch. For the revolution that also sets the curve's n-th derivative against its
    // dedicated second derivative.
    expect_near(s.partial_derivative(3, 0, u, v), du(suu, u, v), 100 * tol, at + " uuu");
    expect_near(s.partial_derivative(2, 1, u, v), dv(suu, u, v), 100 * tol, at + " uuv");
    expect_near(s.partial_derivative(1, 2, u, v), du(svv, u, v), 100 * tol, at + " uvv");
    expect_near(s.partial_derivative(0, 3, u, v), dv(svv, u, v), 100 * tol, at + " vvv");

    // The table holds the same values as the single derivatives.
    const auto table = s.derivatives(3, u, v);
    EXPECT_EQ(table.max_order(), 3u);
    for (std::size_t m = 0; m <= 3; ++m)
      for (std::size_t n = 0; m + n <= 3; ++n) {
        // For NURBS and B-splines the table is computed separately from partial_derivative, so
        // this compares two algorithms. The other kinds in this list fill the table by calling
        // partial_derivative itself.
        const Vector3 single = s.partial_derivative(m, n, u, v);
        expect_near(table(m, n), single, 1e-12 * (1.0 + core::magnitude(single)),
                    at + " table " + std::to_string(m) + std::to_string(n));
      }
    // Ties the table to the low-order route as well, which the loop above does not touch.
    expect_near(table(1, 1), s.uv_derivative(u, v), 1e-12 * (1 + core::magnitude(table(1, 1))),
                at + " table uv");
  }
}

TEST(ModelSurface, ReversedOrientationExchangesParametersAndOrders) {
  struct Case {
    const char* name;
    Surface forward, reversed;
  };
  const Case cases[] = {
      {"sphere", test_sphere(true), test_sphere(false)},
      {"torus", test_torus(true), test_torus(false)},
      {"revolution", test_revolution(true), test_revolution(false)},
  };
  const double u = 0.35, v = 1.25;
  for (const Case& c : cases) {
    // Exact equality is expected: after the exchange both surfaces pass the same numbers to the
    // same entity formula, so even the last bit must agree.
    EXPECT_EQ(c.reversed.evaluate(u, v), c.forward.evaluate(v, u)) << c.name;
    EXPECT_EQ(c.reversed.u_derivative(u, v), c.forward.v_derivative(v, u)) << c.name;
    EXPECT_EQ(c.reversed.v_derivative(u, v), c.forward.u_derivative(v, u)) << c.name;
    EXPECT_EQ(c.reversed.uu_derivative(u, v), c.forward.vv_derivative(v, u)) << c.name;
    EXPECT_EQ(c.reversed.uv_derivative(u, v), c.forward.uv_derivative(v, u)) << c.name;
    EXPECT_EQ(c.reversed.partial_derivative(1, 2, u, v), c.forward.partial_derivative(2, 1, v, u))
        << c.name;
    const auto r = c.reversed.derivatives(4, u, v);
    // The arguments are swapped here and the indices in the comparison below; for example r(1, 2)
    // at (u, v) must equal f(2, 1) at (v, u).
    const auto f = c.forward.derivatives(4, v, u);
    for (std::size_t m = 0; m <= 4; ++m)
      for (std::size_t n = 0; m + n <= 4; ++n) EXPECT_EQ(r(m, n), f(n, m)) << c.name << m << n;
    // The normal flips.
    const Vector3 nf = core::cross(c.forward.u_derivative(v, u), c.forward.v_derivative(v, u));
    // Exchanging the two tangents exchanges the factors of the cross product, and a × b = −(b ×
    // a).
    const Vector3 nr = core::cross(c.reversed.u_derivative(u, v), c.reversed.v_derivative(u, v));
    expect_near(nr, -nf, 1e-12 * core::magnitude(nf), c.name);
  }
}

TEST(ModelSurface, SpherePointsAndHigherOrderTableEntries) {
  const Surface placed = test_sphere(true);
  const Sphere& e = std::get<SphericalSurface>(placed.kind).entity;
  // The north pole (θ = 0) and a point on the equator (θ = π/2, φ = π/2).
  expect_near(placed.evaluate(0.0, 1.0),
              place_point(similar_placement(), e.center + Vector3(0, 0, 2)), 1e-14, "pole");
  // The tolerance absorbs the rounding of π/2, whose computed cosine is about 6e-17 rather than
  // zero.
  expect_near(placed.evaluate(M_PI / 2, M_PI / 2),
              place_point(similar_placement(), e.center + Vector3(0, 2, 0)), 1e-14, "equator");

  // The identity placement lets the entries be compared directly with the sphere's own formula,
  // here with radius 2.
  const Surface plain = test_sphere(true, Matrix4::identity());
  const double theta = 0.7, phi = 0.3;
  const auto table = plain.derivatives(4, theta, phi);
  // The z component r·cos θ does not depend on φ, so any derivative in φ has z exactly zero. Order
  // 4 brings sine and cosine back to themselves, which is why the next two lines expect the
  // undifferentiated formulas.
  EXPECT_EQ(table(0, 4).z, 0.0);
  EXPECT_DOUBLE_EQ(table(4, 0).z, 2.0 * std::cos(theta));
  EXPECT_DOUBLE_EQ(table(0, 4).x, 2.0 * std::sin(theta) * std::cos(phi));
}

TEST(ModelSurface, TranslationMovesPointsButNoDerivative) {
  // The translation is the left factor and acts after the placement, so points move by exactly (5,
  // −3, 2), neither rotated nor scaled by the placement.
  const Matrix4 shifted = Matrix4::mul(Matrix4::from_translation({5, -3, 2}), similar_placement());
  struct Case {
    const char* name;
    Surface a, b;
  };
  const Case cases[] = {
      {"sphere", test_sphere(true), test_sphere(true, shifted)},
      {"torus", test_torus(false), test_torus(false, shifted)},
      {"revolution", test_revolution(true), test_revolution(true, shifted)},
  };
  for (const Case& c : cases) {
    expect_near(c.b.evaluate(0.4, 0.9), c.a.evaluate(0.4, 0.9) + Vector3(5, -3, 2), 1e-13, c.name);
    // Derivatives use only the linear part of the matrix, which the translation leaves alone,
    // hence exact equality here against a tolerance for the points.
    EXPECT_EQ(c.b.u_derivative(0.4, 0.9), c.a.u_derivative(0.4, 0.9)) << c.name;
    EXPECT_EQ(c.b.uv_derivative(0.4, 0.9), c.a.uv_derivative(0.4, 0.9)) << c.name;
    EXPECT_EQ(c.b.partial_derivative(0, 3, 0.4, 0.9), c.a.partial_derivative(0, 3, 0.4, 0.9))
        << c.name;
  }
}

TEST(ModelSurface, RevolutionRotatesTheProfileAboutItsAxis) {
  const Surface s = test_revolution(true);
  const Matrix4 m = similar_placement();
  // Already of unit length (0.36 + 0.64 = 1), as the rotation formula requires; it is not
  // normalised on the way.
  const Vector3 k = tilted_axis();
  const Point3 origin(0.5, 0, 0);
  const Curve c = test_profile();
  const double t = 0.3;
  // θ = 0 gives the profile itself, and ∂/∂θ there is k × (C − o).
  expect_near(s.evaluate(t, 0.0), place_point(m, c.evaluate(t)), 1e-14, "profile");
  expect_near(s.v_derivative(t, 0.0), place_vector(m, core::cross(k, c.evaluate(t) - origin)),
              1e-14, "angle tangent");
  // A half turn mirrors the profile point through the axis.
  const Vector3 d = c.evaluate(t) - origin;
  // Splits d into its part along the axis, which a half turn keeps, and the rest, which it
  // negates. For d = (0, 0, 1), along is (0, 0.48, 0.64) and the result is (0, 0.96, 0.28).
  const Vector3 along = k * core::dot(k, d);
  expect_near(s.evaluate(t, M_PI), place_point(m, origin + along - (d - along)), 1e-13, "half turn");

  const double theta = 0.8;
  const Matrix3 kk = Matrix3::from_cols(k * k.x, k * k.y, k * k.z);
  const Matrix3 kx = Matrix3::from_cols({0, k.z, -k.y}, {-k.z, 0, k.x}, {k.y, -k.x, 0});
  // Built by hand from the general formula with j = 3: cos‴ = sin and sin‴ = −cos, and the
  // constant term is gone, leaving sin θ·(I − k kᵀ) − cos θ·[k]×.
  const Matrix3 third = (Matrix3::identity() + kk * -1.0) * std::sin(theta) + kx * -std::cos(theta);
  expect_near(s.partial_derivative(0, 3, t, theta),
              place_vector(m, third * (c.evaluate(t) - origin)), 1e-13, "third in the angle");
  // The axis origin is constant in t, so it drops out and the curve's third derivative is simply
  // rotated and placed.
  expect_near(s.partial_derivative(3, 0, t, theta),
              place_vector(m, rotation_matrix(k, theta) * c.nth_derivative(3, t)), 1e-12,
              "third in the profile");
}

TEST(ModelSurface, UnitWeightNurbsMatchesTheBspline) {
  const Surface poly = bspline();
  const Surface rational = nurbs(true);
  // The middle pair sits exactly on the interior knot v = 0.4, where vv may differ from one side
  // to the other, so both surfaces must evaluate the same piece there.
  for (const auto& [u, v] : {std::pair{0.1, 0.2}, std::pair{0.5, 0.4}, std::pair{0.9, 0.95}}) {
    expect_near(rational.evaluate(u, v), poly.evaluate(u, v), 1e-14, "point");
    expect_near(rational.u_derivative(u, v), poly.u_derivative(u, v), 1e-13, "u");
    expect_near(rational.v_derivative(u, v), poly.v_derivative(u, v), 1e-13, "v");
    expect_near(rational.uu_derivative(u, v), poly.uu_derivative(u, v), 1e-12, "uu");
    expect_near(rational.uv_derivative(u, v), poly.uv_derivative(u, v), 1e-12, "uv");
    expect_near(rational.vv_derivative(u, v), poly.vv_derivative(u, v), 1e-12, "vv");
    // With w = 1 all weight derivatives vanish up to rounding and the Leibniz recursion reduces to
    // the plain B-spline entries. The residues grow with the order, hence the looser bound.
    const auto a = rational.derivatives(3, u, v);
    const auto b = poly.derivatives(3, u, v);
    for (std::size_t m = 0; m <= 3; ++m)
      for (std::size_t n = 0; m + n <= 3; ++n) expect_near(a(m, n), b(m, n), 1e-10, "table");
  }
}

TEST(ModelSurface, TablesHoldExactlyTheRequestedOrders) {
  const Surface s = test_torus(true);
  const auto first = s.derivatives(1, 0.2, 0.3);
  EXPECT_EQ(first.max_order(), 1u);
  EXPECT_EQ(first(1, 0), s.u_derivative(0.2, 0.3));
  EXPECT_EQ(first(0, 1), s.v_derivative(0.2, 0.3));
  // The table is triangular: (1, 1) has total order 2, above the requested 1, so reading it stops
  // with this message instead of returning a value.
  EXPECT_EQ(stop_text([&] { (void)first(1, 1); }), "the index must be no more than 1.");
  const auto point_only = s.derivatives(0, 0.2, 0.3);
  EXPECT_EQ(point_only(0, 0), s.evaluate(0.2, 0.3).to_vec());
}

TEST(ModelSurface, ParameterRanges) {
  const auto inc = ParameterBound::included;
  const ParameterBounds unit{inc(0), inc(1)};
  // Bounds are compared exactly, so the literals must round to the same doubles as 2π and π in the
  // implementation. The full turn excludes its end, where the surface repeats its start; the polar
  // angle includes both poles.
  const ParameterBounds turn{inc(0), ParameterBound::excluded(6.283185307179586)};
  const ParameterBounds polar{inc(0), inc(3.141592653589793)};
  const Surface line_revolution =
      RevolutedCurve{{Line<Point3>{{1, 0, 0}, {1, 0, 4}}, {{0, 0, 0}, {0, 0, 1}}}, Matrix4::identity(), true};
  struct Case {
    const char* name;
    Surface surface;
    SurfaceParameterBounds expected;
  };
  // Spline ranges run from knot[degree] to knot[count], not from the first knot to the last. In
  // the unclamped case the u knots reach from −1 to 3, but with 7 knots and 4 rows the degree is 2
  // and the range is [knot[2], knot[4]] = [0, 2].
  const Case cases[] = {
      {"plane", Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {unit, unit}},
      {"B-spline", bspline(), {{inc(0), inc(1)}, {inc(0), inc(1)}}},
      {"clamped degree 2, four rows",
       BsplineSurface<Point3>(KnotVec::from_vec({0, 0, 0, 1, 2, 2, 2}), KnotVec::from_vec({0, 0, 1, 1}),
                              {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{2, 0, 0}, {2, 1, 0}},
                               {{3, 0, 0}, {3, 1, 0}}}),
       {{inc(0), inc(2)}, {inc(0), inc(1)}}},
      {"unclamped degree 2, four rows",
       BsplineSurface<Point3>(KnotVec::from_vec({-1, 0, 0, 1, 2, 2, 3}), KnotVec::from_vec({0, 0, 1, 1}),
                              {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{2, 0, 0}, {2, 1, 0}},
                               {{3, 0, 0}, {3, 1, 0}}}),
       {{inc(0), inc(2)}, {inc(0), inc(1)}}},
      {"NURBS", nurbs(false), {{inc(0), inc(1)}, {inc(0), inc(1)}}},
      {"revolved line", line_revolution, {unit, turn}},
      {"revolution, reversed", test_revolution(false), {turn, unit}},
      {"sphere", test_sphere(true), {polar, turn}},
      {"sphere, reversed", test_sphere(false), {turn, polar}},
      {"torus, reversed", test_torus(false), {turn, turn}},
      {"T-spline", TsplineSurface(two_point_mesh()), {unit, unit}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.surface.parameter_range(), c.expected) << c.name;
}

TEST(RotationMatrix, DerivativesByTheAngle) {
  const Vector3 k = core::normalize(Vector3(1, -2, 2));
  const double theta = 0.9, h = 1e-6;
  const Matrix3 r = rotation_matrix(k, theta);
  // An independently built rotation anchors order 0; each higher order is then checked against the
  // one below it.
  const Matrix3 reference = Matrix3::from_axis_angle(k, theta);
  for (std::size_t col = 0; col < 3; ++col)
    expect_near(r.cols[col], reference.cols[col], 1e-15, "rotation");
  // Order 1 has its own closed form and the others use the general formula, so the steps from 0 to
  // 1 and from 1 to 2 test that the two agree. Order 5 goes past a full cycle of four.
  for (std::size_t order = 1; order <= 5; ++order) {
    const Matrix3 d = rotation_matrix_derivative(k, theta, order);
    const Matrix3 lo = rotation_matrix_derivative(k, theta - h, order - 1);
    const Matrix3 hi = rotation_matrix_derivative(k, theta + h, order - 1);
    for (std::size_t col = 0; col < 3; ++col)
      expect_near(d.cols[col], (hi.cols[col] - lo.cols[col]) / (2 * h), 1e-9,
                  "order " + std::to_string(order));
  }
  const Matrix3 first = rotation_matrix_angle_derivative(k, theta);
  // The index is (row, column). This off-diagonal entry tells the matrix from its transpose, where
  // the cos θ·k.z term has the opposite sign.
  EXPECT_DOUBLE_EQ(first(0, 1), std::sin(theta) * k.x * k.y - std::cos(theta) * k.z);
  EXPECT_DOUBLE_EQ(first(2, 2), std::sin(theta) * k.z * k.z - std::sin(theta));
}

TEST(ModelSurface, CopiesShareNothingWithTheirSource) {
  // A revolution copies its profile.
  Surface source = test_revolution(true);
  const Surface copy = source;
  // Taken before the source is edited, since it is the reference for both checks that follow.
  const Point3 before = copy.evaluate(0.5, 1.0);
  auto& profile_points = std::get<BsplineCurve<Point3>>(std::get<RevolutedCurve>(source.kind).entity.curve.kind);
  profile_points.control_point_mut(1) = {9, 9, 9};
  EXPECT_EQ(copy.evaluate(0.5, 1.0), before);
  // Shows that the edit really changes the surface at this parameter; without it, the check on the
  // copy would prove nothing.
  EXPECT_NE(source.evaluate(0.5, 1.0), before);

  // A T-spline copies its control net: new points with the same positions
  // and connections, and no knot-vector cache yet.
  Surface tspline = TsplineSurface(two_point_mesh());
  // Evaluated before the copy is made, so that the source has its knot vectors by then and their
  // absence in the copy can be seen. The sample lies outside the reported [0, 1]² range, as
  // parameters are not clamped.
  const Point3 sample = tspline.evaluate(-0.5, -1.0);
  const Surface duplicate = tspline;
  const Tmesh& original = std::get<TsplineSurface>(tspline.kind).mesh();
  const Tmesh& copied = std::get<TsplineSurface>(duplicate.kind).mesh();
  EXPECT_TRUE(original.has_knot_vectors());
  // Has to come before the copy is evaluated below, while its cache is still expected to be empty.
  EXPECT_FALSE(copied.has_knot_vectors());
  // An ASSERT, because the lines below index both points and would read out of bounds in a shorter
  // mesh.
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_NE(copied.control_points()[0].get(), original.control_points()[0].get());
  const auto right = copied.control_points()[0]->connections()[slot_of(TmeshDirection::Right)];
  ASSERT_TRUE(right && right->is_point_connection());
  // The neighbour must be the copy's own second point. A copy that duplicated the points but kept
  // the old links would still lead into the source mesh here.
  EXPECT_EQ(right->neighbour_point().get(), copied.control_points()[1].get());
  EXPECT_EQ(right->knot_interval, 1.0);
  EXPECT_EQ(copied.control_points()[1]->knot_coordinates(),
            original.control_points()[1]->knot_coordinates());
  EXPECT_EQ(duplicate.evaluate(-0.5, -1.0), sample);

  // The mesh reference is const, but its points are held through shared pointers, which do not
  // pass constness on, so the copy can be edited here. Neither the source's point nor its surface
  // may follow.
  copied.control_points()[0]->write()->point = {0, 0, 0};
  EXPECT_EQ(original.control_points()[0]->point(), Point3(1, 2, 3));
  EXPECT_EQ(tspline.evaluate(-0.5, -1.0), sample);
}

}  // namespace
}  // namespace vantorel::kernel::geometry
