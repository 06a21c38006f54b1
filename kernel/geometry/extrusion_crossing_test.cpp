#include "kernel/geometry/extrusion_crossing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "kernel/geometry/intersection_curve_impl.hpp"
#include "kernel/geometry/intersection_search_counter.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/plane.hpp"
#include "kernel/geometry/unit_circle.hpp"
#include "kernel/solid/intersection/pair_intersection_test_surfaces.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Point3;
using core::Vector3;
using solid::testing::quarter_cylinder;

// The general search the closed forms stand in for.
std::optional<IntersectionPoint> general_point(const Surface& first, const Surface& second, const Point3& p,
                                               const Vector3& d) {
  return intersection_point_in_plane(first, std::nullopt, second, std::nullopt, p, d, kIntersectionTrials);
}

double axis_distance(const Point3& p) { return std::hypot(p.x, p.y); }

// A closed form's point for the leader point p with direction d: in the
// plane through p across d, where the general search lands within its
// tolerance, and its parameters are that point's on each surface.
void expect_the_searched_point(const Surface& first, const Surface& second, const Point3& p, const Vector3& d,
                               const IntersectionPoint& x) {
  EXPECT_NEAR(core::dot(x.point - p, d), 0.0, 1e-12);
  const std::optional<IntersectionPoint> general = general_point(first, second, p, d);
  ASSERT_TRUE(general);
  EXPECT_LT(core::distance(general->point, x.point), 1e-9);
  EXPECT_LT(core::distance(first.evaluate(x.parameter0.x, x.parameter0.y), x.point), 1e-12);
  EXPECT_LT(core::distance(second.evaluate(x.parameter1.x, x.parameter1.y), x.point), 1e-12);
}

// Points a little off the circle where the plane z = h·(1 + 0.3x) cuts the
// cylinder of radius 2, each with the circle's tangent as direction.
struct CutCase {
  const char* name;
  Plane plane;
  double slope;  // dz/dx of the plane
};

TEST(PlaneExtrusionCrossing, GivesThePlaneSearchesPointOnBothSurfaces) {
  const Surface side = quarter_cylinder(2.0, -1.0, 6.0);
  const CutCase cases[] = {
      {"level", Plane{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, 0.0},
      {"tilted", Plane{{0, 0, 2}, {1, 0, 2.3}, {0, 1, 2}}, 0.3},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [first, second] : {std::pair{Surface(c.plane), side}, std::pair{side, Surface(c.plane)}}) {
      const std::optional<PlaneExtrusionCrossing> crossing = PlaneExtrusionCrossing::of(first, second);
      ASSERT_TRUE(crossing);
      std::optional<PlaneExtrusionCrossing::Seed> seed;
      for (double a = 0.05; a < std::numbers::pi / 2; a += 0.1) {
        const Point3 p{2.01 * std::cos(a), 2.01 * std::sin(a), 2.0 + c.slope * 2.01 * std::cos(a) + 0.004};
        const Vector3 d{-std::sin(a), std::cos(a), -c.slope * std::sin(a)};
        const std::optional<IntersectionPoint> found = crossing->point_in_plane(p, d, seed);
        ASSERT_TRUE(found);
        // The next search starts from the seed's point without evaluating
        // the curve there: it must be the crossing at the seed's parameter
        // bit for bit.
        ASSERT_TRUE(seed);
        EXPECT_EQ(seed->point, crossing->point_at(seed->s));
        const Point3& x = found->point;
        EXPECT_NEAR(axis_distance(x), 2.0, 1e-12);
        EXPECT_NEAR(x.z, 2.0 + c.slope * x.x, 1e-12);
        expect_the_searched_point(first, second, p, d, *found);
      }
    }
  }
}

