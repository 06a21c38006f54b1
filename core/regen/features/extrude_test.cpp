#include "core/regen/features/extrude.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/number_text.hpp"
#include "core/regen/driver/testing/edit_test_support.hpp"
#include "core/regen/features/testing/regen_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using testing::circle;
using testing::RegenFixture;
using testing::rectangle;

constexpr double kPi = std::numbers::pi;

TEST(Extrude, ARectangleExtrudedGivesLengthTimesWidthTimesHeight) {
  RegenFixture fx;
  fx.add_sketch("s1", rectangle("r", 0, 0, 20, 10));
  ASSERT_EQ(fx.apply(R"({"type":"extrude","sketch":"s1","distance":"h"})"),
            "distance: in expression \"h\": unknown name 'h'")
      << "the distance's evaluation error names the field";
  RegenFixture params({testing::parameter("h", "2 * 2.5")});
  params.add_sketch("s1", rectangle("r", 0, 0, 20, 10));
  ASSERT_EQ(params.apply(R"({"type":"extrude","sketch":"s1","distance":"h"})"), "");
  ASSERT_EQ(params.context->bodies.size(), 1u);
  EXPECT_EQ(params.context->bodies[0].id, "b0");
  EXPECT_NEAR(params.body_volume(0), 20 * 10 * 5, 1e-9);
}

TEST(Extrude, DirectionsPlaceTheRangeAlongTheSketchNormal) {
  struct Case {
    const char* direction;
    double low, high;
  } cases[] = {{"normal", 3, 13}, {"reverse", -7, 3}, {"symmetric", -2, 8}};
  for (const auto& c : cases) {
    RegenFixture fx;
    SketchFrame frame;
    frame.origin = {0, 0, 3};
    fx.add_sketch("s1", rectangle("r", 0, 0, 4, 4), frame);
    ASSERT_EQ(fx.apply(std::string(R"({"type":"extrude","sketch":"s1","distance":10,"direction":")") +
                       c.direction + "\"}"),
              "");
    const auto box = fx.bounds(0);
    EXPECT_NEAR(box.min.z, c.low, 1e-12) << c.direction;
    EXPECT_NEAR(box.max.z, c.high, 1e-12) << c.direction;
  }
}

TEST(Extrude, RefusedValuesNameTheirFieldInCheckOrder) {
  RegenFixture fx;
  fx.add_sketch("s1", rectangle("r", 0, 0, 4, 4));
  const char* cases[][2] = {
      {R"({"type":"extrude","sketch":"s1","distance":0})", "distance must be > 0 (got 0)"},
      {R"({"type":"extrude","sketch":"s1","distance":-2.5})", "distance must be > 0 (got -2.5)"},
      // A missing distance fails before the draft angle is read.
      {R"({"type":"extrude","sketch":"s1","draftAngle":"nope"})",
       "extrude needs a distance (or through: true)"},
      {R"({"type":"extrude","sketch":"s1","through":true})",
       "\"through\" needs an existing body (use operation cut/add/intersect)"},
      {R"({"type":"extrude","sketch":"s1","distance":1,"draftAngle":89})",
       "draftAngle must be between -89 and 89 degrees (got 89)"},
      {R"({"type":"extrude","sketch":"s1","distance":1,"draftAngle":-89})",
       "draftAngle must be between -89 and 89 degrees (got -89)"},
  };
  for (const auto& c : cases) EXPECT_EQ(fx.apply(c[0]), c[1]) << c[0];
  EXPECT_TRUE(fx.context->bodies.empty());
}

