#include "kernel/geometry/extrusion_crossing.hpp"

#include <gtest/gtest.h>

#include <bit>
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
#include "kernel/solid/loops_store/testing/pair_intersection_test_surfaces.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Point2;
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

// The crossing of the plane z = 2 with the quarter cylinder of radius 2 at
// angle a about the axis, and the plane across the arc there (through the
// point lifted a little off it, normal along the arc) that finds it.
struct ArcPlane {
  Point3 p;
  Vector3 d;
};
ArcPlane across_arc(double a) { return {{2.0 * std::cos(a), 2.0 * std::sin(a), 2.004}, {-std::sin(a), std::cos(a), 0}}; }
Point3 on_arc(double a) { return {2.0 * std::cos(a), 2.0 * std::sin(a), 2.0}; }

// The found crossing at angle a: its seed.
PlaneExtrusionCrossing::Seed found_at(const PlaneExtrusionCrossing& crossing, double a) {
  std::optional<PlaneExtrusionCrossing::Seed> seed;
  const ArcPlane q = across_arc(a);
  EXPECT_TRUE(crossing.point_in_plane(q.p, q.d, seed));
  return seed.value_or(PlaneExtrusionCrossing::Seed{-1.0, {}});
}

// A point between two found crossings starts where they place it and lands
// on the point the neighbour's start finds: the bracket alone must find it
// (the neighbour given is off the curve's range, so it cannot answer), and
// the new seed is the answer's, as point_at makes it.
TEST(PlaneExtrusionCrossing, ABracketedStartFindsTheNeighboursPoint) {
  const Surface side = quarter_cylinder(2.0, -1.0, 6.0);
  const auto crossing = PlaneExtrusionCrossing::of(Plane{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, side);
  ASSERT_TRUE(crossing);
  for (const double a : {0.08, 0.4, 0.785, 1.2, 1.5}) {
    SCOPED_TRACE(a);
    const PlaneExtrusionCrossing::Seed before = found_at(*crossing, a - 0.06), after = found_at(*crossing, a + 0.04);
    const ArcPlane q = across_arc(a + 0.003);
    std::optional<PlaneExtrusionCrossing::Seed> neighbour = before;
    const std::optional<IntersectionPoint> old = crossing->point_in_plane(q.p, q.d, neighbour);
    ASSERT_TRUE(old);
    std::optional<PlaneExtrusionCrossing::Seed> off_range = PlaneExtrusionCrossing::Seed{-1.0, {}};
    const std::optional<IntersectionPoint> x = crossing->point_in_plane(q.p, q.d, off_range, {before, after});
    ASSERT_TRUE(x);
    EXPECT_LT(core::distance(x->point, old->point), 1e-14);
    EXPECT_LT(core::distance(x->point, on_arc(a + 0.003)), 1e-14);
    EXPECT_LT(core::distance(x->parameter1, old->parameter1), 1e-14);
    ASSERT_TRUE(off_range);
    EXPECT_EQ(off_range->point, crossing->point_at(off_range->s));
    EXPECT_EQ(off_range->point, x->point);
  }
}

// Searches settle on a step small enough that the one after it would only
// move them within rounding: over brackets from a tenth of the arc down to
// a ten-thousandth, on a level and a tilted plane, the bracketed answer and
// the one from the bracket's first crossing as neighbour agree within a few
// units in the last place of their coordinates and lie in their search
// plane as closely (on the level plane, on the exact crossing too).
TEST(PlaneExtrusionCrossing, SettledAnswersAreConvergedToRounding) {
  const Surface side = quarter_cylinder(2.0, -1.0, 6.0);
  const CutCase cases[] = {
      {"level", Plane{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, 0.0},
      {"tilted", Plane{{0, 0, 2}, {1, 0, 2.3}, {0, 1, 2}}, 0.3},
  };
  // The crossing's plane through the point lifted off the arc at angle a,
  // normal along the arc's tangent there.
  const auto across = [](const CutCase& c, double a) {
    return std::pair{Point3{2.01 * std::cos(a), 2.01 * std::sin(a), 2.0 + c.slope * 2.01 * std::cos(a) + 0.004},
                     Vector3{-std::sin(a), std::cos(a), -c.slope * std::sin(a)}};
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto crossing = PlaneExtrusionCrossing::of(c.plane, side);
    ASSERT_TRUE(crossing);
    const auto found = [&](double a) {
      std::optional<PlaneExtrusionCrossing::Seed> seed;
      const auto [p, d] = across(c, a);
      EXPECT_TRUE(crossing->point_in_plane(p, d, seed));
      return seed.value_or(PlaneExtrusionCrossing::Seed{-1.0, {}});
    };
    for (const double width : {0.15, 0.03, 0.006, 0.001, 2e-4}) {
      for (double a = 0.1; a + width < 1.5; a += 0.13) {
        const PlaneExtrusionCrossing::Seed before = found(a), after = found(a + width);
        for (const double f : {0.3, 0.5, 0.61}) {
          SCOPED_TRACE(::testing::Message() << "width " << width << " a " << a << " f " << f);
          const auto [p, d] = across(c, a + f * width);
          std::optional<PlaneExtrusionCrossing::Seed> neighbour = before, off_range = PlaneExtrusionCrossing::Seed{-1.0, {}};
          const std::optional<IntersectionPoint> seeded = crossing->point_in_plane(p, d, neighbour);
          const std::optional<IntersectionPoint> x = crossing->point_in_plane(p, d, off_range, {before, after});
          ASSERT_TRUE(seeded && x);
          EXPECT_LT(core::distance(x->point, seeded->point), 4e-15);
          EXPECT_LT(std::abs(core::dot(x->point - p, d)), 4e-15);
          EXPECT_LT(std::abs(core::dot(seeded->point - p, d)), 4e-15);
          if (c.slope == 0.0) {
            EXPECT_LT(core::distance(x->point, on_arc(a + f * width)), 4e-15);
          }
        }
      }
    }
  }
}

// A search without a neighbour starts from the scan, refined between the
// nearest sample's neighbours: it lands on the point a neighbour's start
// finds, for points on a sample, between samples and at the arc's ends.
TEST(PlaneExtrusionCrossing, AScannedStartFindsTheNeighboursPoint) {
  const Surface side = quarter_cylinder(2.0, -1.0, 6.0);
  const auto crossing = PlaneExtrusionCrossing::of(Plane{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, side);
  ASSERT_TRUE(crossing);
  for (const double a : {0.0005, 0.3, 0.7853981633974483, 1.0123, 1.57}) {
    SCOPED_TRACE(a);
    const ArcPlane q = across_arc(a);
    std::optional<PlaneExtrusionCrossing::Seed> none, neighbour = found_at(*crossing, a + 0.0004);
    const std::optional<IntersectionPoint> scanned = crossing->point_in_plane(q.p, q.d, none);
    const std::optional<IntersectionPoint> seeded = crossing->point_in_plane(q.p, q.d, neighbour);
    ASSERT_TRUE(scanned && seeded);
    EXPECT_LT(core::distance(scanned->point, seeded->point), 1e-14);
    EXPECT_LT(core::distance(scanned->point, on_arc(a)), 1e-14);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->point, crossing->point_at(none->s));
  }
}

// Where the bracket could pick another root than the neighbour's start, the
// neighbour decides: here the plane through p nearly along the arc at 45°
// crosses it twice, 2ε apart, and the chord of the bracket meets the plane
// beside the far crossing; the near one must come back, from the neighbour.
// A bracket the plane does not pass between, or across more of the curve
// than a straight interpolation follows, is not used either: with no usable
// neighbour there is then no answer.
TEST(PlaneExtrusionCrossing, ABracketNeverTradesTheNearRootForAnother) {
  const Surface side = quarter_cylinder(2.0, -1.0, 6.0);
  const auto crossing = PlaneExtrusionCrossing::of(Plane{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, side);
  ASSERT_TRUE(crossing);
  const double middle = std::numbers::pi / 4, e = 0.02;
  const Vector3 radial{std::cos(middle), std::sin(middle), 0};
  const Point3 near = on_arc(middle + e);
  std::optional<PlaneExtrusionCrossing::Seed> neighbour = found_at(*crossing, middle + 2 * e);
  const std::optional<IntersectionPoint> x = crossing->point_in_plane(
      near + Vector3{0, 0, 0.004}, radial, neighbour,
      {found_at(*crossing, middle - 1.5 * e), found_at(*crossing, middle - 0.5 * e)});
  ASSERT_TRUE(x);
  EXPECT_LT(core::distance(x->point, near), 1e-12);

  struct Refused {
    const char* name;
    double before, after;  // angles of the bracket's crossings
  };
  for (const Refused& c : {Refused{"too far apart", 0.1, 1.4}, Refused{"ends swapped far apart", 1.4, 0.1},
                           Refused{"both on one side", 0.6, 0.7}}) {
    SCOPED_TRACE(c.name);
    const ArcPlane q = across_arc(0.75);
    const PlaneExtrusionCrossing::Bracket bracket{found_at(*crossing, c.before), found_at(*crossing, c.after)};
    std::optional<PlaneExtrusionCrossing::Seed> off_range = PlaneExtrusionCrossing::Seed{-1.0, {}};
    EXPECT_FALSE(crossing->point_in_plane(q.p, q.d, off_range, bracket));
    std::optional<PlaneExtrusionCrossing::Seed> usable = found_at(*crossing, 0.7);
    const std::optional<IntersectionPoint> y = crossing->point_in_plane(q.p, q.d, usable, bracket);
    ASSERT_TRUE(y);
    EXPECT_LT(core::distance(y->point, on_arc(0.75)), 1e-12);
  }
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

// The plane's (u, v) of a point x on it, solved afresh from the plane's
// three points for every point.
Point2 plane_parameters_of(const Plane& plane, const Point3& x) {
  const Vector3 a = plane.p - plane.o, b = plane.q - plane.o, d = x - plane.o;
  const double aa = core::dot(a, a), ab = core::dot(a, b), bb = core::dot(b, b);
  const double ad = core::dot(a, d), bd = core::dot(b, d);
  const double det = aa * bb - ab * ab;
  return Point2((ad * bb - ab * bd) / det, (aa * bd - ab * ad) / det);
}

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The crossing's plane parameters are the fresh solve's bit for bit, with
// the plane either surface and frames far from orthonormal (long, skewed,
// reversed edges, an origin away from the crossing), where the Gram terms
// do not cancel.
TEST(PlaneExtrusionCrossing, PlaneParametersAreTheFreshSolvesBitForBit) {
  const Surface side = quarter_cylinder(2.0, -1.0, 6.0);
  const Plane planes[] = {
      {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}},
      {{0.3, -7.1, 2}, {-4.7, 3.3, 2}, {11.0, 9.5, 2}},
      {{5, 5, 1.5}, {5.001, 5, 1.5003}, {4.9, 5.2, 1.5}},
      {{-2, 1, 2.6}, {3, 1, 1.1}, {-1.5, 4, 2.45}},
  };
  for (const Plane& plane : planes) {
    for (const bool plane_first : {true, false}) {
      SCOPED_TRACE(::testing::Message() << plane.p.x << (plane_first ? " first" : " second"));
      const auto crossing = plane_first ? PlaneExtrusionCrossing::of(plane, side) : PlaneExtrusionCrossing::of(side, plane);
      ASSERT_TRUE(crossing);
      std::optional<PlaneExtrusionCrossing::Seed> seed;
      int found = 0;
      for (double a = 0.05; a < std::numbers::pi / 2; a += 0.1) {
        const Point3 p{2.02 * std::cos(a), 2.02 * std::sin(a), 2.0};
        const std::optional<IntersectionPoint> x = crossing->point_in_plane(p, {-std::sin(a), std::cos(a), 0.0}, seed);
        if (!x) continue;
        ++found;
        const Point2 on_plane = plane_first ? x->parameter0 : x->parameter1;
        const Point2 fresh = plane_parameters_of(plane, x->point);
        EXPECT_TRUE(same_bits(on_plane.x, fresh.x) && same_bits(on_plane.y, fresh.y)) << a;
        EXPECT_LT(core::distance(Surface(plane).evaluate(on_plane.x, on_plane.y), x->point), 1e-12) << a;
      }
      EXPECT_GT(found, 10);
    }
  }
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

// The crossing of x² + y² = 4 and y² + z² = 2.25 at height y, its tangent
// and its curvature's direction, and the seed of the crossing found there.
Point3 crossing_at(double y) { return {std::sqrt(4.0 - y * y), y, std::sqrt(2.25 - y * y)}; }
Vector3 tangent_at(double y) { return {-y / std::sqrt(4.0 - y * y), 1.0, -y / std::sqrt(2.25 - y * y)}; }
Vector3 bend_at(double y) {
  const Vector3 t = tangent_at(y);
  const Vector3 second{-4.0 / std::pow(4.0 - y * y, 1.5), 0.0, -2.25 / std::pow(2.25 - y * y, 1.5)};
  return second - t * (core::dot(second, t) / core::dot(t, t));
}
ExtrusionPairCrossing::Seed pair_found_at(const ExtrusionPairCrossing& crossing, double y) {
  std::optional<ExtrusionPairCrossing::Seed> seed;
  EXPECT_TRUE(crossing.point_in_plane(crossing_at(y) + Vector3{0.003, -0.002, 0.004}, tangent_at(y), seed));
  return seed.value_or(ExtrusionPairCrossing::Seed{-1.0, -1.0, {}});
}

// As for a plane: the bracket alone finds the neighbour's point, and where
// the plane runs nearly along the crossing (through the point at y0 + e,
// across the curve's bend at y0, so it crosses it again near y0 − e) with
// the bracket's chord meeting it beside that other crossing, the
// neighbour's near one comes back.
TEST(ExtrusionPairCrossing, ABracketedStartFindsTheNeighboursPointAndNoOther) {
  const Surface upright = quarter_cylinder(2.0, -1.0, 6.0);
  const Surface lying = quarter_cylinder_along_x(1.5, -1.0, 6.0);
  const Surface swapped = quarter_cylinder_along_x_swapped(1.5, -1.0, 6.0);
  for (const auto& [first, second] : {std::pair{upright, lying}, std::pair{swapped, upright}}) {
    const std::optional<ExtrusionPairCrossing> crossing = ExtrusionPairCrossing::of(first, second);
    ASSERT_TRUE(crossing);
    for (const double y : {0.1, 0.7, 1.3}) {
      SCOPED_TRACE(y);
      const ExtrusionPairCrossing::Seed before = pair_found_at(*crossing, y - 0.06), after = pair_found_at(*crossing, y + 0.04);
      const Point3 p = crossing_at(y + 0.003) + Vector3{0.003, -0.002, 0.004};
      std::optional<ExtrusionPairCrossing::Seed> neighbour = before;
      const std::optional<IntersectionPoint> old = crossing->point_in_plane(p, tangent_at(y + 0.003), neighbour);
      ASSERT_TRUE(old);
      std::optional<ExtrusionPairCrossing::Seed> off_range = ExtrusionPairCrossing::Seed{-1.0, -1.0, {}};
      const std::optional<IntersectionPoint> x =
          crossing->point_in_plane(p, tangent_at(y + 0.003), off_range, {before, after});
      ASSERT_TRUE(x);
      EXPECT_LT(core::distance(x->point, old->point), 1e-14);
      ASSERT_TRUE(off_range);
      EXPECT_EQ(off_range->point, crossing->point_at(off_range->s, off_range->r));
    }
    const double y0 = 0.7, e = 0.02;
    std::optional<ExtrusionPairCrossing::Seed> neighbour = pair_found_at(*crossing, y0 + 2 * e);
    const std::optional<IntersectionPoint> x =
        crossing->point_in_plane(crossing_at(y0 + e), bend_at(y0), neighbour,
                                 {pair_found_at(*crossing, y0 - 1.5 * e), pair_found_at(*crossing, y0 - 0.5 * e)});
    ASSERT_TRUE(x);
    EXPECT_LT(core::distance(x->point, crossing_at(y0 + e)), 1e-12);
  }
}

// As for the plane's form: over brackets from a tenth of the crossing down
// to a ten-thousandth, the bracketed and the seeded answer agree within a
// few units in the last place and lie in their search plane as closely.
TEST(ExtrusionPairCrossing, SettledAnswersAreConvergedToRounding) {
  const std::optional<ExtrusionPairCrossing> crossing =
      ExtrusionPairCrossing::of(quarter_cylinder(2.0, -1.0, 6.0), quarter_cylinder_along_x(1.5, -1.0, 6.0));
  ASSERT_TRUE(crossing);
  for (const double width : {0.15, 0.03, 0.006, 0.001, 2e-4}) {
    for (double y = 0.1; y + width < 1.4; y += 0.11) {
      const ExtrusionPairCrossing::Seed before = pair_found_at(*crossing, y), after = pair_found_at(*crossing, y + width);
      for (const double f : {0.3, 0.5, 0.61}) {
        SCOPED_TRACE(::testing::Message() << "width " << width << " y " << y << " f " << f);
        const Point3 p = crossing_at(y + f * width) + Vector3{0.003, -0.002, 0.004};
        const Vector3 d = tangent_at(y + f * width);
        std::optional<ExtrusionPairCrossing::Seed> neighbour = before, off_range = ExtrusionPairCrossing::Seed{-1.0, -1.0, {}};
        const std::optional<IntersectionPoint> seeded = crossing->point_in_plane(p, d, neighbour);
        const std::optional<IntersectionPoint> x = crossing->point_in_plane(p, d, off_range, {before, after});
        ASSERT_TRUE(seeded && x);
        EXPECT_LT(core::distance(x->point, seeded->point), 4e-15);
        EXPECT_LT(std::abs(core::dot(x->point - p, d)), 4e-15 * core::magnitude(d));
        EXPECT_LT(std::abs(core::dot(seeded->point - p, d)), 4e-15 * core::magnitude(d));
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
