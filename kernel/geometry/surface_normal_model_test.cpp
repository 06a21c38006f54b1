#include "kernel/geometry/surface_normal_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/geometry/testing/surface_search_test_fixtures.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Matrix4;
using testing::expect_near;
using testing::finite;
using testing::kTestPi;

TEST(ModelSurfaceNormal, IsAUnitVectorAlongTheCrossProductOfThePartials) {
  testing::Lcg random(7);
  for (const auto& [name, surface] : testing::every_kind()) {
    for (int k = 0; k < 12; ++k) {
      const Point2 uv =
          testing::interior(surface, random.uniform(0.1, 0.9), random.uniform(0.1, 0.9));
      const Vector3 n = normal(surface, uv.x, uv.y);
      const Vector3 su = surface.u_derivative(uv.x, uv.y), sv = surface.v_derivative(uv.x, uv.y);
      const Vector3 cross = core::cross(su, sv);
      ASSERT_NEAR(core::magnitude(n), 1.0, 1e-12) << name;
      EXPECT_NEAR(core::dot(n, su), 0.0, 1e-9 * core::magnitude(su)) << name;
      EXPECT_NEAR(core::dot(n, sv), 0.0, 1e-9 * core::magnitude(sv)) << name;
      // Same sense as S_u × S_v: catches a lost mirror sign, a forgotten
      // negation under exchanged parameters and the spindle torus's turn.
      EXPECT_NEAR(core::dot(n, cross), core::magnitude(cross), 1e-9 * core::magnitude(cross))
          << name << " at " << uv.x << ", " << uv.y;
    }
  }
}

TEST(ModelSurfaceNormal, ExchangedParametersReverseThePlacedNormal) {
  for (int which = 0; which < 3; ++which) {
    const Matrix4 m = testing::placement(which);
    const std::vector<std::pair<Surface, Surface>> pairs{
        {testing::test_revolution(true, m), testing::test_revolution(false, m)},
        {testing::test_sphere(true, m), testing::test_sphere(false, m)},
        {testing::test_torus(true, m), testing::test_torus(false, m)}};
    for (const auto& [forward, exchanged] : pairs)
      expect_near(normal(exchanged, 1.1, 0.3), -normal(forward, 0.3, 1.1), 1e-14,
                  testing::placement_name(which));
  }
}

TEST(ModelSurfaceNormal, SphereWorkedValues) {
  const Surface sphere = SphericalSurface{{{0, 0, 0}, 1.0}, Matrix4::identity(), true};
  expect_near(normal(sphere, kTestPi / 2, 0), {1, 0, 0}, 1e-15, "identity");
  const Surface exchanged = SphericalSurface{{{0, 0, 0}, 1.0}, Matrix4::identity(), false};
  expect_near(normal(exchanged, 0, kTestPi / 2), {-1, 0, 0}, 1e-15, "orientation false");
  const Surface scaled = SphericalSurface{{{0, 0, 0}, 1.0}, Matrix4::from_scale(2), true};
  expect_near(normal(scaled, kTestPi / 2, 0), {1, 0, 0}, 1e-15, "uniform scale");
  // The mirror moves the point to (−1, 0, 0) but the normal follows the
  // mirrored parameterisation, not the outside of the ball.
  const Surface mirrored =
      SphericalSurface{{{0, 0, 0}, 1.0}, Matrix4::from_nonuniform_scale(-1, 1, 1), true};
  expect_near(mirrored.evaluate(kTestPi / 2, 0), {-1, 0, 0}, 1e-15, "mirrored point");
  expect_near(normal(mirrored, kTestPi / 2, 0), {1, 0, 0}, 1e-15, "mirrored normal");
}

TEST(ModelSurfaceNormal, SingularPlacementStops) {
  Matrix4 flat = Matrix4::identity();
  flat.cols[1] = {0, 0, 0, 0};
  const Surface sphere = SphericalSurface{{{0, 0, 0}, 1.0}, flat, true};
  EXPECT_EQ(testing::stop_text([&] { normal(sphere, 1, 1); }), "invalid transform");
  EXPECT_EQ(testing::stop_text([&] { (void)robust_normal(sphere, 1, 1); }), "invalid transform");
}

TEST(ModelSurfaceNormal, RevolutionPolesGiveTheAxisAtEveryAngle) {
  const Surface forward = testing::revolved_half_circle();
  for (const double theta : {0.0, 1.0, 2.5, 5.0}) {
    expect_near(normal(forward, 0.0, theta), {0, 0, 1}, 1e-12, "start pole");
    expect_near(normal(forward, 1.0, theta), {0, 0, -1}, 1e-12, "end pole");
    // Just inside the range the general rule agrees with the pole's limit.
    expect_near(normal(forward, 2e-6, theta), {0, 0, 1}, 1e-4, "near the start pole");
  }
  // Under a placement the pole normal is carried like any other.
  const Surface placed = testing::revolved_half_circle(true, testing::similar_placement());
  const Vector3 axis = core::normalize(core::transform_vector(testing::similar_placement(), {0, 0, 1}));
  expect_near(normal(placed, 0.0, 0.7), axis, 1e-12, "placed pole");
}

