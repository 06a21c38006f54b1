#include "kernel/adapter/fillets/fillet_operation.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <unordered_set>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/topology/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;

api::ShapeHandle box_body(double a) {
  const auto box = topology::testing::build_shell(topology::testing::cube_points({0, 0, 0}, a),
                                                  topology::testing::cube_loops());
  return make_solid_handle(topology::Solid::new_unchecked({topology::Shell{box.faces}}));
}

double volume_of(const api::ShapeHandle& body) { return *solid_volume(*solid_from_shape(body).value()); }

std::size_t face_count(const api::ShapeHandle& body) {
  std::size_t n = 0;
  for (const auto& shell : solid_from_shape(body).value()->boundaries()) n += shell.faces.size();
  return n;
}

TEST(FilletOperation, RefusalsComeBeforeAnyWorkInTheirOrder) {
  const api::ShapeHandle box = box_body(4);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<std::uint32_t> ids;
    double size;
    bool chamfer;
    std::string message;
  };
  const Case cases[] = {
      {{0}, 0.0, false, "fillet size must be positive (got 0)"},
      {{0}, -2.5, true, "chamfer size must be positive (got -2.5)"},
      {{0}, nan, false, "fillet size must be positive (got NaN)"},
      {{0}, 1e-6, false, "fillet size must be positive (got 0.000001)"},
      {{0}, -std::numeric_limits<double>::infinity(), false, "fillet size must be positive (got -inf)"},
      {{}, 1.0, false, "fillet: no edges selected"},
      {{}, 0.0, false, "fillet size must be positive (got 0)"},
      {{3, 99, 100}, 1.0, false, "fillet: edge id 99 out of range (body has 12 edges)"},
  };
  for (const Case& c : cases) {
    const auto result = fillet_operation(box, c.ids, c.size, c.chamfer);
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error(), KernelError::invalid(c.message));
  }
  // The body comes first: a face handle with size 0 gets the body's sentence.
  const auto box_shell = topology::testing::unit_cube();
  const auto face = fillet_operation(make_face_handle(box_shell.faces[0]), std::vector<std::uint32_t>{0}, 0.0, false);
  ASSERT_FALSE(face.has_value());
  EXPECT_EQ(face.error().message, "expected a solid, got a face");
  // +inf passes the size check and ends in a refusal of the construction.
  const auto infinite =
      fillet_operation(box, std::vector<std::uint32_t>{0}, std::numeric_limits<double>::infinity(), false);
  ASSERT_FALSE(infinite.has_value());
  EXPECT_EQ(infinite.error().kind, KernelErrorKind::Invalid);
}

TEST(FilletOperation, OneBoxEdgeRoundedOrBevelledOnceEvenWhenGivenTwice) {
  const api::ShapeHandle box = box_body(4);
  for (bool chamfer : {false, true}) {
    const auto result = fillet_operation(box, std::vector<std::uint32_t>{2, 2}, 1.0, chamfer);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(face_count(result.value()), 7u);
    const double removed = chamfer ? 0.5 * 4.0 : (1.0 - std::numbers::pi / 4.0) * 4.0;
    EXPECT_NEAR(volume_of(result.value()), 64.0 - removed, 1e-3 * removed);
  }
  EXPECT_EQ(face_count(box), 6u);
  EXPECT_NEAR(volume_of(box), 64.0, 1e-9);
}

TEST(FilletOperation, ThreeEdgesAtACornerGoToTheAnalyticConstruction) {
  // Edges 0, 1 and 3 of the numbering meet at the corner (0, 0, 0) of the box.
  const api::ShapeHandle box = box_body(4);
  const auto& shell = solid_from_shape(box).value()->boundaries()[0];
  std::vector<std::uint32_t> corner;
  std::uint32_t id = 0;
  std::unordered_set<topology::EdgeId> seen;
  for (const auto& face : shell.faces)
    face.for_each_walked_edge([&](const topology::Edge& e) {
      if (!seen.insert(e.id()).second) return;
      if (e.front().point() == Point3(0, 0, 0) || e.back().point() == Point3(0, 0, 0)) corner.push_back(id);
      ++id;
    });
  ASSERT_EQ(corner.size(), 3u);
  const double r = 1.0, pi = std::numbers::pi;
  struct Case {
    bool chamfer;
    std::size_t faces;
    double removed;
  };
  for (const Case& c : {Case{false, 10, (1 - pi / 4) * r * r * (12 - 3 * r) + (1 - pi / 6) * r * r * r},
                        Case{true, 9, r * r * 12 / 2 - 3 * r * r * r / 4}}) {
    const auto result = fillet_operation(box, corner, r, c.chamfer);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(face_count(result.value()), c.faces) << c.chamfer;
    EXPECT_NEAR(volume_of(result.value()), 64.0 - c.removed, 2e-3 * c.removed) << c.chamfer;
  }
}

TEST(FilletOperation, ARaisedFlagCancelsAFinishedRun) {
  const CancelToken token = CancelToken::make();
  token.cancel();
  const CancelScope scope(token);
  const auto result = fillet_operation(box_body(4), std::vector<std::uint32_t>{0}, 1.0, false);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "the operation was cancelled");
  EXPECT_EQ(result.error().kind, KernelErrorKind::Cancelled);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
