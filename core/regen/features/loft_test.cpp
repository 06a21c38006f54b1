/*
 * Runs loft and boundary features, given as JSON, through a fixture whose kernel counts its calls
 * by name, and calls the guide and body helpers directly. Applying a feature yields its error
 * text, which is empty on success, while evaluating it returns the solids for closer inspection.
 * The tests check which kernel call was chosen, what reached it, what was registered for gluing
 * and the exact wording of refusals. The section tests share one set of sketches, added anew for
 * each fixture.
 */
#include "core/regen/features/loft.hpp"

#include <gtest/gtest.h>

#include "core/regen/features/testing/regen_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using testing::circle;
using testing::line;
using testing::RegenFixture;
using testing::rectangle;

SketchFrame at_height(double z) {
  SketchFrame frame;
  frame.origin = {0, 0, z};
  return frame;
}

// Two equal 4 × 4 squares, at z = 0 and z = 10; a two-region sketch; and
// one open guide from (0, 0, 0) to (0, 0, 10) drawn in the XZ plane.
struct SectionsFixture : RegenFixture {
  SectionsFixture() {
    add_sketch("s0", rectangle("a", 0, 0, 4, 4), at_height(0));
    add_sketch("s1", rectangle("b", 0, 0, 4, 4), at_height(10));
    // The two squares lie apart, so the sketch has two separate regions, as the refusal of this
    // sketch as a section requires.
    auto two = rectangle("c", 0, 0, 1, 1);
    for (auto& e : rectangle("d", 3, 3, 4, 4)) two.push_back(e);
    add_sketch("two", two);
  }
};

// The volume is 4 × 4 × 10 = 160. The call counts show that a loft without conditions takes the
// plain kernel call, and the empty list that its solid is not offered for gluing.
TEST(Loft, TwoEqualSquaresGiveTheirPrism) {
  SectionsFixture fx;
  ASSERT_EQ(fx.apply(R"({"type":"loft","sections":["s0","s1"],"ruled":true})"), "");
  EXPECT_NEAR(fx.body_volume(0), 4 * 4 * 10, 1e-6);
  EXPECT_EQ(fx.kernel.count("loft_sections"), 1);
  EXPECT_EQ(fx.kernel.count("loft"), 0);
  EXPECT_EQ(fx.context->glue_candidates.with([](auto& c) { return c.size(); }), 0u);
}

TEST(Loft, AConditionAtAnEndTakesTheConditionLoftAndRegistersTheSolidForGluing) {
  SectionsFixture fx;
  // Evaluated and not applied, because the returned solid itself is needed for the comparison with
  // the registered one.
  auto tools = fx.evaluate(
      R"({"type":"loft","sections":["s0","s1"],"startCondition":{"type":"normal"},
          "endCondition":{"type":"normal","weight":2}})");
  ASSERT_TRUE(tools.has_value()) << tools.error();
  EXPECT_EQ(fx.kernel.count("loft"), 1);
  EXPECT_EQ(fx.kernel.count("loft_sections"), 0);
  // Comparing shapes, and not just counting, proves that the registered handle is the solid after
  // placing.
  const bool registered = fx.context->glue_candidates.with([&](auto& c) {
    return c.size() == 1 && c[0].same_shape(tools.value()[0].solid);
  });
  EXPECT_TRUE(registered);
}

// The loft and the boundary report the same zero weight in different words, so both forms are
// pinned here. The case with type none and weight 1/0 shows that a weight is evaluated even when
// its condition has no effect.
TEST(LoftAndBoundary, RefuseTheirSectionsAndConditionsWithTheirOwnWords) {
  SectionsFixture fx;
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type":"loft","sections":["s0"]})", "a loft needs at least 2 section sketches (got 1)"},
      {R"({"type":"boundary","sections":[]})",
       "a boundary needs at least 2 section sketches (got 0)"},
      {R"({"type":"loft","sections":["s0","zz"]})", "sections[1]: unknown sketch id 'zz'"},
      {R"({"type":"loft","sections":["two","s0"]})",
       "section sketch 'two' must contain exactly one region (one outer profile), it has 2"},
      {R"({"type":"loft","sections":["s0","s1"],"startCondition":{"type":"tangent","weight":0}})",
       "startCondition.weight must be > 0 (got 0)"},
      {R"({"type":"loft","sections":["s0","s1"],"endCondition":{"type":"normal","weight":"x"}})",
       "endCondition.weight: in expression \"x\": unknown name 'x'"},
      {R"({"type":"boundary","sections":["s0","s1"],"startCondition":{"type":"tangent","weight":0}})",
       "startCondition: weight must be > 0 (got 0)"},
      {R"({"type":"boundary","sections":["s0","s1"],"endCondition":{"type":"none","weight":"1/0"}})",
       "endCondition: endCondition.weight: in expression \"1/0\": division by zero"},
      {R"({"type":"boundary","sections":["s0","s1"],"guides":["gone"]})",
       "guides[0]: unknown sketch id 'gone'"},
  };
  // One fixture serves all cases, which works because each of them is refused and adds no solid.
  for (const auto& [text, message] : cases) EXPECT_EQ(fx.apply(text), message) << text;
  // Every refusal must come before the kernel is asked to build anything.
  EXPECT_EQ(fx.kernel.count("loft") + fx.kernel.count("loft_sections") + fx.kernel.count("boundary"),
            0);
}

