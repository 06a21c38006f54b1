#include "kernel/solid/intersection/seeded_foot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <variant>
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

// Newton from the seed, as a seeded search would run it, with the
// certificate's verdict on its answer.
SeedRefusal seeded_foot(const Surface& s, const Point3& p, const Point2& seed, std::optional<Point2>& uv) {
  uv = geometry::nearest_parameter(s, p, seed, kTrials);
  if (!uv) return SeedRefusal::kFar;
  const SeedRefusal r = seeded_parameter_refusal(s, p, seed, *uv);
  if (r != SeedRefusal::kNone) uv.reset();
  return r;
}

TEST(SeededFoot, CertifiedSeededFeetAreThePresearchedFeetAndTheRestIsRefused) {
  for (const Walk& w : walks()) {
    const Surface s = w.surface();
    std::optional<Point2> previous;
    std::map<SeedRefusal, int> seen;
    for (int k = 0; k <= w.steps; ++k) {
      const Point3 p = w.point(static_cast<double>(k) / w.steps);
      const std::optional<Point2> presearched = geometry::nearest_parameter(s, p, std::nullopt, kTrials);
      if (previous) {
        std::optional<Point2> seeded;
        ++seen[seeded_foot(s, p, *previous, seeded)];
        if (seeded) {
          ASSERT_TRUE(presearched.has_value()) << w.name << " step " << k;
          EXPECT_NEAR(seeded->x, presearched->x, kSearchTolerance) << w.name << " step " << k;
          EXPECT_NEAR(seeded->y, presearched->y, kSearchTolerance) << w.name << " step " << k;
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
  std::optional<Point2> uv;
  EXPECT_NE(seeded_foot(cylinder, {0.0, 1.0005, 1.0}, {0.75, 0.5}, uv), SeedRefusal::kNone);
  EXPECT_NE(seeded_foot(trough(), {0.4, 0.0, 0.16 + 1e-4}, {0.2, 0.5}, uv), SeedRefusal::kNone);
  EXPECT_EQ(seeded_parameter_refusal(Surface(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                     {0.2, 0.3, 0.0}, {0.2, 0.3}, {0.2, 0.3}),
            SeedRefusal::kNotSpline);
}

// The cylinder of radius r about the x axis from x = −2 to x = 2.
Surface nurbs_cylinder_along_x(double r) {
  std::vector<std::vector<Vector4>> rows;
  for (const Vector4& c : geometry::unit_circle().control_points())
    rows.push_back({{-2.0 * c.w, r * c.x, r * c.y, c.w}, {2.0 * c.w, r * c.x, r * c.y, c.w}});
  return geometry::NurbsSurface(geometry::unit_circle().knot_vec(),
                                geometry::KnotVec::bezier_knots(1), rows);
}

Surface plane_through(const Point3& o, const core::Vector3& u, const core::Vector3& v) {
  return geometry::Plane{o, o + u, o + v};
}

struct CrossingWalk {
  std::string name;
  std::function<Surface()> surface0, surface1;
  std::function<Point3(double)> curve;  // on both surfaces, over [0, 1]
  int steps;
  bool expects_seeded;
};

std::vector<CrossingWalk> crossing_walks() {
  const auto circle = [](double r, double z, double from, double to) {
    return [=](double s) {
      const double a = from + (to - from) * s;
      return Point3(r * std::cos(a), r * std::sin(a), z);
    };
  };
  return {
      {"cylinder and plane, across the seam", [] { return nurbs_cylinder(1.0, 2.0); },
       [] { return plane_through({0, 0, 0.7}, {1, 0, 0}, {0, 1, 0}); }, circle(1.0, 0.7, -1.0, 1.0),
       90, true},
      {"cylinder and tilted plane, once round", [] { return nurbs_cylinder(1.0, 2.0); },
       [] { return plane_through({0, 0, 1.0}, {1, 0, -0.3}, {0, 1, 0}); },
       [](double s) {
         const double a = 0.2 + 6.2 * s;
         return Point3(std::cos(a), std::sin(a), 1.0 - 0.3 * std::cos(a));
       },
       150, true},
      {"cylinder and plane a hair above its base", [] { return nurbs_cylinder(1.0, 2.0); },
       [] { return plane_through({0, 0, 0.01}, {1, 0, 0}, {0, 1, 0}); }, circle(1.0, 0.01, 0.3, 2.0),
       60, false},
      {"sphere and plane beside its pole", nurbs_sphere,
       [] { return plane_through({0, 0, 0.999}, {1, 0, 0}, {0, 1, 0}); },
       circle(std::sqrt(1.0 - 0.999 * 0.999), 0.999, 0.3, 2.0), 60, false},
      {"sphere and plane, across the seam", nurbs_sphere,
       [] { return plane_through({0, 0, 0.5}, {1, 0, 0}, {0, 1, 0}); },
       circle(std::sqrt(0.75), 0.5, -1.5, 1.5), 100, true},
      {"two crossing cylinders", [] { return nurbs_cylinder(1.0, 2.0); },
       [] { return nurbs_cylinder_along_x(0.8); },
       [](double s) {
         // Shifted up by 1 so the curve lies inside the first cylinder's height.
         const double a = 0.3 + 5.5 * s, y = 0.8 * std::cos(a), z = 0.8 * std::sin(a);
         return Point3(std::sqrt(1.0 - y * y), y, z + 1.0);
       },
       160, true},
  };
}

TEST(SeededFoot, SeededCrossingPointsAreTheUnseededOnes) {
  // Each leader point lies a mesh's chord off the curve, and the walk seeds
  // every point by the one found before it.
  const core::Vector3 off(1e-4, -2e-4, 1.5e-4);
  for (const CrossingWalk& w : crossing_walks()) {
    Surface s0 = w.surface0(), s1 = w.surface1();
    if (w.name == "two crossing cylinders") {
      // The second cylinder moved up with the curve.
      auto& nurbs = std::get<geometry::NurbsSurface>(s1.kind);
      std::vector<std::vector<Vector4>> rows = nurbs.control_points();
      for (auto& row : rows)
        for (Vector4& c : row) c.z += c.w;
      s1 = geometry::NurbsSurface(nurbs.u_knot_vec(), nurbs.v_knot_vec(), rows);
    }
    std::optional<geometry::IntersectionPoint> seed;
    int seeded = 0;
    for (int k = 0; k <= w.steps; ++k) {
      const double t = static_cast<double>(k) / w.steps;
      const Point3 p = w.curve(t) + off;
      const core::Vector3 d = w.curve(t + 1e-4) - w.curve(t - 1e-4);
      const std::optional<geometry::IntersectionPoint> unseeded = point_on_both_surfaces(s0, s1, p, d);
      ASSERT_TRUE(unseeded.has_value()) << w.name << " step " << k;
      if (seed) {
        if (auto near = point_on_both_surfaces_near(s0, s1, p, d, *seed)) {
          ++seeded;
          EXPECT_LE(core::distance(near->point, unseeded->point), 1e-9) << w.name << " step " << k;
          for (const auto& [a, b] : {std::pair{near->parameter0, unseeded->parameter0},
                                     std::pair{near->parameter1, unseeded->parameter1}}) {
            EXPECT_NEAR(a.x, b.x, kSearchTolerance) << w.name << " step " << k;
            EXPECT_NEAR(a.y, b.y, kSearchTolerance) << w.name << " step " << k;
          }
        }
      }
      seed = unseeded;
    }
    if (w.expects_seeded) {
      EXPECT_GT(seeded, w.steps / 2) << w.name;
    } else {
      EXPECT_EQ(seeded, 0) << w.name;
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::solid
