/*
 * Tests the unit normal against an independent source, the cross product of the surface's own
 * partials, over the surface kinds in several placements. every_kind() supplies the named
 * surfaces, and the first test samples each at pseudo-random parameters. The other two tests cover
 * what that comparison cannot reach: a cone's apex, where the cross product vanishes, and a
 * transform that cannot be inverted.
 */
#include "kernel/geometry/step_surface_normal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/geometry/testing/step_geometry_test_support.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry::step_geometry {
namespace {

struct Named {
  std::string name;
  Surface surface;
};

std::vector<Named> every_kind() {
  // The mirror reverses handedness, which flips the cross product relative to the mapped normal,
  // and so does an exchange of the parameters. Crossing both with the five placed kinds gives 20
  // surfaces besides the 4 unplaced ones and covers each combination of the two flips.
  const Matrix4 mirrored =
      Matrix4::mul(testing::placement(), Matrix4::from_nonuniform_scale(1, -1, 1));
  std::vector<Named> out{{"plane", testing::plane()},
                         {"extrusion", testing::extrusion()},
                         {"bspline", testing::bspline_surface()},
                         {"nurbs", testing::nurbs_surface()}};
  for (const auto& [tag, m] : {std::pair{"", testing::placement()}, std::pair{" mirrored", mirrored}})
    for (const bool orientation : {true, false}) {
      const std::string suffix = std::string(tag) + (orientation ? "" : " exchanged");
      out.push_back({"sphere" + suffix, testing::sphere(orientation, m)});
      out.push_back({"cylinder" + suffix, testing::cylinder(orientation, m)});
      out.push_back({"cone" + suffix, testing::cone(orientation, m)});
      out.push_back({"torus" + suffix, testing::torus(orientation, m)});
      out.push_back({"revolution" + suffix, testing::revolution(orientation, testing::cubic(), m)});
    }
  return out;
}

TEST(StepSurfaceNormal, IsAUnitVectorAlongTheCrossProductOfThePartials) {
  geometry::testing::Lcg random(31);
  for (const auto& [name, surface] : every_kind()) {
    const auto [ur, vr] = surface.parameter_range();
    for (int k = 0; k < 10; ++k) {
      // Staying between 15 % and 85 % of the range keeps the samples off its ends, where poles and
      // a possible apex lie. For a range from 0 to 2 this gives values from 0.3 to 1.7.
      const double u = ur.first.value + random.uniform(0.15, 0.85) * (ur.second.value - ur.first.value);
      const double v = vr.first.value + random.uniform(0.15, 0.85) * (vr.second.value - vr.first.value);
      const Vector3 n = normal(surface, u, v);
      const Vector3 cross = core::cross(surface.u_derivative(u, v), surface.v_derivative(u, v));
      ASSERT_NEAR(core::magnitude(n), 1.0, 1e-12) << name;
      // For a unit n the dot product reaches the full length of the cross product only when both
      // point the same way, so a reversed normal fails with the negative value. The tolerance
      // scales with that length, as the partials differ in size between kinds.
      EXPECT_NEAR(core::dot(n, cross), core::magnitude(cross), 1e-9 * core::magnitude(cross))
          << name << " at " << u << ", " << v;
    }
  }
}

TEST(StepSurfaceNormal, ConeApexUsesThePoleRule) {
  // The segment starts on the axis: at t = 0 the normal is d × (a × d),
  // whatever the angle.
  const RevolvedLine apex{Line<Point3>{{0, 0, 0}, {1, 0, 2}}, {0, 0, 0}, {0, 0, 1}};
  const Surface cone(ElementarySurface(ConeSurface{{apex, Matrix4::identity(), true}}));
  const Vector3 d{1, 0, 2};
  // With a = (0, 0, 1), a × d is (0, 1, 0) and d × (0, 1, 0) is (−2, 0, 1), so the expected normal
  // is that vector divided by √5.
  const Vector3 expected = core::normalize(core::cross(d, core::cross({0, 0, 1}, d)));
  for (const double theta : {0.0, 1.0, 4.0})
    EXPECT_TRUE(testing::near(normal(cone, 0.0, theta), expected, 1e-15)) << theta;
}

// A scale of 0 makes the determinant exactly 0, and the parameters are ordinary ones, so the stop
// comes from the transform and not from a pole.
TEST(StepSurfaceNormal, SingularPlacementStops) {
  EXPECT_EQ(geometry::testing::stop_text(
                [] { normal(testing::torus(true, Matrix4::from_scale(0)), 0.5, 0.5); }),
            "invalid transform");
}

}  // namespace
}  // namespace vantorel::kernel::geometry::step_geometry
