#include "core/assembly/solver/pose.hpp"

#include <gtest/gtest.h>

#include <numbers>

namespace vantorel::core::assembly::solver {
namespace {

void expect_near(const Vec3& got, const Vec3& want) {
  EXPECT_NEAR(got.x, want.x, 1e-12);
  EXPECT_NEAR(got.y, want.y, 1e-12);
  EXPECT_NEAR(got.z, want.z, 1e-12);
}

TEST(PoseTest, ComposeAndRelativeUndoEachOther) {
  const Pose a{rotation_from_vector({0.2, -0.4, 0.9}), {1, 2, 3}};
  const Pose b{rotation_from_vector({-0.7, 0.1, 0.3}), {-4, 5, 0.5}};
  const Pose back = compose_pose(a, relative_pose(a, b));
  for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(back.rotation[i], b.rotation[i], 1e-12);
  expect_near(back.translation, b.translation);
  // B inside A: a point of B's frame goes through B, then A.
  const Vec3 x{0.3, -1, 2};
  expect_near(compose_pose(a, b).apply(x), a.apply(b.apply(x)));
  expect_near(rotate_back(a.rotation, rotate(a.rotation, x)), x);
}

TEST(PoseTest, RotationVectorsTurnByTheirLengthAboutTheirDirection) {
  const Rotation quarter = rotation_from_vector({0, 0, std::numbers::pi / 2});
  expect_near(rotate(quarter, {1, 0, 0}), {0, 1, 0});
  // Below the first-order limit no division by the length happens.
  const Rotation tiny = rotation_from_vector({1e-15, 0, 0});
  EXPECT_EQ(tiny, (Rotation{1, 0, 0, 0, 1, -1e-15, 0, 1e-15, 1}));
  EXPECT_EQ(rotation_from_vector({0, 0, 0}), kIdentityRotation);
}

}  // namespace
}  // namespace vantorel::core::assembly::solver
