#include "kernel/geometry/intersection_curve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernel/geometry/analytic_nurbs.hpp"
#include "kernel/geometry/intersection_curve_impl.hpp"
#include "kernel/geometry/intersection_search_counter.hpp"
#include "kernel/geometry/testing/surface_search_test_fixtures.hpp"
#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/geometry/transformed.hpp"
#include "kernel/geometry/unit_circle.hpp"
#include "kernel/solid/loops_store/testing/pair_intersection_test_surfaces.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Matrix4;
using testing::expect_near;
using testing::finite;

// The circular arc of `radius` about `center` in the plane spanned by the
// unit vectors e1, e2, from angle a to angle b: a smooth leader.
Curve arc(const Point3& center, const Vector3& e1, const Vector3& e2, double radius, double a,
          double b) {
  const Matrix4 m = Matrix4::from_cols(core::extend(e1 * radius, 0), core::extend(e2 * radius, 0),
                                       core::extend(core::cross(e1, e2), 0),
                                       core::extend(center.to_vec(), 1));
  NurbsCurve<Vector4> c = unit_circle_arc(a, b);
  std::vector<Vector4> points;
  for (const Vector4& h : c.control_points()) points.push_back(m * h);
  return NurbsCurve<Vector4>(c.knot_vec(), points);
}

// The cylinder of `radius` about the axis through `origin` along the unit
// `axis`; `radial` is a unit vector perpendicular to the axis.
Surface cylinder(const Point3& origin, const Vector3& axis, const Vector3& radial, double radius) {
  const Line<Point3> side{origin + radial * radius - axis * 3.0,
                          origin + radial * radius + axis * 3.0};
  return RevolutedCurve{{Curve(side), {origin, axis}}, Matrix4::identity(), true};
}

Surface plane(const Point3& o, const Vector3& du, const Vector3& dv) {
  return Plane{o, o + du, o + dv};
}

// A surface and its implicit distance: zero exactly on the surface.
struct Implicit {
  Surface surface;
  std::function<double(const Point3&)> distance;
};