TEST(Extrude, ThroughCutsPastBothSidesOfTheTarget) {
  RegenFixture fx;
  ASSERT_EQ(fx.apply(R"({"type":"box","size":[20,20,10]})"), "");
  SketchFrame middle;
  middle.origin = {10, 10, 5};
  fx.add_sketch("hole", {circle("c", 0, 0, 2)}, middle);
  EXPECT_EQ(fx.apply(R"({"type":"extrude","sketch":"hole","through":true,"operation":"new"})"),
            "\"through\" needs an existing body (use operation cut/add/intersect)");
  EXPECT_EQ(fx.apply(R"({"type":"extrude","sketch":"hole","through":true,"draftAngle":3,
                         "operation":"cut"})"),
            "draftAngle cannot be combined with \"through\"; give a distance");
  EXPECT_EQ(fx.apply(R"({"type":"extrude","sketch":"hole","through":true,"target":"b4",
                         "operation":"cut"})"),
            "unknown target body 'b4' (bodies: b0)");
  ASSERT_EQ(fx.apply(R"({"type":"extrude","sketch":"hole","through":true,"direction":"symmetric",
                         "operation":"cut"})"),
            "");
  const double exact = 20 * 20 * 10 - kPi * 4 * 10;
  EXPECT_NEAR(fx.body_volume(0), exact, 1e-3 * exact);
}

// A through tool spans the plate just beyond its faces along its direction,
// by the kernel's margin: never the long tool whose cap lay flush with the
// face the sketch sits on, which cost a thin slot in a large plate seconds.
TEST(Extrude, ThroughToolsEndJustBeyondTheBodyAlongTheirDirection) {
  constexpr double m = kernel::api::kThroughToolMargin;
  struct Case {
    double plate;
    double sketch_z;
    const char* direction;
  };
  const Case cases[] = {
      {202, 5, "reverse"}, {202, 0, "normal"}, {202, 2.5, "symmetric"}, {20, 5, "reverse"}, {20, 0, "normal"},
  };
  for (const Case& c : cases) {
    RegenFixture fx;
    ASSERT_EQ(fx.apply(R"({"type":"box","size":[)" + std::to_string(c.plate) + "," + std::to_string(c.plate) + ",5]}"),
              "");
    SketchFrame frame;
    frame.origin = {c.plate / 2, c.plate / 2, c.sketch_z};
    fx.add_sketch("slot", rectangle("r", -0.25, -5, 0.25, 5), frame);
    auto tools = fx.evaluate(std::string(R"({"type":"extrude","sketch":"slot","through":true,"operation":"cut",)") +
                             R"("direction":")" + c.direction + "\"}");
    ASSERT_TRUE(tools) << tools.error();
    ASSERT_EQ(tools.value().size(), 1u);
    const auto box = fx.kernel.bounding_box(tools.value()[0].solid).value();
    EXPECT_NEAR(box.min.z, -m, 1e-9) << c.plate << " " << c.direction;
    EXPECT_NEAR(box.max.z, 5 + m, 1e-9) << c.plate << " " << c.direction;
    ASSERT_TRUE(combine_feature_result(*fx.context, tools.value()[0].solid, tools.value()[0].operation,
                                       tools.value()[0].target));
    const double exact = c.plate * c.plate * 5 - 0.5 * 10 * 5;
    EXPECT_NEAR(fx.body_volume(0), exact, 1e-9 * exact) << c.plate << " " << c.direction;
  }
}