// The start asks for a tangent, but the part has no body yet, so the end is freed and the feature
// still builds.
TEST(Boundary, ThroughTwoSquaresWithoutGuidesIsBuiltAndATangentConditionNeedsNoBody) {
  SectionsFixture fx;
  auto tools =
      fx.evaluate(R"({"type":"boundary","sections":["s0","s1"],"startCondition":{"type":"tangent"}})");
  ASSERT_TRUE(tools.has_value()) << tools.error();
  ASSERT_EQ(tools.value().size(), 1u);
  EXPECT_EQ(fx.kernel.count("boundary"), 1);
  EXPECT_EQ(fx.kernel.boundary_ends, std::make_tuple(1.0, 0, 1.0, 0));  // nothing to continue
  EXPECT_EQ(fx.kernel.count("mesh_only_reason"), 0);
  // The solid is registered although its tangent was freed, since registering follows the
  // condition that was asked for.
  EXPECT_EQ(fx.context->glue_candidates.with([](auto& c) { return c.size(); }), 1u);
  EXPECT_GT(fx.volume(tools.value()[0].solid), 0);
}

// With a body below the first section, its tangent condition and weight
// reach the kernel, which continues the box's vertical sides: the skin
// between two equal squares stays the straight prism.
TEST(Boundary, ConditionsAndWeightsReachTheKernelWithTheBodyTheyContinue) {
  SectionsFixture fx;
  // The box spans z = -5 to 0, so its top face lies exactly on the first section and its sides
  // lead straight into the skin.
  ASSERT_EQ(fx.apply(R"({"type":"box","size":[4,4,5],"corner":[0,0,-5]})"), "");
  auto tools = fx.evaluate(
      R"({"type":"boundary","sections":["s0","s1"],"startCondition":{"type":"tangent","weight":2},
          "endCondition":{"type":"normal","weight":0.5}})");
  ASSERT_TRUE(tools.has_value()) << tools.error();
  // The order is start weight, start type, end weight, end type: tangent arrives as 2 and normal
  // as 1.
  EXPECT_EQ(fx.kernel.boundary_ends, std::make_tuple(2.0, 2, 0.5, 1));
  ASSERT_EQ(tools.value().size(), 1u);
  EXPECT_NEAR(fx.volume(tools.value()[0].solid), 4 * 4 * 10, 1e-3);
}

// A guide sketch whose solve moved nothing holds no copy of its entities;
// the boundary reads them from the document's sketch of that id, so each
// refusal names what the document's sketch holds.
TEST(Boundary, ReadsAGuideTheSolveLeftAsDrawnFromTheDocumentsSketch) {
  const std::pair<std::vector<part::SketchEntity>, const char*> cases[] = {
      {{circle("c1", 0, 0, 2)}, "guide sketch 'g': guides are open curves, but circle 'c1' is closed"},
      {{line("a", 0, 0, 1, 0), line("b", 0, 0, 0, 1), line("c", 0, 0, -1, 0)},
       "guide sketch 'g': the guide curves branch at (0.000, 0.000); a guide must be one chain"},
      {{line("a", 0, 0, 1, 0), line("b", 5, 5, 6, 5)},
       "guide sketch 'g' has more than one separate curve chain; use one sketch per guide"},
  };
  for (const auto& [entities, message] : cases) {
    // Each case needs its own fixture, because the search in the document stops at the first
    // sketch with the id and would otherwise keep finding the one from the first case.
    SectionsFixture fx;
    part::Feature guide = testing::feature("g", part::FeatureKind(part::DeepBox<part::Sketch>()));
    part::feature_body<part::Sketch>(guide.kind)->entities = entities;
    fx.document.features.push_back(std::move(guide));
    // A default solved sketch has no entities, which is the state that sends the boundary to the
    // document.
    fx.context->solved_sketches["g"] = std::make_shared<const SolvedSketch>();
    // Counts the sketch just appended, so that the boundary is evaluated as coming after it.
    fx.context->feature_index = fx.document.features.size();
    EXPECT_EQ(fx.apply(R"({"type":"boundary","sections":["s0","s1"],"guides":["g"]})"), message);
  }
}

