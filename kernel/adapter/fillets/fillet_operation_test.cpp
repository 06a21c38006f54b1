/*
 * Runs the fillet operation on real bodies and checks both what it refuses and what it removes.
 * Each test builds a solid, picks edges by their id in the body's numbering and calls the
 * operation. The answer is then judged by its exact error, or by its face count and its volume
 * against a closed form. Ids are either fixed or recovered from geometry, so the tests lean on
 * that numbering being repeatable. The last test feeds a size quoted in an error message back into
 * the operation.
 */
#include "kernel/adapter/fillets/fillet_operation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <regex>
#include <string>
#include <unordered_set>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/modeling/body_transform.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;

// A cube of side a from the origin as a one-shell solid; with a = 4 its volume is 64, the base for
// the removed volumes below.
api::ShapeHandle box_body(double a) {
  const auto box = topology::testing::build_shell(topology::testing::cube_points({0, 0, 0}, a),
                                                  topology::testing::cube_loops());
  return make_solid_handle(topology::Solid::new_unchecked({topology::Shell{box.faces}}));
}

// Unwraps without checking, so pass only handles that hold a solid whose volume can be measured.
double volume_of(const api::ShapeHandle& body) { return *solid_volume(*solid_from_shape(body).value()); }

// Sums over all shells, so the faces of an inner void would count too.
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
  // Several rows are wrong in two ways at once to pin the order: no edges with size 0 reports the
  // size, and {3, 99, 100} names 99, the first id out of range. The 1e-6 row shows that a tiny
  // size above zero is refused as well.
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
    // Compares the whole error, so the kind has to match along with the wording.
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
    // Edge 2 is listed twice; a second cut would show in the seven faces expected, the box's six
    // plus one strip.
    const auto result = fillet_operation(box, std::vector<std::uint32_t>{2, 2}, 1.0, chamfer);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(face_count(result.value()), 7u);
    // Area of the cut section times the edge length 4: the bevel takes 0.5 * 4 = 2, the round (1 -
    // pi/4) * 4, about 0.858.
    const double removed = chamfer ? 0.5 * 4.0 : (1.0 - std::numbers::pi / 4.0) * 4.0;
    EXPECT_NEAR(volume_of(result.value()), 64.0 - removed, 1e-3 * removed);
  }
  // The input handle must still describe the untouched box after both runs.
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
      // Neighbouring faces share an edge, so it is walked more than once; the id advances only at
      // the first meeting, which must mirror the body's own numbering.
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
  // With r = 1 the round removes 9 * (1 - pi/4) along the shortened edges plus 1 - pi/6 at the
  // corner, about 2.41, and adds three strips and a corner face. The bevel removes 6 - 0.75 =
  // 5.25, where 3/4 is the overlap of the three wedges, and adds three strips only.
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
  // Raised before the call, and the scope must stay alive through it; a size and edge that would
  // otherwise succeed must still come back as cancelled.
  token.cancel();
  const CancelScope scope(token);
  const auto result = fillet_operation(box_body(4), std::vector<std::uint32_t>{0}, 1.0, false);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "the operation was cancelled");
  EXPECT_EQ(result.error().kind, KernelErrorKind::Cancelled);
}

// The mouth of a vertical bore through a plate 120 × 120 × 10 sloped about
// x: a short-edge refusal names a size only when that size is then built.
// The engine's length bound named 2.421 for the bore r 2 at 60°, where
// every size from 2.0 up is refused for another reason.
TEST(FilletOperation, AShortEdgeRefusalNamesOnlyASizeThatIsBuilt) {
  // Group 5 is the optional clause about the largest size, and group 6 the number inside it.
  const std::regex short_edge(
      R"(^(fillet|chamfer) failed: edge (\d+) is ([0-9.]+) mm long, too short for size ([0-9.]+)(; the largest size it allows is ([0-9.]+) mm)?$)");
  std::size_t named = 0;
  for (const double degrees : {0.0, 30.0, 45.0, 60.0})
    for (const double r : {2.0, 3.0})
      for (const bool chamfer : {false, true})
        for (const double size : {3.0, 2.5}) {
          SCOPED_TRACE(std::to_string(degrees) + "°, bore r " + std::to_string(r) +
                       (chamfer ? ", chamfer " : ", round ") + std::to_string(size));
          const double tilt = degrees * std::numbers::pi / 180;
          const auto box = box_operation({-60, -60, 0}, {60, 60, 10}).value();
          const auto plate = transform_operation(box, core::Matrix4::from_axis_angle({1, 0, 0}, tilt)).value();
          // The drill stays vertical while the plate tilts, so the mouth becomes an ellipse that
          // still lies at distance r from the z axis. At 60° the plate's top crosses that axis at
          // z = 10 / cos 60° = 20, well inside the drill's reach from -80 to 80.
          const auto drill = cylinder_operation({0, 0, -80}, {0, 0, 1}, r, 160).value();
          const auto body = boolean_operation(plate, drill, api::BooleanKind::Cut).value();
          // The plate's z axis after the turn about x; its top face lies at distance 10 along it.
          const Vector3 top{0, -std::sin(tilt), std::cos(tilt)};
          std::vector<std::uint32_t> mouth;
          const auto edges = solid_unique_edges(solid_from_shape(body).value()->boundaries());
          for (std::uint32_t i = 0; i < edges.size(); ++i) {
            bool on = true;
            // Both tests are needed: the radius alone would admit the bore's lower rim and edges
            // along its wall, the plane alone the plate's outline.
            for (const Point3& p : sample_edge_points(edges[i], 5))
              on = on && std::abs(std::hypot(p.x, p.y) - r) < 1e-6 &&
                   std::abs(core::dot(p - Point3::origin(), top) - 10) < 1e-6;
            if (on) mouth.push_back(i);
          }
          ASSERT_EQ(mouth.size(), 4u);
          const auto answer = fillet_operation(body, mouth, size, chamfer);
          // The matches point into the message held by answer, so answer has to outlive every use
          // of m.
          std::smatch m;
          // Successes and refusals for other reasons are skipped here; only short-edge refusals
          // are judged.
          if (answer.has_value() || !std::regex_match(answer.error().message, m, short_edge)) continue;
          ASSERT_TRUE(m[6].matched) << "these mouths all build some smaller size";
          ++named;
          // Parsed back from the printed text, so the rounded figure a user would read is the one
          // that has to build.
          const double largest = std::stod(m[6].str());
          EXPECT_LT(largest, size);
          const auto granted = fillet_operation(body, mouth, largest, chamfer);
          EXPECT_TRUE(granted.has_value()) << m[0].str() << ": " << granted.error();
        }
  // Keeps the test from passing emptily: of the 32 combinations, at least 20 must have reached the
  // check of a named size.
  EXPECT_GE(named, 20u);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