// A through add goes as far as the body and no further: from a sketch on the
// body's outside facing away there is nothing to go through (refused with
// the way in), and nowhere does the tool stand past the body as a boss.
// A through extrude with an add (operation given or Auto) reaches the body
// and never stands past it; one that would add nothing (it runs only through
// material the body has, as a disc on the top face extruded in reverse does)
// is refused with a sentence, never reported as done. A cut from the same
// sketch removes the disc's column.
TEST(Extrude, ThroughAddsReachTheBodyAndNeverStandPastIt) {
  const std::string refused_normal =
      "\"through\" finds no material of the body in the extrude's direction (the sketch lies on "
      "its "
      "outside), so an add would only make a thin boss; to go through the body use operation cut "
      "and "
      "direction reverse";
  const std::string refused_reverse =
      refused_normal.substr(0, refused_normal.size() - 7) + "normal";
  const std::string adds_nothing =
      "\"through\" with an add runs only through material the body already has, so it would "
      "change nothing; to go through the body use operation cut";
  struct Case {
    double sketch_z;
    double x;  // the circle's centre: 10 inside the 20 x 20 plate, 30 beside it
    const char* direction;
    const char* operation;  // empty: Auto (an add on the plate)
    const std::string* refusal;
    double added;  // volume added past (removed from, below 0) the plate's 20 x 20 x 10
  };
  const double disc = kPi * 2 * 2;
  const Case cases[] = {
      {10, 10, "normal", "", &refused_normal, 0},   {0, 10, "reverse", "", &refused_reverse, 0},
      {10, 30, "normal", "", &refused_normal, 0},   {10, 10, "reverse", "", &adds_nothing, 0},
      {10, 10, "reverse", "add", &adds_nothing, 0}, {5, 10, "normal", "", &adds_nothing, 0},
      {5, 10, "symmetric", "", &adds_nothing, 0},   {0, 10, "normal", "", &adds_nothing, 0},
      {5, 30, "normal", "", nullptr, 5 * disc},     {5, 30, "reverse", "", nullptr, 5 * disc},
      {5, 30, "symmetric", "", nullptr, 10 * disc}, {0, 30, "normal", "", nullptr, 10 * disc},
      {10, 20, "reverse", "", nullptr, 5 * disc},   {10, 10, "reverse", "cut", nullptr, -10 * disc},
  };
  for (const Case& c : cases) {
    RegenFixture fx;
    ASSERT_EQ(fx.apply(R"({"type":"box","size":[20,20,10]})"), "");
    SketchFrame frame;
    frame.origin = {c.x, 10, c.sketch_z};
    fx.add_sketch("disc", {circle("c", 0, 0, 2)}, frame);
    const std::string operation =
        *c.operation ? std::string(R"(,"operation":")") + c.operation + "\"" : "";
    const std::string feature =
        std::string(R"({"type":"extrude","sketch":"disc","through":true,"direction":")") +
        c.direction + "\"" + operation + "}";
    const std::string at = std::to_string(c.sketch_z) + " " + std::to_string(c.x) + " " +
                           c.direction + " " + c.operation;
    ASSERT_EQ(fx.apply(feature), c.refusal ? *c.refusal : "") << at;
    ASSERT_EQ(fx.context->bodies.size(), 1u) << at;
    const auto box = fx.bounds(0);
    EXPECT_NEAR(box.min.z, 0, 1e-9) << at;
    EXPECT_NEAR(box.max.z, 10, 1e-9) << at;
    const double exact = 20 * 20 * 10 + c.added;
    EXPECT_NEAR(fx.body_volume(0), exact, 1e-3 * exact) << at;
  }
}

TEST(Extrude, ThroughDistanceReachesFromTheBoxCentrePastItsDiagonal) {
  RegenFixture fx;
  ASSERT_EQ(fx.apply(R"({"type":"box","size":[3,4,12]})"), "");
  // Box centre (1.5, 2, 6), diagonal 13.
  auto d = extrude_through_distance(*fx.context, std::nullopt, {1.5, 2, 0}, "\"through\"");
  EXPECT_DOUBLE_EQ(d.value(), 6 + 13 + 1);
}

