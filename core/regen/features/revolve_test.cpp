#include "core/regen/features/revolve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "base/number_text.hpp"
#include "core/regen/features/testing/regen_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using testing::RegenFixture;
using testing::rectangle;

constexpr double kPi = std::numbers::pi;

// The ring u ∈ [2, 5], v ∈ [0, 4] about the sketch's v axis (model Y).
struct RingFixture : RegenFixture {
  RingFixture() { add_sketch("s1", rectangle("r", 2, 0, 5, 4)); }
  std::string revolve(const std::string& members) {
    return apply(R"({"type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]})" +
                 members + "}");
  }
};

TEST(Revolve, AFullTurnOfARectangleGivesTheRingVolume) {
  RingFixture fx;
  ASSERT_EQ(fx.revolve(""), "");
  const double exact = kPi * (5 * 5 - 2 * 2) * 4;
  EXPECT_NEAR(fx.body_volume(0), exact, 2e-3 * exact);
  EXPECT_EQ(fx.kernel.count("revolve"), 1);
}

TEST(Revolve, PartialAnglesTurnInTheirSense) {
  for (const double angle : {90.0, -90.0}) {
    RingFixture fx;
    ASSERT_EQ(fx.revolve(",\"angle\":" + base::plain_number(angle)), "");
    const double exact = kPi * (25 - 4) * 4 / 4;
    EXPECT_NEAR(fx.body_volume(0), exact, 2e-3 * exact) << angle;
    // A quarter turn about +Y takes +X towards −Z; the negative sense towards +Z.
    const auto box = fx.bounds(0);
    if (angle > 0) {
      EXPECT_NEAR(box.min.z, -5, 1e-6);
      EXPECT_NEAR(box.max.z, 0, 1e-6);
    } else {
      EXPECT_NEAR(box.min.z, 0, 1e-6);
      EXPECT_NEAR(box.max.z, 5, 1e-6);
    }
  }
}

TEST(Revolve, AnAxisGivenInSketchCoordinatesIsPlacedOnTheSketchPlane) {
  RegenFixture fx;
  SketchFrame frame;  // the XZ plane at y = 10: u along X, v along Z
  frame.origin = {0, 10, 0};
  frame.x_axis = {1, 0, 0};
  frame.y_axis = {0, 0, 1};
  frame.normal = {0, -1, 0};
  fx.add_sketch("s1", rectangle("r", 1, 0, 3, 2), frame);
  // The axis u = 0 along v (model Z through (0, 10, 0)), a direction of length 3.
  ASSERT_EQ(fx.apply(R"({"type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,3]}})"),
            "");
  const double exact = kPi * (9 - 1) * 2;
  EXPECT_NEAR(fx.body_volume(0), exact, 2e-3 * exact);
  const auto box = fx.bounds(0);
  EXPECT_NEAR(box.min.y, 7, 1e-6);
  EXPECT_NEAR(box.max.y, 13, 1e-6);
}

TEST(Revolve, RefusalsFollowTheOrderOfTheChecks) {
  RingFixture fx;
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type":"revolve","sketch":"s1","axis":{"origin":["nope",0],"direction":[0,1]}})",
       "axis.origin[0]: in expression \"nope\": unknown name 'nope'"},
      {R"({"type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,"1/0"]}})",
       "axis.direction[1]: in expression \"1/0\": division by zero"},
      {R"({"type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,0]}})",
       "axis.direction must be non-zero"},
      {R"({"type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]},"angle":0})",
       "angle must be in (0, 360] degrees (got 0)"},
      {R"({"type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]},"angle":1e-10})",
       "angle must be in (0, 360] degrees (got 0.0000000001)"},
      {R"({"type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]},"angle":360.00001})",
       "angle must be in (0, 360] degrees (got 360.00001)"},
      {R"({"type":"revolve","sketch":"s9","axis":{"origin":[0,0],"direction":[0,1]}})",
       "unknown sketch id 's9'"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(fx.apply(text), message) << text;
  EXPECT_EQ(fx.kernel.count("revolve"), 0);
}

TEST(Revolve, AnAngleJustAboveAFullTurnIsRevolvedAsAFullTurn) {
  RingFixture fx;
  ASSERT_EQ(fx.revolve(",\"angle\":360.0000000005"), "");
  const double exact = kPi * 21 * 4;
  EXPECT_NEAR(fx.body_volume(0), exact, 2e-3 * exact);
}

