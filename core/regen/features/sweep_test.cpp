#include "core/regen/features/sweep.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "core/regen/features/testing/regen_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using testing::circle;
using testing::RegenFixture;
using testing::rectangle;

constexpr double kPi = std::numbers::pi;

// A circle of radius 1 in the YZ plane through the origin.
struct SweepFixture : RegenFixture {
  SweepFixture() {
    SketchFrame yz;
    yz.x_axis = {0, 1, 0};
    yz.y_axis = {0, 0, 1};
    yz.normal = {1, 0, 0};
    add_sketch("disc", {circle("c", 0, 0, 1)}, yz);
    auto two = rectangle("a", 0, 0, 1, 1);
    for (auto& e : rectangle("b", 3, 3, 4, 4)) two.push_back(e);
    add_sketch("two", two);
  }
};

TEST(Sweep, ACircleAlongALineGivesItsCylinder) {
  for (const char* orientation : {"", R"(,"orientation":"frenet")", R"(,"orientation":"fixed")"}) {
    SweepFixture fx;
    ASSERT_EQ(fx.apply(std::string(R"({"type":"sweep","sketch":"disc","path":{"segments":[{"line":[10,0]}]})") +
                       orientation + "}"),
              "")
        << orientation;
    const double exact = kPi * 10;
    EXPECT_NEAR(fx.body_volume(0), exact, 2e-3 * exact) << orientation;
    const auto box = fx.bounds(0);
    EXPECT_NEAR(box.min.x, 0, 1e-6);
    EXPECT_NEAR(box.max.x, 10, 1e-6);
  }
}

TEST(Sweep, APathStartAndArcSegmentsAreReadInThePathPlane) {
  SweepFixture fx;
  ASSERT_EQ(fx.apply(R"({"type":"sweep","sketch":"disc","path":{"start":[0,0],
      "segments":[{"line":[10,0]},{"arc":{"through":[15,5],"to":[10,10]}}]}})"),
            "");
  // A straight piece of 10 and a tangent half circle of radius 5 about (10, 5).
  const double exact = kPi * (10 + kPi * 5);
  EXPECT_NEAR(fx.body_volume(0), exact, 5e-3 * exact);
}

TEST(Sweep, AHelixPathMakesACoil) {
  SweepFixture fx;
  SketchFrame xz;  // a disc of radius 0.5 at (5, 0, 0) in the XZ plane
  xz.origin = {5, 0, 0};
  xz.x_axis = {1, 0, 0};
  xz.y_axis = {0, 0, 1};
  xz.normal = {0, -1, 0};
  fx.add_sketch("wire", {circle("w", 0, 0, 0.5)}, xz);
  auto tools = fx.evaluate(
      R"({"type":"sweep","sketch":"wire","path":{"helix":{"radius":5,"pitch":3,"turns":2}}})");
  ASSERT_TRUE(tools.has_value()) << tools.error();
  const double length = 2 * std::hypot(2 * kPi * 5, 3);
  const double exact = kPi * 0.25 * length;
  EXPECT_NEAR(fx.volume(tools.value()[0].solid), exact, 2e-2 * exact);
}

TEST(Sweep, RefusesPathsAndProfilesInCheckOrder) {
  SweepFixture fx;
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type":"sweep","sketch":"two","path":{}})",
       "profile sketch 'two' must contain exactly one region (one outer profile), it has 2"},
      {R"({"type":"sweep","sketch":"disc","path":{}})",
       "path needs segments (a chain of lines/arcs) or a helix"},
      {R"({"type":"sweep","sketch":"disc","path":{"start":[1,0],"helix":{"radius":1,"pitch":1,"turns":1}}})",
       "path: plane and start belong to segment paths, not to a helix"},
      {R"({"type":"sweep","sketch":"disc","path":{"segments":[{"line":[1,0]}],"helix":{"radius":1,"pitch":1,"turns":1}}})",
       "path: give either segments or helix, not both"},
      {R"({"type":"sweep","sketch":"disc","path":{"segments":[]}})", "path.segments is empty"},
      {R"({"type":"sweep","sketch":"disc","path":{"helix":{"radius":0,"pitch":1,"turns":1}}})",
       "helix.radius must be > 0 (got 0)"},
      {R"({"type":"sweep","sketch":"disc","path":{"helix":{"radius":1,"pitch":-1,"turns":1}}})",
       "helix.pitch must be > 0 (got -1)"},
      {R"({"type":"sweep","sketch":"disc","path":{"helix":{"radius":1,"pitch":1,"turns":1,"origin":[0,"o",0]}}})",
       "helix.origin: in expression \"o\": unknown name 'o'"},
      {R"({"type":"sweep","sketch":"disc","path":{"start":["s",0],"segments":[{"line":[1,0]}]}})",
       "path.start[0]: in expression \"s\": unknown name 's'"},
      {R"({"type":"sweep","sketch":"disc","path":{"segments":[{"line":[1,0]},{"arc":{"through":[2,1],"to":[3,"t"]}}]}})",
       "path.segments[1].arc.to[1]: in expression \"t\": unknown name 't'"},
      {R"({"type":"sweep","sketch":"disc","path":{"plane":{"base":"XZ"},"segments":[{"line":[1,0]}]}})",
       "path.plane: plane references cannot be resolved here"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(fx.apply(text), message) << text;
  EXPECT_EQ(fx.kernel.count("sweep_along_path"), 0);
}

TEST(Sweep, APathPlaneIsResolvedByTheContextsPlaneResolver) {
  SweepFixture fx;
  fx.context->resolve_plane = [](const part::PlaneRef&) -> base::Result<SketchFrame, std::string> {
    SketchFrame raised;
    raised.origin = {0, 0, 7};
    return raised;
  };
  ASSERT_EQ(fx.apply(R"({"type":"sweep","sketch":"disc","path":{"plane":{"base":"XY","offset":7},
      "start":[-3,0],"segments":[{"line":[3,0]}]}})"),
            "");
  // The path runs from (-3, 0, 7); the profile stays where it was drawn, so
  // the kernel places it at the start of the path.
  const double exact = kPi * 6;
  EXPECT_NEAR(fx.body_volume(0), exact, 2e-3 * exact);
}

}  // namespace
}  // namespace vantorel::core::regen