TEST(ModelSurfaceNormal, SpindleTorusTurnsOnItsInnerPart) {
  const Torus spindle{{0, 0, 0}, 1.0, 2.0};
  // At ψ = π, R + r·cos ψ = −1 < 0: the formula's (−1, 0, 0) is reversed.
  expect_near(torus_entity_normal(spindle, 0.0, kTestPi), {1, 0, 0}, 1e-15, "spindle");
  const Torus ring{{0, 0, 0}, 2.0, 1.0};
  expect_near(torus_entity_normal(ring, 0.0, kTestPi), {-1, 0, 0}, 1e-15, "ring");
}

TEST(ModelSurfaceNormal, DegenerateRulesGiveNonFiniteComponents) {
  const Surface flat_plane = Plane{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  EXPECT_FALSE(finite(normal(flat_plane, 0.3, 0.3)));
  // A profile that crosses the axis away from its ends.
  const Surface crossing = RevolutedCurve{
      {Line<Point3>{{-1, 0, 0}, {1, 0, 2}}, {{0, 0, 0}, {0, 0, 1}}}, Matrix4::identity(), true};
  EXPECT_FALSE(finite(normal(crossing, 0.5, 1.0)));
}

TEST(RobustNormal, KeepsGoodNormalsAndRepairsDegenerateOnes) {
  const Surface sphere = SphericalSurface{{{0, 0, 0}, 1.0}, Matrix4::identity(), true};
  expect_near(*robust_normal(sphere, 1.0, 2.0), normal(sphere, 1.0, 2.0), 1e-15, "regular point");
  // At the pole S_v vanishes: the exact (0, 0, 1) is refused and the mean of
  // the samples around it stands in, a hair off the axis.
  const std::optional<Vector3> pole = robust_normal(sphere, 0.0, 1.0);
  ASSERT_TRUE(pole.has_value());
  EXPECT_NEAR(core::magnitude(*pole), 1.0, 1e-12);
  EXPECT_GT(pole->z, 1.0 - 1e-6);
  EXPECT_NE(*pole, (Vector3{0, 0, 1}));

  // The revolution's pole rule gives a finite normal there, but S_θ = 0.
  const Surface revolved = testing::revolved_half_circle();
  const std::optional<Vector3> revolved_pole = robust_normal(revolved, 0.0, 1.0);
  ASSERT_TRUE(revolved_pole.has_value());
  EXPECT_GT(revolved_pole->z, 1.0 - 1e-6);

  const Surface flat_plane = Plane{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  EXPECT_FALSE(robust_normal(flat_plane, 0.5, 0.5).has_value());
}

TEST(RobustNormal, AveragesSamplesAtAConeApex) {
  // The apex at t0 is a pole: S_θ = 0 there, so the samples decide; half of
  // them are clamped onto t0 itself.
  const Surface cone = RevolutedCurve{
      {Line<Point3>{{0, 0, 0}, {1, 0, 1}}, {{0, 0, 0}, {0, 0, 1}}}, Matrix4::identity(), true};
  const std::optional<Vector3> n = robust_normal(cone, 0.0, 0.0);
  ASSERT_TRUE(n.has_value());
  expect_near(*n, core::normalize(Vector3{-1, 0, 1}), 1e-3, "apex");
  // Where the profile crosses the axis inside its range, the normals on the
  // two nappes cancel at every scale: no normal.
  const Surface double_cone = RevolutedCurve{
      {Line<Point3>{{-1, 0, 0}, {1, 0, 2}}, {{0, 0, 0}, {0, 0, 1}}}, Matrix4::identity(), true};
  EXPECT_FALSE(robust_normal(double_cone, 0.5, 1.0).has_value());
}

TEST(NormalGrid, WalksTheVListForEveryU) {
  const Surface surface = testing::test_bspline();
  const std::vector<double> us{0.1, 0.5, 0.9}, vs{0.2, 0.7};
  const NormalGrid grid = grid_normals(surface, us, vs);
  const std::vector<Vector3> seen(grid.begin(), grid.end());
  ASSERT_EQ(seen.size(), 6u);
  for (std::size_t i = 0; i < us.size(); ++i)
    for (std::size_t j = 0; j < vs.size(); ++j)
      EXPECT_EQ(seen[i * vs.size() + j], normal(surface, us[i], vs[j]));
  std::size_t k = 0;
  for (const Vector3& n : normals_along_v(surface, 0.5, vs)) EXPECT_EQ(n, normal(surface, 0.5, vs[k++]));
  EXPECT_EQ(k, vs.size());
}

}  // namespace
}  // namespace vantorel::kernel::geometry