// A ring whose profile lies in the block's bottom face, its axis in that
// plane and tilted against the block's sides: the ring passes through the
// block along half its turn and touches the bottom only along the profile.
// The cut and the intersection are both answered and share out the block.
TEST(Revolve, ARingTurnedFromTheBlocksBottomFaceCutsIt) {
  struct Case {
    double x0, y0;  // the unit square's low corner
    double ou, ov, du, dv, angle;
  };
  const Case cases[] = {
      {0, 0, 1, -9.875, -9.5, -9.875, 360},
      {0, 0, 1, -9.875, -9, -10.5, 360},
      {2, 3, 1, -9.875, -9.5, -9.875, 360},
      {0, 0, 1, -9.875, -9.5, -9.875, -180},
  };
  for (const auto& c : cases) {
    const std::string revolve =
        R"({"type":"revolve","sketch":"s1","axis":{"origin":[)" + base::plain_number(c.ou) + "," +
        base::plain_number(c.ov) + "],\"direction\":[" + base::plain_number(c.du) + "," +
        base::plain_number(c.dv) + "]},\"angle\":" + base::plain_number(c.angle) +
        ",\"operation\":";
    SCOPED_TRACE(revolve);
    double kept[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      RegenFixture fx;
      ASSERT_EQ(fx.apply(R"({"type":"box","size":[10,10,10]})"), "");
      fx.add_sketch("s1", rectangle("r", c.x0, c.y0, c.x0 + 1, c.y0 + 1));
      const std::string refused = fx.apply(revolve + (i == 0 ? "\"cut\"}" : "\"intersect\"}"));
      EXPECT_EQ(refused, "");
      if (!refused.empty()) break;
      const auto report = fx.kernel.validity_check(fx.context->bodies.at(0).body);
      ASSERT_TRUE(report.has_value());
      EXPECT_TRUE(report.value().valid) << report.value().message.value_or("");
      kept[i] = fx.body_volume(0);
    }
    EXPECT_GT(kept[1], 0.1);
    EXPECT_NEAR(kept[0] + kept[1], 1000.0, 1e-6);
  }
}

// A circle drawn on the XZ plane and turned about Z starts at its point
// farthest from the axis, so the ring's seams lie in z = 0 (there and
// nearest the axis). A box feature below z = h cuts the ring there or keeps
// what it holds; the part above is 2πR times the circle's segment above h.
TEST(Revolve, ARingTurnedFromACircleIsHalvedThroughItsSeams) {
  struct Case {
    double large, small, h;
  };
  const Case cases[] = {{10, 3, 0}, {10, 3, 1e-6}, {10, 3, -1e-6}, {20, 5, 0}, {5, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(base::plain_number(c.large) + " " + base::plain_number(c.small) + " at " +
                 base::plain_number(c.h));
    const double whole = 2 * kPi * kPi * c.large * c.small * c.small;
    const double above = 2 * kPi * c.large *
                         (c.small * c.small * std::acos(c.h / c.small) -
                          c.h * std::sqrt(c.small * c.small - c.h * c.h));
    for (const std::string operation : {"cut", "intersect"}) {
      RegenFixture fx;
      SketchFrame frame;  // the XZ plane: u along X, v along Z
      frame.x_axis = {1, 0, 0};
      frame.y_axis = {0, 0, 1};
      frame.normal = {0, -1, 0};
      fx.add_sketch("s1", {testing::circle("c", c.large, 0, c.small)}, frame);
      ASSERT_EQ(
          fx.apply(R"({"type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]}})"),
          "");
      const double reach = 2 * (c.large + c.small);
      const std::string box = R"({"type":"box","size":[)" + base::plain_number(2 * reach) + "," +
                              base::plain_number(2 * reach) + "," +
                              base::plain_number(reach + c.h) + "],\"corner\":[" +
                              base::plain_number(-reach) + "," + base::plain_number(-reach) + "," +
                              base::plain_number(-reach) + "],\"operation\":\"" + operation + "\"}";
      EXPECT_EQ(fx.apply(box), "") << operation;
      ASSERT_EQ(fx.context->bodies.size(), 1u) << operation;
      const auto report = fx.kernel.validity_check(fx.context->bodies.at(0).body);
      ASSERT_TRUE(report.has_value());
      EXPECT_TRUE(report.value().valid) << report.value().message.value_or("");
      EXPECT_NEAR(fx.body_volume(0), operation == "cut" ? above : whole - above, 1e-9 * whole)
          << operation;
    }
  }
}

}  // namespace
}  // namespace vantorel::core::regen