TEST(Extrude, TwoRegionsGiveTwoToolsWithTheSameTargetAndOperation) {
  RegenFixture fx;
  ASSERT_EQ(fx.apply(R"({"type":"box","size":[30,10,2]})"), "");
  auto shapes = rectangle("a", 0, 0, 5, 5);
  for (auto& e : rectangle("b", 10, 0, 15, 5)) shapes.push_back(e);
  fx.add_sketch("two", shapes);
  auto tools = fx.evaluate(R"({"type":"extrude","sketch":"two","distance":4,"target":"b0"})");
  ASSERT_EQ(tools.value().size(), 2u);
  for (const auto& tool : tools.value()) {
    EXPECT_EQ(tool.target, std::optional<std::string>("b0"));
    EXPECT_EQ(tool.operation, part::BodyOperation::kAdd);
  }
  for (auto& tool : tools.value())
    ASSERT_TRUE(combine_feature_result(*fx.context, tool.solid, tool.operation, tool.target));
  // Each 5 × 5 × 4 tool stands 2 mm above the 2 mm plate.
  EXPECT_NEAR(fx.body_volume(0), 600 + 2 * 50, 1e-9);
}

TEST(Extrude, ADraftAngleTapersTheProfileAndZeroDraftIsNoDraft) {
  RegenFixture fx;
  fx.add_sketch("s1", rectangle("r", 0, 0, 10, 10));
  auto plain = fx.evaluate(R"({"type":"extrude","sketch":"s1","distance":2,"draftAngle":0})");
  ASSERT_TRUE(plain.has_value()) << plain.error();
  EXPECT_EQ(fx.kernel.count("extrude_profile"), 0);
  EXPECT_EQ(fx.kernel.count("extrude"), 1);
  EXPECT_NEAR(fx.volume(plain.value()[0].solid), 200, 1e-9);

  auto tapered = fx.evaluate(R"({"type":"extrude","sketch":"s1","distance":2,"draftAngle":10})");
  ASSERT_TRUE(tapered.has_value()) << tapered.error();
  EXPECT_EQ(fx.kernel.count("extrude_profile"), 1);
  const double v = fx.volume(tapered.value()[0].solid);
  EXPECT_GT(std::abs(v - 200), 1.0) << "a 10° draft changes the volume of a 10 × 10 × 2 block";
}

// Sketch profiles holding a cubic piece are refused; all others pass.
class NoCubicsKernel : public testing::CountingKernel {
 public:
  using CountingKernel::CountingKernel;
  bool refuse_all = false;
  kernel::api::KernelResult<ShapeHandle> sketch_profile(
      const kernel::api::PlanarProfile& p) const override {
    const auto* path = std::get_if<kernel::api::skin::PathLoop>(&p.outer);
    bool cubic = false;
    if (path)
      for (const auto& s : path->segments) cubic |= std::holds_alternative<kernel::api::skin::CubicTo>(s);
    if (cubic || refuse_all)
      return base::Err(kernel::api::KernelError::invalid(
          cubic ? "cannot make a planar face from the profile: cubic" : "no face"));
    return CountingKernel::sketch_profile(p);
  }
};

TEST(Extrude, ExactSplineProfilesFallBackToLinesAndArcsWithAWarning) {
  NoCubicsKernel kernel(*testing::real_kernel().operations());
  part::PartDocument document;
  part::ParameterScope scope;
  RegenContext ctx(kernel, document, scope);
  SolvedSketch sketch = testing::solved_sketch(rectangle("r", 0, 0, 2, 2));
  sketch::SketchProfile exact = sketch.profiles[0];
  auto& chain = std::get<sketch::RegionLoop::Chain>(exact.outer.kind);
  chain.segments[0].kind = sketch::PathSegment::Cubic{{0.5, -0.1}, {1.5, -0.1}, {2, 0}};
  sketch.exact_profiles = std::vector<sketch::SketchProfile>{exact};

  auto solids = extrude_with_spline_fallback(ctx, sketch, 0, 3);
  ASSERT_TRUE(solids.has_value()) << solids.error();
  EXPECT_NEAR(kernel.mass_properties(solids.value()[0]).value().volume, 12, 1e-9);
  auto notes = ctx.notes.with([](auto& n) { return n; });
  EXPECT_EQ(notes, std::vector<std::string>{
                       "warning: exact spline profile failed (cannot make a planar face from the "
                       "profile: cubic); splines approximated by lines and arcs"});

  kernel.refuse_all = true;
  auto both = extrude_with_spline_fallback(ctx, sketch, 0, 3);
  ASSERT_FALSE(both.has_value());
  EXPECT_EQ(both.error(), "no face");
  EXPECT_EQ(ctx.notes.with([](auto& n) { return n.size(); }), 1u);
}