Implicit z_cylinder(double radius) {
  return {cylinder({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, radius),
          [radius](const Point3& p) { return std::hypot(p.x, p.y) - radius; }};
}

struct CurveCase {
  const char* name;
  Implicit s0, s1;
  Curve leader;
  std::vector<double> ts;
};

std::vector<CurveCase> curve_cases() {
  std::vector<CurveCase> cases;
  // A tilted plane z = 0.5 + 0.3x through the unit cylinder: an ellipse.
  cases.push_back({"plane-cylinder",
                   {plane({0, 0, 0.5}, {1, 0, 0.3}, {0, 1, 0}),
                    [](const Point3& p) { return (p.z - 0.5 - 0.3 * p.x) / std::hypot(1.0, 0.3); }},
                   z_cylinder(1.0),
                   arc({0, 0, 0.55}, {1, 0, 0}, {0, 1, 0}, 1.05, 0.2, 1.3),
                   {0.15, 0.5, 0.8}});
  // The unit cylinder about z and a thinner one about x: a saddle-shaped
  // loop, led by a circle in the plane x = 0.9.
  cases.push_back({"cylinder-cylinder", z_cylinder(1.0),
                   {cylinder({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0.6),
                    [](const Point3& p) { return std::hypot(p.y, p.z) - 0.6; }},
                   arc({0.9, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.63, 0.3, 1.2),
                   {0.2, 0.55, 0.9}});
  // A sphere of radius 2 cut by the plane z = 1.
  cases.push_back({"sphere-plane",
                   {SphericalSurface{{{0, 0, 0}, 2.0}, Matrix4::identity(), true},
                    [](const Point3& p) { return core::magnitude(p.to_vec()) - 2.0; }},
                   {plane({0, 0, 1}, {1, 0, 0}, {0, 1, 0}), [](const Point3& p) { return p.z - 1.0; }},
                   arc({0, 0, 1.15}, {1, 0, 0}, {0, 1, 0}, 1.8, 0.5, 2.0),
                   {0.3, 0.6}});
  return cases;
}

IntersectionCurve curve_of(const CurveCase& c) {
  return IntersectionCurve(c.s0.surface, c.s1.surface, c.leader);
}

TEST(IntersectionCurve, PointsLieOnBothSurfacesInTheLeadersNormalPlane) {
  for (const CurveCase& c : curve_cases()) {
    const IntersectionCurve curve = curve_of(c);
    for (double t : c.ts) {
      const std::string at = std::string(c.name) + " at " + std::to_string(t);
      const Point3 p = curve.evaluate(t);
      EXPECT_NEAR(c.s0.distance(p), 0.0, 1e-9) << at;
      EXPECT_NEAR(c.s1.distance(p), 0.0, 1e-9) << at;
      EXPECT_NEAR(core::dot(p - c.leader.evaluate(t), c.leader.derivative(t)), 0.0, 1e-9) << at;
      EXPECT_GT(core::distance(p, c.leader.evaluate(t)), 1e-3) << at << ": the point moved";
    }
  }
}

TEST(IntersectionCurve, DerivativesMatchCentralDifferences) {
  for (const CurveCase& c : curve_cases()) {
    const Curve curve = curve_of(c);
    for (double t : c.ts) {
      const std::string at = std::string(c.name) + " at " + std::to_string(t);
      testing::expect_derivatives_match_differences(curve, t, at);
      const auto d = curve.derivatives(3, t);
      EXPECT_EQ(d.max_order(), 3u);
      expect_near(d[0], curve.evaluate(t).to_vec(), 1e-12, at + ": record point");
    }
  }
}

// Points and tangents asked for again, in the order meshing asks for them,
// equal the plain search exactly; a curve whose surface is changed in place
// (same address, same leader) is answered for its new surface.
TEST(IntersectionCurve, AnswersAskedForAgainEqualTheSearchAndFollowAChangedSurface) {
  namespace shared = intersection_detail;
  for (const CurveCase& c : curve_cases()) {
    IntersectionCurve curve = curve_of(c);
    const auto plain_point = [&](double t) {
      return shared::curve_point(*curve.surface0, *curve.surface1, *curve.leader, t,
                                 shared::EndSnap::BoundedEnds);
    };
    const auto plain_tangent = [&](double t) {
      return shared::curve_derivative(*curve.surface0, *curve.surface1, *curve.leader, t);
    };
    for (int round = 0; round < 2; ++round) {
      for (double t : c.ts) {
        const std::string at = std::string(c.name) + " at " + std::to_string(t);
        const Point3 p = plain_point(t);
        const Vector3 d = plain_tangent(t);
        for (int ask = 0; ask < 3; ++ask) {
          EXPECT_EQ(curve.derivative(t), d) << at;
          EXPECT_EQ(curve.evaluate(t), p) << at;
          EXPECT_EQ(curve.derivatives(2, t)[0], p.to_vec()) << at;
        }
      }
      // Move the second surface a little, in place.
      curve.surface1 = transformed(*curve.surface1, Matrix4::from_translation({0.03, 0.02, 0.04}));
    }
  }
}

// The memo answers a curve asked again, and a copy of it, without a search;
// a surface moved by one ulp, whether changed in place or built anew beside
// the old one, is searched again and answered for its own geometry.
TEST(IntersectionCurve, KeptAnswersServeOnlyTheSameGeometry) {
  namespace shared = intersection_detail;
  const CurveCase c = curve_cases()[0];
  const double t = 0.5;
  const auto searches = [] { return intersection_search_totals().searches; };
  const auto plain_point = [&](const IntersectionCurve& curve) {
    return shared::curve_point(*curve.surface0, *curve.surface1, *curve.leader, t,
                               shared::EndSnap::BoundedEnds);
  };
  // Every point of the plane one ulp higher.
  const auto up_one_ulp = [](Surface& s) {
    Plane& plane = std::get<Plane>(s.kind);
    for (Point3* x : {&plane.o, &plane.p, &plane.q}) x->z = std::nextafter(x->z, INFINITY);
  };

  IntersectionCurve curve = curve_of(c);
  const Point3 p = curve.evaluate(t);
  const auto searched = searches();
  EXPECT_EQ(curve.evaluate(t), p);
  const IntersectionCurve copy = curve;
  EXPECT_EQ(copy.evaluate(t), p);
  EXPECT_EQ(searches(), searched);

  Surface moved = *curve.surface0;
  up_one_ulp(moved);
  const IntersectionCurve beside(moved, *curve.surface1, *curve.leader);
  EXPECT_EQ(beside.evaluate(t), plain_point(beside));
  EXPECT_EQ(searches(), searched + 1);

  curve.surface0.modify(up_one_ulp);
  EXPECT_EQ(curve.evaluate(t), plain_point(curve));
  EXPECT_EQ(searches(), searched + 2);
  EXPECT_EQ(copy.evaluate(t), p);
}

// The sphere of radius 2 and the plane z = 1 meet in the circle of radius √3
// about the z axis; the leader is a concentric circle of radius 1.8, so the
// leader's normal plane at every t contains the axis and the curve is the
// leader scaled by √3/1.8 about the axis: every derivative of order k ≥ 1 is
// the leader's, scaled and flattened. Up to order 30 (the leader then needs
// 31), where the chain rule's u/v choices are counted, not enumerated.
TEST(IntersectionCurve, HighOrdersOfACircleFollowTheScaledLeader) {
  const CurveCase c = curve_cases()[2];
  const IntersectionCurve curve = curve_of(c);
  const double scale = std::sqrt(3.0) / 1.8;
  const double t = 0.45;
  const auto d = curve.derivatives(30, t);
  const auto leader = c.leader.derivatives(30, t);
  ASSERT_EQ(d.max_order(), 30u);
  for (std::size_t k = 1; k <= 30; ++k) {
    const Vector3 expected(leader[k].x * scale, leader[k].y * scale, 0.0);
    expect_near(d[k], expected, 1e-9 * (1.0 + core::magnitude(expected)),
                "order " + std::to_string(k));
  }
}

// The unit cylinder about z and the plane x = 1 touch along the line
// x = 1, y = 0.
IntersectionCurve touching_curve() {
  return IntersectionCurve(plane({1, 0, 0}, {0, 1, 0}, {0, 0, 1}), z_cylinder(1.0).surface,
                           Line<Point3>{{1.5, 0, 0}, {1.5, 0, 2}});
}

TEST(IntersectionCurve, TouchingSurfacesGiveTheContactPointAndTheLeadersDerivatives) {
  const IntersectionCurve curve = touching_curve();
  const Curve& leader = *curve.leader;
  expect_near(curve.evaluate(0.3), Point3(1, 0, 0.6), 1e-9, "contact point");
  EXPECT_EQ(curve.derivative(0.3), leader.derivative(0.3));
  const auto d = curve.derivatives(2, 0.3);
  expect_near(d[0], Vector3(1, 0, 0.6), 1e-9, "record point");
  EXPECT_EQ(d[1], leader.derivative(0.3));
  EXPECT_EQ(d[2], Vector3());
}

TEST(IntersectionCurve, FollowsTheLeaderWhereTheSurfacesDoNotMeet) {
  const Curve leader = Line<Point3>{{0, 0, 0.5}, {1, 1, 0.5}};
  const IntersectionCurve curve(plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
                                plane({0, 0, 1}, {1, 0, 0}, {0, 1, 0}), leader);
  EXPECT_EQ(curve.evaluate(0.4), leader.evaluate(0.4));
  EXPECT_EQ(curve.derivative(0.4), leader.derivative(0.4));
  EXPECT_EQ(curve.derivatives(2, 0.4), leader.derivatives(2, 0.4));
}

TEST(IntersectionCurve, EndsSnapToTheLeaderEvenOffTheSurfaces) {
  const CurveCase c = curve_cases()[0];
  const IntersectionCurve curve = curve_of(c);
  EXPECT_EQ(curve.evaluate(4e-7), c.leader.evaluate(0.0));
  EXPECT_EQ(curve.evaluate(1.0 - 4e-7), c.leader.evaluate(1.0));
  EXPECT_NE(curve.evaluate(3e-6), c.leader.evaluate(3e-6));
}

// The quarter of the cylinder of radius r about the x axis over y, z ≥ 0,
// from x = left to x = right: u along the arc, v along x.
Surface quarter_cylinder_along_x(double r, double left, double right) {
  const double w = std::sqrt(0.5);
  const std::vector<Vector4> arc{{0, r, 0, 1}, {0, r * w, r * w, w}, {0, 0, r, 1}};
  std::vector<std::vector<Vector4>> rows;
  for (const Vector4& c : arc) rows.push_back({{left * c.w, c.y, c.z, c.w}, {right * c.w, c.y, c.z, c.w}});
  return NurbsSurface(KnotVec::bezier_knots(2), KnotVec::bezier_knots(1), rows);
}

// The crossing a shape test asks for. Where the surfaces have a closed form
// (a tilted plane through the rational quarter cylinder about z, and that
// cylinder crossing a thinner one about x) it is the crossing in the
// leader's normal plane to rounding, answered by the closed form, and lies
// within the search's tolerance of the curve's own point. Without one (a
// sphere and a plane) it is the curve's own point, bit for bit. Near a
// bounded end both snap to the leader's end. Asked for in turn, each search
// started from the one before, the crossings are the same to rounding, and
// still the curve's own points where there is no closed form.
TEST(IntersectionCurve, CrossingsComeToRoundingFromAClosedFormWhereThereIsOne) {
  const Implicit upright{solid::testing::quarter_cylinder(2.0, -1.0, 6.0),
                         [](const Point3& p) { return std::hypot(p.x, p.y) - 2.0; }};
  const Implicit lying{quarter_cylinder_along_x(1.5, -1.0, 6.0),
                       [](const Point3& p) { return std::hypot(p.y, p.z) - 1.5; }};
  const Implicit tilted{plane({0, 0, 1}, {1, 0, 0.3}, {0, 1, 0}),
                        [](const Point3& p) { return (p.z - 1.0 - 0.3 * p.x) / std::hypot(1.0, 0.3); }};
  std::vector<Point3> beside;  // a polyline a little off the cylinders' crossing
  for (double y = 0.05; y < 1.4; y += 0.1)
    beside.push_back({std::sqrt(4.0 - y * y) + 0.002, y, std::sqrt(2.25 - y * y) + 0.003});
  struct Case {
    CurveCase curve;
    bool closed_form;
  };
  const Case cases[] = {
      {{"plane-cylinder", tilted, upright, arc({0, 0, 1.3}, {1, 0, 0}, {0, 1, 0}, 2.05, 0.2, 1.3), {0.1, 0.45, 0.9}},
       true},
      {{"cylinder-plane", upright, tilted, arc({0, 0, 1.3}, {1, 0, 0}, {0, 1, 0}, 1.95, 0.3, 1.2), {0.2, 0.7}}, true},
      {{"cylinder-cylinder", upright, lying,
        Curve(BsplineCurve<Point3>(KnotVec::uniform_knot(1, beside.size() - 1), beside)), {0.15, 0.5, 0.85}},
       true},
      {curve_cases()[2], false},
  };
  for (const Case& c : cases) {
    const IntersectionCurve curve = curve_of(c.curve);
    const Curve& leader = c.curve.leader;
    for (double t : c.curve.ts) {
      const std::string at = std::string(c.curve.name) + " at " + std::to_string(t);
      const std::uint64_t closed = intersection_search_totals().closed_forms;
      const Point3 x = intersection_curve_crossing(curve, t);
      const Point3 own = curve.evaluate(t);
      if (!c.closed_form) {
        EXPECT_EQ(x, own) << at;
        EXPECT_EQ(intersection_search_totals().closed_forms, closed) << at;
        continue;
      }
      EXPECT_EQ(intersection_search_totals().closed_forms, closed + 1) << at;
      EXPECT_LT(std::abs(c.curve.s0.distance(x)), 1e-13) << at;
      EXPECT_LT(std::abs(c.curve.s1.distance(x)), 1e-13) << at;
      const Vector3 d = leader.derivative(t);
      EXPECT_LT(std::abs(core::dot(x - leader.evaluate(t), d)), 1e-13 * core::magnitude(d)) << at;
      EXPECT_LT(core::distance(x, own), 1e-5) << at;
    }
    const auto [t0, t1] = leader.parameter_range();
    EXPECT_EQ(intersection_curve_crossing(curve, t0 + 4e-7), leader.evaluate(t0)) << c.curve.name;
    EXPECT_EQ(intersection_curve_crossing(curve, t1), leader.evaluate(t1)) << c.curve.name;
    // In turn: the ends, the table's parameters and a fine run between them.
    std::vector<double> ts{t0};
    for (double t : c.curve.ts) ts.push_back(t);
    for (int k = 1; k < 40; ++k) ts.push_back(t0 + k * (t1 - t0) / 40.0);
    ts.push_back(t1);
    std::vector<Point3> in_turn(ts.size());
    const std::uint64_t closed = intersection_search_totals().closed_forms;
    intersection_curve_crossings(curve, ts, in_turn);
    EXPECT_EQ(intersection_search_totals().closed_forms, closed + (c.closed_form ? ts.size() - 2 : 0))
        << c.curve.name;
    for (std::size_t i = 0; i < ts.size(); ++i) {
      const Point3 alone = intersection_curve_crossing(curve, ts[i]);
      if (c.closed_form)
        EXPECT_LT(core::distance(in_turn[i], alone), 1e-13) << c.curve.name << " at " << ts[i];
      else
        EXPECT_EQ(in_turn[i], alone) << c.curve.name << " at " << ts[i];
    }
  }
}

// z = 0 and y = 0 meet along the x axis; this leader runs perpendicular to
// it, so its normal planes contain the axis direction: the plane search
// has a singular Jacobian and the nearest search finds the foot (2, 0, 0),
// where L′·(n₀ × n₁) = 0.
IntersectionCurve perpendicular_leader_curve() {
  return IntersectionCurve(plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
                           plane({0, 0, 0}, {1, 0, 0}, {0, 0, 1}),
                           Line<Point3>{{2, 1, -1}, {2, -1, 1}});
}

TEST(IntersectionCurve, LeaderPerpendicularToTheIntersectionFallsBackToItsDerivatives) {
  const IntersectionCurve curve = perpendicular_leader_curve();
  const Vector3 leader_tangent(0, -2, 2);
  expect_near(curve.evaluate(0.25), Point3(2, 0, 0), 1e-12, "foot on the axis");
  // No infinite or NaN tangent: the leader's.
  EXPECT_EQ(curve.derivative(0.25), leader_tangent);
  const auto d = curve.derivatives(3, 0.25);
  expect_near(d[0], Vector3(2, 0, 0), 1e-12, "record point");
  EXPECT_EQ(d[1], leader_tangent);
  for (std::size_t k = 0; k <= 3; ++k) EXPECT_TRUE(finite(d[k])) << k;
}

TEST(IntersectionCurve, StraightLeaderBesideTwoPlanesKeepsItsSpeedAlongItself) {
  // The leader runs beside the x axis, the common line of z = 0 and y = 0.
  const Curve leader = Line<Point3>{{0, 0.3, 0.2}, {2, 0.5, 0.1}};
  const IntersectionCurve curve(plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
                                plane({0, 0, 0}, {1, 0, 0}, {0, 0, 1}), leader);
  const Vector3 l1 = leader.derivative(0.5);
  const Point3 p = curve.evaluate(0.5);
  expect_near(p, Point3(core::dot(leader.evaluate(0.5).to_vec(), l1) / l1.x, 0, 0), 1e-12,
              "normal plane meets the axis");
  const Vector3 d = curve.derivative(0.5);
  expect_near(d, Vector3(core::dot(l1, l1) / l1.x, 0, 0), 1e-12, "C′·L′ = |L′|²");
}

// ---- the two searches

// z = 0 (parameters (x, y)) and x = 0 (parameters (y, z)) cross along the y
// axis.
const Surface kFloor = plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
const Surface kWall = plane({0, 0, 0}, {0, 1, 0}, {0, 0, 1});

TEST(IntersectionSearch, NewtonNeedsOneStepToLandAndOneToConfirm) {
  const IntersectionPoint expected{{0, 2}, {0, 2, 0}, {2, 0}};
  EXPECT_FALSE(nearest_intersection_point(kFloor, kWall, {1, 2, 3}, 0));
  EXPECT_EQ(nearest_intersection_point(kFloor, kWall, {1, 2, 3}, 1), expected);
  // The plane through P normal to (0, 1, 0) gives the same point.
  EXPECT_FALSE(intersection_point_in_plane(kFloor, std::nullopt, kWall, std::nullopt, {1, 2, 3},
                                           {0, 1, 0}, 0));
  EXPECT_EQ(intersection_point_in_plane(kFloor, std::nullopt, kWall, std::nullopt, {1, 2, 3},
                                        {0, 1, 0}, 1),
            expected);
}

TEST(IntersectionSearch, PointOnBothSurfacesIsReturnedWithoutSteps) {
  const IntersectionPoint expected{{0, 5}, {0, 5, 0}, {5, 0}};
  EXPECT_EQ(nearest_intersection_point(kFloor, kWall, {0, 5, 0}, 0), expected);
  EXPECT_EQ(intersection_point_in_plane(kFloor, std::nullopt, kWall, std::nullopt, {0, 5, 0},
                                        {0, 1, 0}, 0),
            expected);
}

TEST(IntersectionSearch, HintsAreUsedAsStartsWithoutSearching) {
  // The hinted angle 2π names the same cylinder point as 0, which a search
  // would have given: the hint comes back unchanged.
  const Surface unit_cylinder = z_cylinder(1.0).surface;
  const Point2 hint1(0.5, 2.0 * M_PI);
  const auto found = nearest_intersection_point(kFloor, unit_cylinder, {1, 0, 0}, 0, std::nullopt,
                                                hint1);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->parameter1, hint1);
  EXPECT_EQ(found->point, Point3(1, 0, 0));
}

TEST(IntersectionSearch, PlanePointFarAlongTheLineIsRefused) {
  // The start points lie 0.1 from P = (0.1, 0, 0.1) and the tangent-plane
  // line (the y axis) 0.14 from it. A plane that meets the line at y = 1 is
  // accepted; one that meets it at y = 100 drifts beyond 100 × 0.14.
  const Point3 p(0.1, 0, 0.1);
  const auto near =
      intersection_point_in_plane(kFloor, std::nullopt, kWall, std::nullopt, p, {1, 0.1, 0}, 100);
  ASSERT_TRUE(near);
  expect_near(near->point, Point3(0, 1, 0), 1e-12, "near plane");
  EXPECT_FALSE(
      intersection_point_in_plane(kFloor, std::nullopt, kWall, std::nullopt, p, {1, 1e-3, 0}, 100));
}

// ---- the step jets of model surfaces

// A model surface whose plane-search steps read their point and first
// partials from the general derivative table: the reference for the jets
// that come straight from each kind's evaluation.
struct TableJetSurface {
  const Surface& surface;
};

}  // namespace

template <>
struct intersection_detail::SurfaceFamily<TableJetSurface> {
  using Model = SurfaceFamily<Surface>;
  static Point3 point(const TableJetSurface& s, double u, double v) { return Model::point(s.surface, u, v); }
  static SurfaceSecondDerivatives jet(const TableJetSurface& s, std::size_t order, double u, double v) {
    return jet_from_table(s.surface.derivatives(order, u, v));
  }
  static core::SurfaceDerivatives<Vector3> derivatives(const TableJetSurface& s, std::size_t n,
                                                       double u, double v) {
    return Model::derivatives(s.surface, n, u, v);
  }
  static Vector3 normal(const TableJetSurface& s, double u, double v) { return Model::normal(s.surface, u, v); }
  static std::optional<Point2> nearest_parameter(const TableJetSurface& s, const Point3& p,
                                                 std::size_t trials) {
    return Model::nearest_parameter(s.surface, p, trials);
  }
};

namespace {

template <class T>
bool same_bits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool same_jet(const SurfaceSecondDerivatives& a, const SurfaceSecondDerivatives& b) {
  return same_bits(a.point, b.point) && same_bits(a.uder, b.uder) && same_bits(a.vder, b.vder) &&
         same_bits(a.uuder, b.uuder) && same_bits(a.uvder, b.uvder) && same_bits(a.vvder, b.vvder);
}

TEST(IntersectionSearch, StepJetsAndStartNormalsOfEveryKindAreThePlainOnesBitForBit) {
  using F = intersection_detail::SurfaceFamily<Surface>;
  std::vector<testing::NamedSurface> surfaces = testing::every_kind();
  // Its pole u = 0 has no product normal: the normal averages around it.
  surfaces.push_back({"nurbs sphere", *nurbs_surface_from_sphere(Sphere{{0.2, -0.1, 0.3}, 1.5})});
  // Inside, on the inner knot v = 0.4, on the corners and outside the
  // rectangle, where the unclamped steps may go.
  const Point2 at[] = {{0.3, 0.7}, {0.61, 0.4}, {0.0, 0.0}, {1.0, 1.0}, {-0.35, 1.2}, {1.4, -0.2}};
  for (const testing::NamedSurface& named : surfaces) {
    const auto [u, v] = named.surface.parameter_range();
    for (const Point2& a : at) {
      const double x = u.first.value + a.x * (u.second.value - u.first.value);
      const double y = v.first.value + a.y * (v.second.value - v.first.value);
      const SurfaceSecondDerivatives plain =
          intersection_detail::jet_from_table(named.surface.derivatives(1, x, y));
      EXPECT_TRUE(same_jet(F::jet(named.surface, 1, x, y), plain))
          << named.name << " at (" << x << ", " << y << ")";
      const intersection_detail::StartFrame frame = F::start_frame(named.surface, x, y);
      EXPECT_TRUE(same_bits(frame.normal, normal(named.surface, x, y)))
          << named.name << " at (" << x << ", " << y << ")";
      if (frame.jet) {
        EXPECT_TRUE(same_jet(*frame.jet, plain)) << named.name << " at (" << x << ", " << y << ")";
        // A search's start point is read from the frame's jet.
        EXPECT_TRUE(same_bits(frame.jet->point, F::point(named.surface, x, y)))
            << named.name << " at (" << x << ", " << y << ")";
      }
    }
  }
}

// The quarter of the cylinder of radius r about the x axis over y, z >= 0,
// from x = -3 to x = 3, as a rational spline: u along the arc, v along x.
Surface spline_cylinder_about_x(double r) {
  const double w = std::sqrt(0.5);
  const std::vector<core::Vector4> arc{{0, r, 0, 1}, {0, r * w, r * w, w}, {0, 0, r, 1}};
  std::vector<std::vector<core::Vector4>> rows;
  for (const core::Vector4& c : arc) rows.push_back({{-3 * c.w, c.y, c.z, c.w}, {3 * c.w, c.y, c.z, c.w}});
  return NurbsSurface(KnotVec::bezier_knots(2), KnotVec::bezier_knots(1), rows);
}

// The quarter of the cylinder of radius r about the z axis over x, y >= 0,
// from z = -3 to z = 3: u along z, v along the arc.
Surface spline_cylinder_about_z(double r) {
  const double w = std::sqrt(0.5);
  const std::vector<core::Vector4> arc{{r, 0, 0, 1}, {r * w, r * w, 0, w}, {0, r, 0, 1}};
  std::vector<std::vector<core::Vector4>> rows(2);
  for (const core::Vector4& c : arc) {
    rows[0].push_back({c.x, c.y, -3 * c.w, c.w});
    rows[1].push_back({c.x, c.y, 3 * c.w, c.w});
  }
  return NurbsSurface(KnotVec::bezier_knots(1), KnotVec::bezier_knots(2), rows);
}

TEST(IntersectionSearch, CrossingPointsEqualThePlainTableStepsBitForBit) {
  struct Case {
    const char* name;
    Surface s0, s1;
    // The crossing's point and tangent at angle a; the leader point is set
    // off it by a small step.
    std::function<std::pair<Point3, Vector3>(double)> curve;
  };
  const Surface ball = *nurbs_surface_from_sphere(Sphere{{0.2, -0.1, 0.3}, 1.5});
  const std::vector<Case> cases{
      {"plane x cylinder", plane({0, 0, 1.2}, {1, 0, 0}, {0, 1, 0}), spline_cylinder_about_x(2.0),
       [](double a) {
         return std::pair{Point3(2.5 * std::cos(a), 1.6, 1.2), Vector3(1, 0, 0)};
       }},
      {"cylinder x cylinder", spline_cylinder_about_x(2.0), spline_cylinder_about_z(1.5),
       [](double a) {
         const double x = 1.5 * std::cos(a), y = 1.5 * std::sin(a), z = std::sqrt(4.0 - y * y);
         return std::pair{Point3(x, y, z), core::cross(Vector3(0, y, z), Vector3(x, y, 0))};
       }},
      {"sphere x plane", ball, plane({0, 0, 0.8}, {1, 0, 0}, {0, 1, 0}),
       [](double a) {
         const double r = std::sqrt(1.5 * 1.5 - 0.5 * 0.5);
         return std::pair{Point3(0.2 + r * std::cos(a), -0.1 + r * std::sin(a), 0.8),
                          Vector3(-std::sin(a), std::cos(a), 0)};
       }},
  };
  for (const Case& c : cases) {
    int found = 0;
    for (double a = 0.15; a < 1.5; a += 0.17) {
      const auto [q, t] = c.curve(a);
      const Point3 p = q + Vector3(0.013, -0.021, 0.017);
      const auto fast = intersection_detail::point_in_plane(c.s0, std::nullopt, c.s1, std::nullopt,
                                                            p, t, kIntersectionTrials);
      const auto plain = intersection_detail::point_in_plane(
          TableJetSurface{c.s0}, std::nullopt, TableJetSurface{c.s1}, std::nullopt, p, t,
          kIntersectionTrials);
      ASSERT_EQ(fast.has_value(), plain.has_value()) << c.name << " at " << a;
      if (!fast) continue;
      ++found;
      EXPECT_TRUE(same_bits(fast->parameter0, plain->parameter0) &&
                  same_bits(fast->point, plain->point) &&
                  same_bits(fast->parameter1, plain->parameter1))
          << c.name << " at " << a;
    }
    EXPECT_GE(found, 6) << c.name;
  }
}

// ---- the order-k step

TEST(IntersectionDerivativeStep, RefusesParallelPartialsAndLeavesTheArraysAlone) {
  intersection_detail::DerivativeContext ctx;
  ctx.surface0 = core::SurfaceDerivatives<Vector3>(1);
  ctx.surface0(1, 0) = {1, 0, 0};
  ctx.surface0(0, 1) = {2, 0, 0};  // collapsed: S_u ∥ S_v
  ctx.normal0 = {0, 0, 1};
  ctx.surface1 = core::SurfaceDerivatives<Vector3>(1);
  ctx.surface1(1, 0) = {1, 0, 0};
  ctx.surface1(0, 1) = {0, 0, 1};
  ctx.normal1 = {0, -1, 0};
  ctx.leader = core::CurveDerivatives<Vector3>::from_values({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}});
  core::CurveDerivatives<Vector2> c0(1), c1(1);
  core::CurveDerivatives<Vector3> curve(1);
  EXPECT_FALSE(intersection_detail::derivative_of_order(ctx, c0, c1, curve, 1));
  EXPECT_EQ(curve[1], Vector3());
  EXPECT_EQ(c1[1], Vector2());
  // With healthy partials the same step solves: C′ = (1, 0, 0), (u′, v′) = (1, 0).
  ctx.surface0(0, 1) = {0, 1, 0};
  ASSERT_TRUE(intersection_detail::derivative_of_order(ctx, c0, c1, curve, 1));
  EXPECT_EQ(curve[1], Vector3(1, 0, 0));
  EXPECT_EQ(c0[1], Vector2(1, 0));
  EXPECT_EQ(c1[1], Vector2(1, 0));
}

// ---- rational pairs

NurbsSurface patch(const Point3& origin, const Vector3& u_dir, const Vector3& v_dir) {
  const auto corner = [&](double i, double j) {
    return core::to_homogeneous(origin + u_dir * i + v_dir * j);
  };
  return NurbsSurface(KnotVec::bezier_knots(1), KnotVec::bezier_knots(1),
                      {{corner(0, 0), corner(0, 1)}, {corner(1, 0), corner(1, 1)}});
}

TEST(IntersectionDerivativesAt, RationalPairGivesNoneForALeaderAcrossTheIntersection) {
  // z = 0 and y = 0 as patches over [0, 1]², meeting along the x axis.
  const NurbsSurface floor = patch({0, -1, 0}, {1, 0, 0}, {0, 2, 0});
  const NurbsSurface wall = patch({0, 0, -1}, {1, 0, 0}, {0, 0, 2});
  const auto at = nearest_intersection_point(floor, wall, {0.5, 0.25, -0.25}, 100);
  ASSERT_TRUE(at);
  expect_near(at->point, Point3(0.5, 0, 0), 1e-12, "foot");
  const auto leader = [&](const Vector3& tangent) {
    return core::CurveDerivatives<Vector3>::from_values(
        {Vector3(0.5, 0.25, -0.25), tangent, Vector3(), Vector3()});
  };
  EXPECT_FALSE(intersection_derivatives_at(floor, wall, *at, leader({0, -1, 1}), 2));
  const auto d = intersection_derivatives_at(floor, wall, *at, leader({1, -1, 1}), 2);
  ASSERT_TRUE(d);
  expect_near((*d)[1], Vector3(3, 0, 0), 1e-12, "C′·L′ = |L′|²");
  expect_near((*d)[2], Vector3(), 1e-12, "straight");
  EXPECT_EQ(testing::stop_text([&] { intersection_derivatives_at(floor, wall, *at, leader({1, 0, 0}), 3); }),
            "the leader's derivatives must reach one order beyond the curve's");
}

// ---- construction from the boolean's records

TEST(IntersectionCurveRecord, BecomesAnIntersectionCurveWithItsBoundaries) {
  const BsplineCurve<Point3> leader(KnotVec::from_vec({0, 0, 0.5, 1, 1}),
                                    {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  const NurbsCurve<Vector3> uv(KnotVec::bezier_knots(1), {{0, 0, 1}, {2, 2, 2}});
  IntersectionCurveRecord record{kFloor, kWall, leader,
                                 IntersectionBoundaryRecord{uv, kFloor}, std::nullopt};
  const Curve curve = curve_from_intersection_record(std::move(record));
  const auto& ic = std::get<IntersectionCurve>(curve.kind);
  EXPECT_EQ(std::get<BsplineCurve<Point3>>(ic.leader->kind), leader);
  ASSERT_TRUE(ic.boundary0);
  EXPECT_EQ(std::get<NurbsCurve<Vector3>>(ic.boundary0->curve.kind), uv);
  EXPECT_EQ(ic.boundary0->surface->evaluate(0.3, 0.4), kFloor.evaluate(0.3, 0.4));
  EXPECT_FALSE(ic.boundary1);
  EXPECT_EQ(ic.surface1->evaluate(0.3, 0.4), kWall.evaluate(0.3, 0.4));
}

}  // namespace
}  // namespace vantorel::kernel::geometry
