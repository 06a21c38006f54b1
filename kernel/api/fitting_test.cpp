#include "kernel/api/fitting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace vantorel::kernel::api {
namespace {

constexpr double kPi = std::numbers::pi;

struct Samples {
  std::vector<Point3> points;
  std::vector<Vector3> normals;
};

// A 4 × 4 grid on z = 2, normals +z (every second one flipped on request).
Samples flat_square(bool alternate = false) {
  Samples s;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      s.points.emplace_back(i, j, 2);
      s.normals.emplace_back(0, 0, alternate && (i + j) % 2 ? -3 : 3);
    }
  return s;
}

// Radius r about the z axis, heights 0 to 2, normals outward times `side`.
Samples cylinder_samples(double r, double side) {
  Samples s;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 8; ++i) {
      const double a = 2 * kPi * i / 8;
      s.points.emplace_back(r * std::cos(a), r * std::sin(a), k);
      s.normals.emplace_back(side * std::cos(a), side * std::sin(a), 0);
    }
  return s;
}

// A hemisphere of radius 10 about (1, 2, 3).
Samples hemisphere(double side) {
  Samples s;
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 6; ++i) {
      const double polar = kPi / 2 * k / 4, azimuth = 2 * kPi * i / 6;
      const Vector3 d(std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth),
                      std::cos(polar));
      s.points.push_back(Point3(1, 2, 3) + d * 10.0);
      s.normals.push_back(d * side);
    }
  return s;
}

void expect_near(const Vector3& got, const Vector3& want, double tol = 1e-9) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

std::optional<SurfaceFit> fit(const Samples& s, double d = 1e-6, double angle = 0.01) {
  return fit_analytic_surface(s.points, s.normals, d, angle);
}

TEST(AnalyticFitting, PlaneThroughTheCentroid) {
  const std::optional<SurfaceFit> plane = fit(flat_square());
  ASSERT_TRUE(plane);
  EXPECT_EQ(plane->kind, SurfaceFitKind::Plane);
  expect_near(*plane->normal, {0, 0, 1});
  expect_near(plane->point->to_vec(), {1.5, 1.5, 2});
  EXPECT_FALSE(plane->axis || plane->radius);
}

TEST(AnalyticFitting, CylinderWithNormalsOutwardOrInward) {
  for (const double side : {1.0, -1.0}) {
    const std::optional<SurfaceFit> cylinder = fit(cylinder_samples(5, side));
    ASSERT_TRUE(cylinder) << side;
    EXPECT_EQ(cylinder->kind, SurfaceFitKind::Cylinder);
    EXPECT_NEAR(std::abs(cylinder->axis->z), 1.0, 1e-12);
    EXPECT_NEAR(*cylinder->radius, 5.0, 1e-9);
    expect_near(cylinder->point->to_vec(), {0, 0, 1});
    EXPECT_FALSE(cylinder->normal);
  }
  // A radius no larger than the distance tolerance is no cylinder.
  EXPECT_FALSE(fit(cylinder_samples(0.01, 1), 0.05));
}

TEST(AnalyticFitting, SphereWithNormalsOutwardOrInward) {
  for (const double side : {1.0, -1.0}) {
    const std::optional<SurfaceFit> sphere = fit(hemisphere(side));
    ASSERT_TRUE(sphere) << side;
    EXPECT_EQ(sphere->kind, SurfaceFitKind::Sphere);
    EXPECT_NEAR(*sphere->radius, 10.0, 1e-9);
    expect_near(sphere->point->to_vec(), {1, 2, 3});
  }
}

TEST(AnalyticFitting, RefusedSampleSets) {
  Samples two = flat_square();
  two.points.resize(2);
  two.normals.resize(2);
  Samples short_normals = flat_square();
  short_normals.normals.pop_back();
  Samples zero_normal = flat_square();
  zero_normal.normals[5] = Vector3(0, 0, 0);
  Samples tilted = flat_square();
  tilted.normals[3] = Vector3(0, 0.1, 1);
  const std::vector<std::pair<const char*, Samples>> cases{
      {"two samples", two},
      {"a normal missing", short_normals},
      {"a zero normal", zero_normal},
      // not a plane, no cylinder axis, and flat points leave the sphere singular
      {"alternating normals", flat_square(true)},
      {"a normal beyond the angle", tilted},
  };
  for (const auto& [name, samples] : cases) EXPECT_FALSE(fit(samples)) << name;
}