// A circle sketched on a face's plane and extruded onto it, touching the
// face's round rim from inside: a step on a shaft's end stands on it (the
// end's loops touch at one point) and builds exactly; a boss on a
// counterbore's floor touching its wall would touch the wall along a line,
// material on both sides, and the feature says where and what to do.
std::string circle_sketch(const char* id, double z, double x, double y, double r) {
  return std::string(R"({"id":")") + id + R"(","type":"sketch","plane":{"base":"XY","offset":)" +
         std::to_string(z) + R"(},"entities":[{"type":"circle","id":"k","center":[)" +
         std::to_string(x) + "," + std::to_string(y) + R"(],"radius":)" + std::to_string(r) + "}]}";
}

TEST(Extrude, AStepTouchingTheRimOfTheEndItStandsOnBuildsExactly) {
  for (const double degrees : {0.0, 90.0, 37.0, 200.0}) {
    SCOPED_TRACE(degrees);
    const double a = degrees * kPi / 180;
    const RegenResult r = edit_testing::regenerate(
        std::string(R"({"id":"c","type":"cylinder","radius":10,"height":20},)") +
        circle_sketch("s", 20, 4 * std::cos(a), 4 * std::sin(a), 6) +
        R"(,{"id":"e","type":"extrude","sketch":"s","distance":5,"operation":"add"})");
    ASSERT_EQ(edit_testing::last_report(r).status, FeatureStatus::kOk)
        << edit_testing::last_message(r);
    ASSERT_EQ(r.bodies.size(), 1u);
    EXPECT_NEAR(edit_testing::body_volume(r, 0), kPi * (100 * 20 + 36 * 5), 1e-9 * kPi * 2180);
  }
}

// A turned shaft (a flange r 20 × 5, the shaft r 10 up to 40, its end
// chamfered `chamfer`: a revolve about z of a profile on XZ, whose circles
// have vertices at the quarters) with a step r 3, 6 or 8 extruded 10 from
// its end, the step's circle touching the end's rim from inside, on and off
// the quarters. A pocket r 6 sunk 10 into the end the same way runs along the
// shaft's wall and leaves a wall of no thickness, refused naming the line;
// on the chamfered end it touches only the chamfer's inner circle and cuts.
// Each shaft's steps are long under the sanitizers: the chamfers and radii
// run as tests of their own so that they can run side by side.
class TurnedShaftEnds : public ::testing::TestWithParam<std::tuple<double, double>> {};

TEST_P(TurnedShaftEnds, AStepTouchingTheRimOfATurnedShaftsEndBuildsExactly) {
  const auto exact = [](double v) { return base::plain_number(v); };
  const auto [chamfer, r] = GetParam();
  for (const double degrees : {0.0, 37.0, 180.0}) {
    const double a = degrees * kPi / 180, rim = 10 - chamfer, d = rim - r;
    std::vector<std::pair<double, double>> profile = {{0, 0}, {20, 0}, {20, 5}, {10, 5}};
    if (chamfer > 0) profile.emplace_back(10, 40 - chamfer);
    profile.emplace_back(rim, 40);
    profile.emplace_back(0, 40);
    std::string lines;
    for (std::size_t i = 0; i < profile.size(); ++i) {
      const auto& [x0, y0] = profile[i];
      const auto& [x1, y1] = profile[(i + 1) % profile.size()];
      lines += std::string(i > 0 ? "," : "") + R"({"type":"line","id":"l)" + std::to_string(i) +
               R"(","start":[)" + exact(x0) + "," + exact(y0) + "],\"end\":[" + exact(x1) + "," +
               exact(y1) + "]}";
    }
    const std::string shaft =
        R"({"id":"p","type":"sketch","plane":{"base":"XZ"},"entities":[)" + lines +
        R"(]},{"id":"r","type":"revolve","sketch":"p","axis":{"origin":[0,0],"direction":[0,1]}},)" +
        R"({"id":"s","type":"sketch","plane":{"base":"XY","offset":40},"entities":[{"type":"circle","id":"k","center":[)" +
        exact(d * std::cos(a)) + "," + exact(d * std::sin(a)) + R"(],"radius":)" + exact(r) + "}]}";
    const double body = kPi * (400 * 5 + 100 * 35) - kPi * (10 - chamfer / 3) * chamfer * chamfer;
    SCOPED_TRACE("chamfer " + exact(chamfer) + ", r " + exact(r) + " at " + exact(degrees));
    const RegenResult step = edit_testing::regenerate(
        shaft + R"(,{"id":"e","type":"extrude","sketch":"s","distance":10,"operation":"add"})");
    ASSERT_EQ(edit_testing::last_report(step).status, FeatureStatus::kOk)
        << edit_testing::last_message(step);
    ASSERT_EQ(step.bodies.size(), 1u);
    const double stepped = body + kPi * r * r * 10;
    EXPECT_NEAR(edit_testing::body_volume(step, 0), stepped, 1e-9 * stepped);
    if (r != 6) continue;
    const RegenResult pocket = edit_testing::regenerate(
        shaft +
        R"(,{"id":"e","type":"extrude","sketch":"s","distance":10,"direction":"reverse","operation":"cut"})");
    if (chamfer > 0) {
      ASSERT_EQ(edit_testing::last_report(pocket).status, FeatureStatus::kOk)
          << edit_testing::last_message(pocket);
      const double pocketed = body - kPi * r * r * 10;
      EXPECT_NEAR(edit_testing::body_volume(pocket, 0), pocketed, 1e-9 * pocketed);
    } else {
      EXPECT_EQ(edit_testing::last_report(pocket).status, FeatureStatus::kError);
      EXPECT_NE(edit_testing::last_message(pocket).find("non-manifold"), std::string::npos)
          << edit_testing::last_message(pocket);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Extrude, TurnedShaftEnds,
                         ::testing::Combine(::testing::Values(0.0, 1.0),
                                            ::testing::Values(3.0, 6.0, 8.0)));

TEST(Extrude, ABossTouchingACounterboresWallNamesTheLineOfTouch) {
  for (const double degrees : {0.0, 23.0}) {
    SCOPED_TRACE(degrees);
    const double a = degrees * kPi / 180;
    const RegenResult r = edit_testing::regenerate(
        std::string(R"({"id":"b","type":"box","size":[30,30,10],"corner":[-15,-15,0]},)") +
        circle_sketch("bore", 10, 0, 0, 10) +
        R"(,{"id":"cb","type":"extrude","sketch":"bore","distance":5,"direction":"reverse","operation":"cut"},)" +
        circle_sketch("s", 5, 7.5 * std::cos(a), 7.5 * std::sin(a), 2.5) +
        R"(,{"id":"e","type":"extrude","sketch":"s","distance":5,"operation":"add"})");
    ASSERT_EQ(r.features.size(), 5u);
    ASSERT_EQ(r.features[2].status, FeatureStatus::kOk) << r.features[2].message.value_or("");
    EXPECT_EQ(edit_testing::last_report(r).status, FeatureStatus::kError);
    const std::string m = edit_testing::last_message(r);
    EXPECT_NE(m.find("is tangent to"), std::string::npos) << m;
    EXPECT_NE(m.find("non-manifold"), std::string::npos) << m;
  }
}

}  // namespace
}  // namespace vantorel::core::regen