TEST(GuideFromSketch, JoinsOpenCurvesIntoOneChainInModelSpace) {
  // Sketch point (x, y) lands at model point (x, 0, y). The normal is the cross product of the two
  // axes, which keeps the frame right-handed.
  SketchFrame xz;
  xz.x_axis = {1, 0, 0};
  xz.y_axis = {0, 0, 1};
  xz.normal = {0, -1, 0};
  // Drawn out of order, the middle line backwards.
  const auto sketch = testing::solved_sketch(
      {line("c", 2, 10, 2, 5), line("a", 0, 0, 1, 5), line("b", 2, 5, 1, 5)}, xz);
  auto guide = guide_from_sketch(sketch, "guide sketch 'g'");
  ASSERT_TRUE(guide.has_value()) << guide.error();
  ASSERT_EQ(guide.value().size(), 3u);
  // Getting the line alternative throws for any other kind, so this also checks that lines stay
  // lines and are not turned into arcs or cubics.
  const auto ends = [](const kernel::api::skin::Segment3& s) {
    const auto& l = std::get<kernel::api::skin::LineSegment>(s);
    return std::pair{l.start, l.end};
  };
  // The first free end is c's start: c runs forward, b forward, a reversed.
  EXPECT_EQ(ends(guide.value()[0]), std::pair(Point3(2, 0, 10), Point3(2, 0, 5)));
  EXPECT_EQ(ends(guide.value()[1]), std::pair(Point3(2, 0, 5), Point3(1, 0, 5)));
  EXPECT_EQ(ends(guide.value()[2]), std::pair(Point3(1, 0, 5), Point3(0, 0, 0)));
}

TEST(GuideFromSketch, RefusesWhatIsNotOneOpenChain) {
  // A construction line and a point are both skipped as guide material, which leaves the first
  // case without any curve.
  part::SketchEntity construction = line("k", 0, 0, 1, 1);
  std::get<part::LineEntity>(construction).construction = true;
  const std::pair<std::vector<part::SketchEntity>, const char*> cases[] = {
      {{construction, part::PointEntity{"p", {0, 0}, false, std::nullopt}},
       "guide sketch 'g' has no open curve (a guide is an open line, arc or spline drawn as sketch "
       "entities)"},
      {{circle("c1", 0, 0, 2)},
       "guide sketch 'g': guides are open curves, but circle 'c1' is closed"},
      {{line("a", 0, 0, 1, 0), line("b", 0, 0, 0, 1), line("c", 0, 0, -1, 0)},
       "guide sketch 'g': the guide curves branch at (0.000, 0.000); a guide must be one chain"},
      {rectangle("r", 0, 0, 2, 2),
       "guide sketch 'g': the guide curves form a closed loop; a guide must be open"},
      {{line("a", 0, 0, 1, 0), line("b", 5, 5, 6, 5)},
       "guide sketch 'g' has more than one separate curve chain; use one sketch per guide"},
  };
  // The default frame will do here, since joints and branches are judged in sketch coordinates and
  // the messages do not depend on the plane.
  for (const auto& [entities, message] : cases) {
    SolvedSketch sketch;
    sketch.entities = entities;
    EXPECT_EQ(guide_from_sketch(sketch, "guide sketch 'g'").error(), message);
  }
}

// The second box answers to the id b1, and an id that no body has gives an empty list, not an
// error.
TEST(ConditionBodies, TakesEveryBodyOrTheTargetsOnly) {
  RegenFixture fx;
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(fx.apply(R"({"type":"box","size":[1,1,1],"operation":"new"})"), "");
  EXPECT_EQ(condition_bodies(fx.context->bodies, std::nullopt).size(), 3u);
  auto one = condition_bodies(fx.context->bodies, std::string("b1"));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(one[0].same_shape(fx.context->bodies[1].body));
  EXPECT_TRUE(condition_bodies(fx.context->bodies, std::string("b9")).empty());
}

}  // namespace
}  // namespace vantorel::core::regen