// An angle tolerance of 0 still leaves the floor of the cosine and sine.
TEST(AnalyticFitting, ZeroAngleToleranceKeepsItsFloor) {
  Samples s = flat_square();
  s.normals[0] = Vector3(1e-7, 0, 1);  // cos = 1 − 5e-15
  EXPECT_TRUE(fit(s, 1e-6, 0.0));
  s.normals[0] = Vector3(1e-5, 0, 1);  // cos = 1 − 5e-11
  EXPECT_FALSE(fit(s, 1e-6, 0.0));
}

// A patch of the torus about `axis` through `centre`, tube centres R from
// it, tube radius r: azimuths φ over [0, dphi], tube angles ψ over
// [psi0, psi0 + dpsi] (ψ = 0 outward, π/2 along the axis), 5 × 5 samples,
// normals out of the tube times `side`.
Samples torus_patch(const Point3& centre, const Vector3& axis, double R, double r, double dphi, double psi0,
                    double dpsi, double side) {
  const Vector3 a = axis / core::magnitude(axis);
  const Vector3 u = perpendicular_unit_vector(a), v = core::cross(a, u);
  Samples s;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      const double phi = dphi * i / 4, psi = psi0 + dpsi * j / 4;
      const Vector3 out = u * std::cos(phi) + v * std::sin(phi);
      const Vector3 n = out * std::cos(psi) + a * std::sin(psi);
      s.points.push_back(centre + out * R + n * r);
      s.normals.push_back(n * side);
    }
  return s;
}

