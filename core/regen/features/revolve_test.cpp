#include "core/regen/features/revolve.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "base/number_text.hpp"

#include "core/regen/features/regen_test_support.hpp"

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

}  // namespace
}  // namespace vantorel::core::regen