TEST(PlaneExtrusionCrossing, OnlyPlanesThatTheSweepCrossesOnTheSurface) {
  const Surface side = quarter_cylinder(2.0, -1.0, 6.0);
  // The sweep runs along this plane: no single crossing over the curve.
  EXPECT_FALSE(PlaneExtrusionCrossing::of(Plane{{1, 0, 0}, {1, 1, 0}, {1, 0, 1}}, side));
  EXPECT_FALSE(PlaneExtrusionCrossing::of(Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                          Plane{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}));
  // A plane beyond the sweep's ends, or a point past the arc's end, has no
  // crossing on the surface: the general search decides there.
  const auto above = PlaneExtrusionCrossing::of(Plane{{0, 0, 9}, {1, 0, 9}, {0, 1, 9}}, side);
  ASSERT_TRUE(above);
  std::optional<PlaneExtrusionCrossing::Seed> seed;
  EXPECT_FALSE(above->point_in_plane({2, 0.1, 9}, {0, 1, 0}, seed));
  const auto level = PlaneExtrusionCrossing::of(Plane{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, side);
  ASSERT_TRUE(level);
  EXPECT_FALSE(level->point_in_plane({2, -0.5, 2}, {0, 1, 0}, seed));
  EXPECT_FALSE(seed);
}

// The quarter of the cylinder of radius r about the x axis over y, z ≥ 0,
// from x = left to x = right: u along the arc, v along x.
Surface quarter_cylinder_along_x(double r, double left, double right) {
  const double w = std::sqrt(0.5);
  const std::vector<core::Vector4> arc{{0, r, 0, 1}, {0, r * w, r * w, w}, {0, 0, r, 1}};
  std::vector<std::vector<core::Vector4>> rows;
  for (const core::Vector4& c : arc) rows.push_back({{left * c.w, c.y, c.z, c.w}, {right * c.w, c.y, c.z, c.w}});
  return NurbsSurface(KnotVec::bezier_knots(2), KnotVec::bezier_knots(1), rows);
}

// The same surface with its directions exchanged: u along x, v along the arc.
Surface quarter_cylinder_along_x_swapped(double r, double left, double right) {
  const double w = std::sqrt(0.5);
  const std::vector<core::Vector4> arc{{0, r, 0, 1}, {0, r * w, r * w, w}, {0, 0, r, 1}};
  std::vector<std::vector<core::Vector4>> rows(2);
  for (const core::Vector4& c : arc) {
    rows[0].push_back({left * c.w, c.y, c.z, c.w});
    rows[1].push_back({right * c.w, c.y, c.z, c.w});
  }
  return NurbsSurface(KnotVec::bezier_knots(1), KnotVec::bezier_knots(2), rows);
}

// Points a little off the curve where the cylinders x² + y² = 4 and
// y² + z² = 2.25 cross, each with the curve's tangent as direction.
// The plane z = 2 stored as a flat degree-1 spline on its own parameter
// box [2, 5] × [−1, 3]: recognised as a plane, but a point's place in the
// plane's corner frame is not its (u, v) on the spline.
Surface flat_spline_plane() {
  return NurbsSurface(KnotVec::from_vec({2, 2, 5, 5}), KnotVec::from_vec({-1, -1, 3, 3}),
                      {{{-1, -1, 2, 1}, {-1, 4, 2, 1}}, {{4, -1, 2, 1}, {4, 4, 2, 1}}});
}

TEST(PlaneExtrusionCrossing, SaysWhenItsPlaneParametersAreNotTheSurfaces) {
  const Surface side = quarter_cylinder(2.0, -1.0, 6.0);
  const auto stored = PlaneExtrusionCrossing::of(Plane{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, side);
  const auto flat = PlaneExtrusionCrossing::of(flat_spline_plane(), side);
  ASSERT_TRUE(stored && flat);
  EXPECT_TRUE(stored->surface_parameters());
  EXPECT_FALSE(flat->surface_parameters());
  // Its points are still the crossing's.
  std::optional<PlaneExtrusionCrossing::Seed> seed;
  const std::optional<IntersectionPoint> x = flat->point_in_plane({1.42, 1.43, 2.003}, {-1, 1, 0}, seed);
  ASSERT_TRUE(x);
  EXPECT_NEAR(axis_distance(x->point), 2.0, 1e-12);
  EXPECT_NEAR(x->point.z, 2.0, 1e-12);
}

TEST(ExtrusionPairCrossing, GivesThePlaneSearchesPointOnBothSurfaces) {
  const Surface upright = quarter_cylinder(2.0, -1.0, 6.0);
  const Surface lying = quarter_cylinder_along_x(1.5, -1.0, 6.0);
  const Surface swapped = quarter_cylinder_along_x_swapped(1.5, -1.0, 6.0);
  for (const auto& [first, second] :
       {std::pair{upright, lying}, std::pair{lying, upright}, std::pair{upright, swapped}, std::pair{swapped, upright}}) {
    const std::optional<ExtrusionPairCrossing> crossing = ExtrusionPairCrossing::of(first, second);
    ASSERT_TRUE(crossing);
    for (const bool seeded : {false, true}) {
      SCOPED_TRACE(seeded ? "seeded by the neighbour" : "each point scanned");
      std::optional<ExtrusionPairCrossing::Seed> seed;
      for (double y = 0.05; y < 1.35; y += 0.1) {
        const double x = std::sqrt(4.0 - y * y), z = std::sqrt(2.25 - y * y);
        const Point3 p{x + 0.003, y - 0.002, z + 0.004};
        const Vector3 d{-y / x, 1.0, -y / z};
        if (!seeded) seed.reset();
        const std::optional<IntersectionPoint> crossing_point = crossing->point_in_plane(p, d, seed);
        ASSERT_TRUE(crossing_point);
        ASSERT_TRUE(seed);
        // The next search starts from the seed's point as it stands: the
        // crossing at the seed's parameters, bit for bit.
        EXPECT_EQ(seed->point, crossing->point_at(seed->s, seed->r));
        const Point3& found = crossing_point->point;
        EXPECT_NEAR(std::hypot(found.x, found.y), 2.0, 1e-12);
        EXPECT_NEAR(std::hypot(found.y, found.z), 1.5, 1e-12);
        expect_the_searched_point(first, second, p, d, *crossing_point);
      }
    }
  }
}

TEST(ExtrusionPairCrossing, OnlyCrossingSweepsAndPointsOnBothSurfaces) {
  const Surface upright = quarter_cylinder(2.0, -1.0, 6.0);
  const Surface lying = quarter_cylinder_along_x(1.5, -1.0, 6.0);
  // Parallel sweeps, a plane and a sweep, two planes: other searches decide.
  EXPECT_FALSE(ExtrusionPairCrossing::of(upright, quarter_cylinder(1.0, 0.0, 3.0)));
  EXPECT_FALSE(ExtrusionPairCrossing::of(Plane{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, upright));
  EXPECT_FALSE(ExtrusionPairCrossing::of(Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                         Plane{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}));
  // The lying cylinder cut short of the upright one: the crossing lies past
  // its sweep, so there is no point and the seed stays as it was.
  const auto short_of = ExtrusionPairCrossing::of(upright, quarter_cylinder_along_x(1.5, -1.0, 1.0));
  ASSERT_TRUE(short_of);
  std::optional<ExtrusionPairCrossing::Seed> seed;
  EXPECT_FALSE(short_of->point_in_plane({1.9, 0.5, 1.4}, {-0.26, 1.0, -0.35}, seed));
  EXPECT_FALSE(seed);
}

// Intersection curves whose surfaces have a closed form: their points stay
// the general search's, bit for bit; their tangents are the closed form's,
// along the exact curve to rounding where the general search stops within
// its convergence tolerance.
TEST(ExtrusionCrossingCurves, PointsKeepTheGeneralSearchTangentsFollowTheExactCurve) {
  namespace shared = intersection_detail;
  const Surface upright = quarter_cylinder(2.0, -1.0, 6.0);
  // Leaders: a circle of radius 2.05 at height 2.04 beside the circle
  // where z = 2 cuts the cylinder, and a polyline beside the two cylinders'
  // crossing, both over the quarter the surfaces cover.
  const NurbsCurve<Vector4> unit = unit_circle_arc(0.1, 1.4);
  const auto placed = [&](double r, double z) {
    std::vector<Vector4> points;
    for (const Vector4& h : unit.control_points()) points.push_back({h.x * r, h.y * r, z * h.w, h.w});
    return Curve(NurbsCurve<Vector4>(unit.knot_vec(), points));
  };
  struct Case {
    const char* name;
    Surface first, second;
    Curve leader;
    // The exact tangent direction at a point of the curve.
    std::function<Vector3(const Point3&)> tangent;
  };
  // A polyline a little off the crossing of x² + y² = 4 and y² + z² = 2.25.
  std::vector<Point3> beside;
  for (double y = 0.05; y < 1.4; y += 0.1) beside.push_back({std::sqrt(4.0 - y * y) + 0.002, y, std::sqrt(2.25 - y * y) + 0.003});
  const Curve polyline(BsplineCurve<Point3>(KnotVec::uniform_knot(1, beside.size() - 1), beside));
  const auto across = [](const Point3& x) {  // the two cylinders' normals crossed
    return core::cross(Vector3{x.x, x.y, 0.0}, Vector3{0.0, x.y, x.z});
  };
  const Case cases[] = {
      {"plane and cylinder", Plane{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, upright, placed(2.05, 2.04),
       [](const Point3& x) { return Vector3{-x.y, x.x, 0.0}; }},
      {"cylinder and plane", upright, Plane{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, placed(2.05, 2.04),
       [](const Point3& x) { return Vector3{-x.y, x.x, 0.0}; }},
      {"crossing cylinders", upright, quarter_cylinder_along_x(1.5, -1.0, 6.0), polyline, across},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IntersectionCurve curve(c.first, c.second, c.leader);
    const auto [t0, t1] = c.leader.parameter_range();
    for (double f = 0.1; f < 1.0; f += 0.2) {
      const double t = t0 + f * (t1 - t0);
      const Point3 plain = shared::curve_point(*curve.surface0, *curve.surface1, *curve.leader, t,
                                               shared::EndSnap::BoundedEnds);
      const std::uint64_t closed_before = intersection_search_totals().closed_forms;
      EXPECT_EQ(curve.evaluate(t), plain);
      EXPECT_EQ(intersection_search_totals().closed_forms, closed_before);
      const Vector3 general = shared::curve_derivative(*curve.surface0, *curve.surface1, *curve.leader, t);
      const Vector3 d = curve.derivative(t);
      EXPECT_EQ(intersection_search_totals().closed_forms, closed_before + 1);
      EXPECT_LT(core::magnitude(d - general), 1e-5 * core::magnitude(general));
      const Vector3 exact = c.tangent(plain);
      EXPECT_LT(core::magnitude(core::cross(d, exact)) / (core::magnitude(d) * core::magnitude(exact)), 1e-12);
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::geometry
