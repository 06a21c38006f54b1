#include "kernel/solid/intersection/seeded_foot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kernel/geometry/analytic_nurbs.hpp"
#include "kernel/geometry/sphere.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/geometry/unit_circle.hpp"
#include "kernel/solid/intersection/boolean_curve.hpp"

namespace vantorel::kernel::solid {
namespace {

using core::Point2;
using core::Point3;
using core::Vector4;
using geometry::Surface;

constexpr std::size_t kTrials = 100;
// The foot-point iteration stops once a step moves u and v by at most 1e-6.
constexpr double kSearchTolerance = 1e-6;

// The rational cylinder of radius r about the z axis from z = 0 to z = h:
// u once round from +x (the seam at u = 0 and 1), v up.
Surface nurbs_cylinder(double r, double h) {
  std::vector<std::vector<Vector4>> rows;
  for (const Vector4& c : geometry::unit_circle().control_points())
    rows.push_back({{r * c.x, r * c.y, 0.0, c.w}, {r * c.x, r * c.y, h * c.w, c.w}});
  return geometry::NurbsSurface(geometry::unit_circle().knot_vec(),
                                geometry::KnotVec::bezier_knots(1), rows);
}

Surface nurbs_sphere() { return *geometry::nurbs_surface_from_sphere(geometry::Sphere{{0, 0, 0}, 1.0}); }

// The trough z = x² over [−1, 1]²: a point high above its axis has two
// equally near feet, one on either flank.
Surface trough() {
  std::vector<std::vector<Point3>> rows;
  for (const double x : {-1.0, 0.0, 1.0}) {
    const double z = x == 0.0 ? -1.0 : 1.0;
    rows.push_back({{x, -1.0, z}, {x, 1.0, z}});
  }
  return geometry::BsplineSurface<Point3>(geometry::KnotVec::bezier_knots(2),
                                          geometry::KnotVec::bezier_knots(1), rows);
}

struct Walk {
  std::string name;
  std::function<Surface()> surface;
  std::function<Point3(double)> point;  // over [0, 1]
  int steps;
  // Refusals the walk must meet (the fallback taken there).
  std::vector<SeedRefusal> expected_refusals;
  bool expects_seeded;
};

std::vector<Walk> walks() {
  const double off = 1.0005;  // a mesh's chord off the surface
  return {
      {"circle on a cylinder across its seam", [] { return nurbs_cylinder(1.0, 2.0); },
       [off](double s) {
         const double a = -1.0 + 2.0 * s;  // from −1 to 1 rad, through +x
         return Point3(off * std::cos(a), off * std::sin(a), 0.7);
       },
       120, {SeedRefusal::kOutside}, true},
      {"helix on a cylinder", [] { return nurbs_cylinder(1.0, 2.0); },
       [off](double s) {
         const double a = 0.3 + 11.0 * s;
         return Point3(off * std::cos(a), off * std::sin(a), 0.2 + 1.5 * s);
       },
       400, {SeedRefusal::kOutside}, true},
      {"meridian over a sphere's pole", nurbs_sphere,
       [](double s) {
         // Polar angle from −0.6 to 0.6 rad in the plane x = y, away from the seam.
         const double a = -0.6 + 1.2 * s, r = 0.999 * std::sqrt(0.5);
         return Point3(r * std::sin(a), r * std::sin(a), 0.999 * std::cos(a));
       },
       121, {SeedRefusal::kOutside}, true},
      // Above the focal line (z = ½) the feet sit on both flanks, and the
      // nearest one jumps from one flank to the other as x crosses 0.
      {"trough walked above its focal line", trough,
       [](double s) { return Point3(-0.2 + 0.4 * s, 0.1, 0.6); }, 61, {SeedRefusal::kFar}, false},
      {"trough walked just above its floor", trough,
       [](double s) {
         const double x = -0.8 + 1.6 * s;
         return Point3(x, 0.3 * s, x * x + 1e-3);
       },
       160, {}, true},
      {"points stepping over the patch's side", trough,
       [](double s) {
         const double x = 0.6 + 0.6 * s;  // from x = 0.6 out past x = 1
         return Point3(x, -0.2, x * x - 2e-3);
       },
       80, {SeedRefusal::kOutside}, true},
  };
}

TEST(SeededFoot, SeededFeetAreThePresearchedFeetAndTheFallbackAnswersTheRest) {
  for (const Walk& w : walks()) {
    const Surface s = w.surface();
    std::optional<Point2> previous;
    std::map<SeedRefusal, int> seen;
    for (int k = 0; k <= w.steps; ++k) {
      const Point3 p = w.point(static_cast<double>(k) / w.steps);
      const std::optional<Point2> presearched = geometry::nearest_parameter(s, p, std::nullopt, kTrials);
      if (previous) {
        const SeededFoot seeded = seeded_foot_point(s, p, *previous, kTrials);
        ++seen[seeded.refusal];
        EXPECT_EQ(seeded.uv.has_value(), seeded.refusal == SeedRefusal::kNone) << w.name;
        if (seeded.uv) {
          ASSERT_TRUE(presearched.has_value()) << w.name << " step " << k;
          EXPECT_NEAR(seeded.uv->x, presearched->x, kSearchTolerance) << w.name << " step " << k;
          EXPECT_NEAR(seeded.uv->y, presearched->y, kSearchTolerance) << w.name << " step " << k;
        }
      }
      previous = presearched;
    }
    if (w.expects_seeded) {
      EXPECT_GT(seen[SeedRefusal::kNone], w.steps / 2) << w.name;
    } else {
      EXPECT_EQ(seen[SeedRefusal::kNone], 0) << w.name;
    }
    for (const SeedRefusal r : w.expected_refusals) EXPECT_GT(seen[r], 0) << w.name;
  }
}

TEST(SeededFoot, ASeedFromAnotherBranchIsRefused) {
  // Seeds far along the circle or from the other flank of the trough: Newton
  // from them lands on another foot, or moves too far to be trusted.
  const Surface cylinder = nurbs_cylinder(1.0, 2.0);
  const SeededFoot across = seeded_foot_point(cylinder, {0.0, 1.0005, 1.0}, {0.75, 0.5}, kTrials);
  EXPECT_FALSE(across.uv.has_value());
  const Surface t = trough();
  const Point3 flank(0.4, 0.0, 0.16 + 1e-4);
  const SeededFoot other = seeded_foot_point(t, flank, {0.2, 0.5}, kTrials);
  EXPECT_FALSE(other.uv.has_value());
  EXPECT_EQ(seeded_foot_point(Surface(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                              {0.2, 0.3, 0.0}, {0.2, 0.3}, kTrials)
                .refusal,
            SeedRefusal::kNotSpline);
}

TEST(SeededFoot, SeededCrossingsOfACylinderAndAPlaneAreTheUnseededOnes) {
  // The circle where z = 0.7 cuts the cylinder, walked across the seam from
  // slightly outside as a mesh crossing would give it, each point seeded by
  // the one before.
  const Surface cylinder = nurbs_cylinder(1.0, 2.0);
  const Surface plane = geometry::Plane{{0, 0, 0.7}, {1, 0, 0.7}, {0, 1, 0.7}};
  std::optional<geometry::IntersectionPoint> seed;
  int seeded = 0;
  for (int k = 0; k <= 90; ++k) {
    const double a = -1.0 + k / 45.0;
    const Point3 p(1.0004 * std::cos(a), 1.0004 * std::sin(a), 0.7 + 1e-4);
    const core::Vector3 d(-std::sin(a), std::cos(a), 0.0);
    const std::optional<geometry::IntersectionPoint> unseeded =
        point_on_both_surfaces(cylinder, plane, p, d);
    ASSERT_TRUE(unseeded.has_value()) << k;
    if (seed) {
      if (auto near = point_on_both_surfaces_near(cylinder, plane, p, d, *seed)) {
        ++seeded;
        EXPECT_LE(core::distance(near->point, unseeded->point), 1e-9) << k;
        EXPECT_NEAR(near->parameter0.x, unseeded->parameter0.x, kSearchTolerance) << k;
      }
    }
    seed = unseeded;
  }
  EXPECT_GT(seeded, 60);
}

}  // namespace
}  // namespace vantorel::kernel::solid
