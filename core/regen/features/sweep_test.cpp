#include "core/regen/features/sweep.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "base/number_text.hpp"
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
  SketchFrame at_start;  // the disc drawn where the raised path starts
  at_start.origin = {-3, 0, 7};
  at_start.x_axis = {0, 1, 0};
  at_start.y_axis = {0, 0, 1};
  at_start.normal = {1, 0, 0};
  fx.add_sketch("raised", {circle("c", 0, 0, 1)}, at_start);
  ASSERT_EQ(fx.apply(R"({"type":"sweep","sketch":"raised","path":{"plane":{"base":"XY","offset":7},
      "start":[-3,0],"segments":[{"line":[3,0]}]}})"),
            "");
  const double exact = kPi * 6;
  EXPECT_NEAR(fx.body_volume(0), exact, 2e-3 * exact);
  const auto box = fx.bounds(0);
  EXPECT_NEAR(box.min.x, -3, 1e-6);
  EXPECT_NEAR(box.max.z, 8, 1e-3);
}

// A pipe: a circle of radius 3 on YZ swept along 30 on +x, a quarter bend of
// radius 15 and 30 on +y, whose path is edited away from the circle (its
// start moved, its plane raised, the path turned), and the circle drawn where
// the edited path starts. Judged by Pappus: the circle's area times the
// path's length, and the body's box against the path's.
TEST(Sweep, APipeSweptFromWhereItsPathStartsOrRefusedWithTheDistance) {
  // The path's keys from its start (u, v) in its plane.
  auto pipe_from = [](double u, double v) {
    auto at = [&](double du, double dv) {
      return "[" + base::plain_number(u + du) + "," + base::plain_number(v + dv) + "]";
    };
    const double r = 15 * std::sqrt(0.5);
    return R"("start":)" + at(0, 0) + R"(,"segments":[{"line":)" + at(30, 0) +
           R"(},{"arc":{"through":)" + at(30 + r, 15 - r) + R"(,"to":)" + at(45, 15) +
           R"(}},{"line":)" + at(45, 45) + "}]";
  };
  struct Case {
    const char* name;
    const char* plane_key;       // the path's plane key, if any
    kernel::core::Point2 start;  // in the path's plane
    SketchFrame plane;           // of the path, as the plane resolver gives it
    SketchFrame disc;            // where the circle is drawn
    const char* refusal;         // "" when it builds
  };
  auto frame = [](Point3 origin, Vector3 x, Vector3 y) {
    SketchFrame f;
    f.origin = origin;
    f.x_axis = x;
    f.y_axis = y;
    f.normal = kernel::core::cross(x, y);
    return f;
  };
  const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
  const SketchFrame xy = frame({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  const SketchFrame yz = frame({0, 0, 0}, {0, 1, 0}, {0, 0, 1});
  const SketchFrame turned = frame({0, 0, 0}, {c, s, 0}, {-s, c, 0});
  const Case cases[] = {
      {"drawn at the start", "", {0, 0}, xy, yz, ""},
      {"start moved",
       "",
       {40, 10},
       xy,
       yz,
       "sweep: the profile does not cross the path's start: it lies 40.608 mm from [40.0, 10.0, "
       "0.0]; place the profile at the start of the path"},
      {"plane raised",
       R"("plane":{"base":"XY","offset":30},)",
       {0, 0},
       frame({0, 0, 30}, {1, 0, 0}, {0, 1, 0}),
       yz,
       "sweep: the profile does not cross the path's start: it lies 27.000 mm from [0.0, 0.0, "
       "30.0]; place the profile at the start of the path"},
      {"path turned",
       R"("plane":{"base":"XY"},)",
       {0, 0},
       turned,
       yz,
       "sweep: the profile leans 30.0° off square to the path at its start [0.0, 0.0, 0.0]; draw "
       "it on a plane normal to the path there"},
      {"start moved, circle drawn there",
       "",
       {40, 10},
       xy,
       frame({40, 10, 0}, {0, 1, 0}, {0, 0, 1}),
       ""},
      {"plane raised, circle drawn there",
       R"("plane":{"base":"XY","offset":30},)",
       {0, 0},
       frame({0, 0, 30}, {1, 0, 0}, {0, 1, 0}),
       frame({0, 0, 30}, {0, 1, 0}, {0, 0, 1}),
       ""},
      {"path turned, circle drawn across it",
       R"("plane":{"base":"XY"},)",
       {0, 0},
       turned,
       frame({0, 0, 0}, turned.y_axis, {0, 0, 1}),
       ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SweepFixture fx;
    const SketchFrame plane = k.plane;
    fx.context->resolve_plane =
        [plane](const part::PlaneRef&) -> base::Result<SketchFrame, std::string> { return plane; };
    fx.add_sketch("pipe", {circle("c", 0, 0, 3)}, k.disc);
    const std::string text = std::string(R"({"type":"sweep","sketch":"pipe","path":{)") +
                             k.plane_key + pipe_from(k.start.x, k.start.y) + "}}";
    ASSERT_EQ(fx.apply(text), k.refusal);
    if (*k.refusal != '\0') {
      EXPECT_TRUE(fx.context->bodies.empty());
      continue;
    }
    const double exact = kPi * 9 * (60 + 7.5 * kPi);
    EXPECT_NEAR(fx.body_volume(0), exact, 5e-3 * exact);
    // The body hugs the path: the start's plane and, past the bend, the far
    // end 45 along the path plane's y axis, 3 on either side of it.
    const auto box = fx.bounds(0);
    const Point3 start = plane.point_at(k.start);
    const Point3 end = plane.point_at({k.start.x + 45, k.start.y + 45});
    for (const Point3& p : {start, end}) {
      EXPECT_LE(box.min.x, p.x + 1e-6);
      EXPECT_GE(box.max.x, p.x - 1e-6);
      EXPECT_LE(box.min.z, p.z - 3 + 1e-3);
      EXPECT_GE(box.max.z, p.z + 3 - 1e-3);
    }
    EXPECT_NEAR(box.max.z - box.min.z, 6, 1e-3);
  }
}

TEST(Sweep, ASpringSweptFromItsHelixsStartOrRefusedWithTheDistance) {
  // A circle of radius 1 drawn on an XZ plane at (10, 0) of its frame, swept
  // along a helix of radius 10, pitch 4 and two turns.
  struct Case {
    const char* name;
    const char* helix_keys;  // after radius, pitch and turns
    Point3 disc_origin;      // of the XZ frame the circle is drawn on
    Point3 centre;           // the helix's origin, where a case builds
    const char* refusal;
  };
  const Case cases[] = {
      {"at the origin", "", {0, 0, 0}, {0, 0, 0}, ""},
      {"helix moved",
       R"(,"origin":[20,-7,5])",
       {0, 0, 0},
       {},
       "sweep: the profile does not cross the path's start: it lies 20.827 mm from [30.0, -7.0, "
       "5.0]; place the profile at the start of the path"},
      {"helix turned about X",
       R"(,"axis":"X")",
       {0, 0, 0},
       {},
       "sweep: the profile does not cross the path's start: it lies 13.454 mm from [0.0, 10.0, "
       "0.0]; place the profile at the start of the path"},
      {"helix moved, circle drawn there", R"(,"origin":[20,-7,5])", {20, -7, 5}, {20, -7, 5}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SweepFixture fx;
    SketchFrame xz;
    xz.origin = k.disc_origin;
    xz.x_axis = {1, 0, 0};
    xz.y_axis = {0, 0, 1};
    xz.normal = {0, -1, 0};
    fx.add_sketch("wire", {circle("w", 10, 0, 1)}, xz);
    const std::string text =
        std::string(
            R"({"type":"sweep","sketch":"wire","path":{"helix":{"radius":10,"pitch":4,"turns":2)") +
        k.helix_keys + "}}}";
    ASSERT_EQ(fx.apply(text), k.refusal);
    if (*k.refusal != '\0') {
      EXPECT_TRUE(fx.context->bodies.empty());
      continue;
    }
    // The coil winds about its axis: within the helix radius and the
    // profile's of it, from its start one profile radius down to two pitches
    // and one radius up.
    const double exact = kPi * 2 * std::hypot(2 * kPi * 10, 4);
    EXPECT_NEAR(fx.body_volume(0), exact, 1e-2 * exact);
    const auto box = fx.bounds(0);
    EXPECT_NEAR(box.min.x, k.centre.x - 11, 1e-3);
    EXPECT_NEAR(box.max.x, k.centre.x + 11, 1e-3);
    EXPECT_NEAR(box.min.y, k.centre.y - 11, 1e-3);
    EXPECT_NEAR(box.max.y, k.centre.y + 11, 1e-3);
    EXPECT_NEAR(box.min.z, k.centre.z - 1, 1e-2);
    EXPECT_NEAR(box.max.z, k.centre.z + 9, 1e-2);
  }
}

}  // namespace
}  // namespace vantorel::core::regen