// Tori whole or in the quarter patches a round along a circular edge makes,
// tilted and off the origin, their normals either way: each is found with
// its axis, centre, tube radius and major radius. A sphere (tube centres on the axis), a
// cylinder and a torus bent beyond the tolerance are not tori.
TEST(AnalyticFitting, ToriByTheAxisEveryNormalMeets) {
  struct Case {
    const char* name;
    Point3 centre;
    Vector3 axis;
    double R, r, dphi, psi0, dpsi, side;
  };
  const Case cases[] = {
      {"whole tube, quarter turn", {0, 0, 0}, {0, 0, 1}, 10, 2, kPi / 2, 0, 2 * kPi, 1},
      {"rim round, inward normals", {1, -2, 9}, {0, 0, 1}, 4, 1, kPi / 2, 0, kPi / 2, -1},
      {"tilted corner round", {-30, 12, 5}, {1, 2, 3}, 4, 2, kPi / 2, 0, kPi / 2, 1},
      {"thin tube, short arc", {100, 100, 100}, {0, 1, 0}, 50, 0.5, 0.3, kPi / 4, kPi / 3, 1},
      {"inner side of the tube", {0, 0, 0}, {1, 0, 0}, 6, 5, kPi, kPi / 2, kPi, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Samples s = torus_patch(c.centre, c.axis, c.R, c.r, c.dphi, c.psi0, c.dpsi, c.side);
    const std::optional<SurfaceFit> torus = fit_torus(s.points, s.normals, 1e-7 * (c.R + c.r), 0.01);
    ASSERT_TRUE(torus);
    EXPECT_EQ(torus->kind, SurfaceFitKind::Torus);
    EXPECT_NEAR(*torus->radius, c.r, 1e-9 * c.R);
    ASSERT_TRUE(torus->major_radius);
    EXPECT_NEAR(*torus->major_radius, c.R, 1e-9 * c.R);
    const Vector3 a = c.axis / core::magnitude(c.axis);
    EXPECT_NEAR(std::abs(core::dot(*torus->axis, a)), 1.0, 1e-12);
    expect_near(torus->point->to_vec(), c.centre.to_vec(), 1e-8 * (c.R + c.r));
    EXPECT_FALSE(torus->normal);
  }
  Samples bent = torus_patch({0, 0, 0}, {0, 0, 1}, 10, 2, kPi / 2, 0, kPi / 2, 1);
  bent.points[12] = bent.points[12] + bent.normals[12] * 1e-4;
  const std::vector<std::pair<const char*, Samples>> refused{
      {"sphere", hemisphere(1)},
      {"cylinder", cylinder_samples(5, 1)},
      {"bent torus", bent},
      {"five samples", [] {
         Samples few = torus_patch({0, 0, 0}, {0, 0, 1}, 10, 2, kPi / 2, 0, kPi / 2, 1);
         few.points.resize(5);
         few.normals.resize(5);
         return few;
       }()},
  };
  for (const auto& [name, samples] : refused) EXPECT_FALSE(fit_torus(samples.points, samples.normals, 1e-6, 0.01)) << name;
}

TEST(CurveFitting, LinesAndCircles) {
  const std::vector<Point3> segment{{0, 0, 0}, {0.5, 0.5, 0}, {1, 1, 0}};
  const std::optional<CurveFit> line = fit_line_or_circle(segment, 1e-6);
  ASSERT_TRUE(line);
  ASSERT_TRUE(std::holds_alternative<CurveFit::Line>(line->shape));
  expect_near(std::get<CurveFit::Line>(line->shape).direction, {std::sqrt(0.5), std::sqrt(0.5), 0});

  EXPECT_TRUE(fit_line_or_circle(std::vector<Point3>{{0, 0, 0}, {1, 0, 0}}, 0.001));
  EXPECT_FALSE(fit_line_or_circle(std::vector<Point3>{{0, 0, 0}, {0.0005, 0, 0}}, 0.001));
  EXPECT_FALSE(fit_line_or_circle(std::vector<Point3>{{0, 0, 0}}, 0.001));
  EXPECT_FALSE(fit_line_or_circle(std::vector<Point3>{{0, 0, 0}, {1e-4, 0, 0}, {2e-4, 0, 0}}, 0.001));

  const auto arc = [](double from, double to, int count) {
    std::vector<Point3> points;
    for (int i = 0; i < count; ++i) {
      const double a = from + (to - from) * i / (count - 1);
      points.emplace_back(3 + 20 * std::cos(a), 4 + 20 * std::sin(a), 5);
    }
    return points;
  };
  for (const auto& points : {arc(0, kPi / 2, 9), arc(0, 2 * kPi, 13)}) {
    const std::optional<CurveFit> circle = fit_line_or_circle(points, 1e-6);
    ASSERT_TRUE(circle);
    ASSERT_TRUE(std::holds_alternative<CurveFit::Circle>(circle->shape));
    const auto& c = std::get<CurveFit::Circle>(circle->shape);
    EXPECT_NEAR(c.radius, 20.0, 1e-9);
    expect_near(c.center.to_vec(), {3, 4, 5});
    expect_near(c.normal, {0, 0, 1});  // the samples run counter-clockwise
  }
  std::vector<Point3> bent = arc(0, kPi / 2, 9);
  bent[4].z += 0.01;
  EXPECT_FALSE(fit_line_or_circle(bent, 1e-3));
}

TEST(CurveFitting, PerpendicularUnitVector) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  expect_near(perpendicular_unit_vector({1, 0, 0}), {0, 1, 0}, 0.0);
  expect_near(perpendicular_unit_vector({0, 0, 1}), {1, 0, 0}, 0.0);
  expect_near(perpendicular_unit_vector({nan, 0, 0}), {0, 0, 1}, 0.0);
  const Vector3 v = core::normalize(Vector3(1, 2, 3));
  const Vector3 w = perpendicular_unit_vector(v);
  EXPECT_NEAR(core::dot(v, w), 0.0, 1e-15);
  EXPECT_NEAR(core::magnitude(w), 1.0, 1e-15);
}

}  // namespace
}  // namespace vantorel::kernel::api
