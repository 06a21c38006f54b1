/*
 * Tests patterns at three depths: the placement matrices a pattern yields, the instances a listed
 * feature resolves to, and the bodies and records left after a full evaluation. The fixture holds
 * a document whose features are added as JSON text, and the context's feature index says which one
 * is being evaluated. Adding a feature only lists it; a body exists once the feature is applied or
 * a pattern replays it. Tests that use mirrors or sketch planes first install a resolve_plane
 * callback that returns a fixed frame.
 */
#include "core/regen/features/patterns.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/regen/features/feature_helpers.hpp"
#include "core/regen/features/testing/regen_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using testing::feature;
using testing::kind_from;
using testing::RegenFixture;

struct PatternFixture : RegenFixture {
  // Appends a feature; the feature being evaluated is the last one added.
  void add(const std::string& id, const std::string& text, bool suppressed = false) {
    document.features.push_back(feature(id, kind_from(text), suppressed));
    context->feature_index = document.features.size() - 1;
  }
  // Works on a kind that need not be in the document. The std::get throws for a kind that is no
  // pattern, so the box case below calls pattern_transforms directly.
  base::Result<PatternTransforms, std::string> transforms(const std::string& text) {
    auto out = pattern_transforms(*context, kind_from(text));
    if (!out) return base::Err(out.error());
    return std::get<PatternTransforms>(out.value());
  }
  // Shows the placements as the points they send p to. The pattern's own copy is left out, so a
  // count of 3 gives two points.
  std::vector<Point3> images(const std::string& text, Point3 p) {
    std::vector<Point3> out;
    for (const Placement& m : transforms(text).value().placements) out.push_back(transform_point(m, p));
    return out;
  }
  // Skip notes gather in the fixture's `notes` across calls and are not cleared in between.
  base::Result<std::vector<PatternInstance>, std::string> collect(const std::string& id,
                                                                   const std::string& pattern) {
    std::vector<PatternInstance> out;
    auto ok = collect_pattern_instances(*context, id, pattern, notes, out);
    if (!ok) return base::Err(ok.error());
    return out;
  }
  std::vector<std::string> notes;
};

void expect_points(const std::vector<Point3>& got, const std::vector<Point3>& want) {
  // Leaves only this helper when the sizes differ, which keeps the loop from indexing past the end
  // of `want`.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-12) << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-12) << i;
    EXPECT_NEAR(got[i].z, want[i].z, 1e-12) << i;
  }
}

TEST(PatternTransforms, CountsMustBeWholeNumbersFromOneToAThousand) {
  PatternFixture fx;
  const auto linear = [](const std::string& count) {
    return R"({"type":"linear_pattern","features":["f"],"direction":[1,0,0],"count":)" + count +
           R"(,"spacing":5})";
  };
  EXPECT_TRUE(fx.transforms(linear("1")).value().placements.empty());
  // 1e-10 away from 2 is inside the 1e-9 tolerance, so it counts as 2 and leaves one placement
  // beside the original.
  EXPECT_EQ(fx.transforms(linear("2.0000000001")).value().placements.size(), 1u);
  EXPECT_EQ(fx.transforms(linear("1000")).value().placements.size(), 999u);
  for (const char* bad : {"2.5", "0", "1001", "-3"})
    EXPECT_EQ(fx.transforms(linear(bad)).error(),
              std::string("count must be a whole number from 1 to 1000 (got ") + bad + ")");
  EXPECT_EQ(fx.transforms(R"({"type":"linear_pattern","features":[],"direction":[0,0,0],"count":2,"spacing":1})")
                .error(),
            "direction must be non-zero");
  auto kind = pattern_transforms(*fx.context, kind_from(R"({"type":"box","size":[1,1,1]})"));
  EXPECT_EQ(std::get<NotAPattern>(kind.value()).kind, "box");
}

TEST(PatternTransforms, LinearCopiesStepAlongTheUnitDirection) {
  PatternFixture fx;
  // The direction has length 5 and is scaled to (0, 0.6, 0.8), so spacing 10 moves each copy by
  // (0, 6, 8) whatever the length given.
  expect_points(fx.images(R"({"type":"linear_pattern","features":["f"],"direction":[0,3,4],"count":3,"spacing":10})",
                          {1, 0, 0}),
                {{1, 6, 8}, {1, 12, 16}});
  // Zero spacing is accepted: the copy lands on the original and is still listed.
  expect_points(fx.images(R"({"type":"linear_pattern","features":["f"],"direction":[1,0,0],"count":2,"spacing":0})",
                          {1, 2, 3}),
                {{1, 2, 3}});
}

TEST(PatternTransforms, CircularCopiesSpreadAFullTurnOrEndAtTheAngle) {
  PatternFixture fx;
  const auto circular = [](const std::string& rest) {
    return R"({"type":"circular_pattern","features":["f"],"axis":{"origin":[0,0,0],"direction":[0,0,2]})" +
           rest + "}";
  };
  const double h = std::sqrt(3.0) / 2;
  expect_points(fx.images(circular(R"(,"count":4)"), {1, 0, 0}), {{0, 1, 0}, {-1, 0, 0}, {0, -1, 0}});
  // A partial angle is divided by count - 1, so the last copy sits on the angle itself: 90 / 3
  // gives copies at 30, 60 and 90 degrees. The full turn above is divided by the count, 360 / 4,
  // since its last copy would otherwise fall on the first.
  expect_points(fx.images(circular(R"(,"count":4,"angle":90)"), {1, 0, 0}),
                {{h, 0.5, 0}, {0.5, h, 0}, {0, 1, 0}});
  // -360 is a full turn too, taken clockwise: the step is -360 / 3 = -120 degrees, which puts the
  // first copy at (-0.5, -h).
  expect_points(fx.images(circular(R"(,"count":3,"angle":-360)"), {1, 0, 0}),
                {{-0.5, -h, 0}, {-0.5, h, 0}});
  EXPECT_EQ(fx.transforms(R"({"type":"circular_pattern","features":[],"axis":{"origin":[0,0,0],"direction":[0,0,0]},"count":2})")
                .error(),
            "axis.direction must be non-zero");
}

TEST(PatternTransforms, AMirrorReflectsInTheResolvedPlane) {
  PatternFixture fx;
  const std::string mirror = R"({"type":"mirror","features":["f"],"plane":{"base":"YZ","offset":10}})";
  EXPECT_EQ(fx.transforms(mirror).error(), "plane references cannot be resolved here");
  // Ignores the plane reference and always answers with the plane x = 10.
  fx.context->resolve_plane = [](const part::PlaneRef&) -> base::Result<SketchFrame, std::string> {
    SketchFrame f;
    f.origin = {10, 0, 0};
    f.normal = {1, 0, 0};
    return f;
  };
  const Placement m = fx.transforms(mirror).value().placements.at(0);
  // x = 3 goes to 2 * 10 - 3 = 17, while y and z stay.
  expect_points({transform_point(m, {3, 4, 5})}, {{17, 4, 5}});
  // A reflection is its own inverse, which checks the rotation part and the offset column
  // together.
  const Placement twice = placement_product(m, m);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(twice[i], kIdentityPlacement[i], 1e-12) << i;
}

TEST(CollectPatternInstances, RefusesWhatCannotBeReplayedAndSkipsSuppressedFeatures) {
  PatternFixture fx;
  fx.add("f1", R"({"type":"box","size":[1,1,1]})");
  fx.add("off", R"({"type":"box","size":[1,1,1]})", true);
  fx.add("round", R"({"type":"fillet","edges":{"all":true},"radius":1})");
  fx.add("skin", R"({"type":"boundary","sections":["a","b"]})");
  fx.add("p", R"({"type":"linear_pattern","features":["f1"],"direction":[1,0,0],"count":2,"spacing":3})");
  fx.add("late", R"({"type":"box","size":[1,1,1]})");
  // add() left the index at 5, on "late" itself, where that feature would no longer count as
  // coming after the pattern.
  fx.context->feature_index = 4;  // evaluating p

  const std::pair<const char*, const char*> cases[] = {
      {"p", "a pattern cannot reference itself"},
      {"nope", "unknown feature id 'nope'"},
      {"late", "feature 'late' comes after this pattern; move it earlier"},
      {"round",
       "feature 'round' (fillet) cannot be patterned; use extrude, revolve, loft, sweep, hole, "
       "primitives, or another pattern/mirror"},
      {"skin",
       "feature 'skin' (boundary) cannot be patterned; use extrude, revolve, loft, sweep, hole, "
       "primitives, or another pattern/mirror"},
  };
  for (const auto& [id, message] : cases) EXPECT_EQ(fx.collect(id, "p").error(), message) << id;

  // A suppressed feature is a success with no instances, not an error; the note is its only trace.
  EXPECT_TRUE(fx.collect("off", "p").value().empty());
  EXPECT_EQ(fx.notes, std::vector<std::string>{"'off' is suppressed and was skipped"});
  auto plain = fx.collect("f1", "p").value();
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].feature_index, 0u);
  EXPECT_EQ(plain[0].placements, std::vector<Placement>{kIdentityPlacement});
}

TEST(CollectPatternInstances, APatternOfAPatternComposesItsPlacements) {
  PatternFixture fx;
  fx.add("e", R"({"type":"box","size":[1,1,1]})");
  fx.add("ring", R"({"type":"circular_pattern","features":["e"],"axis":{"origin":[0,0,0],"direction":[0,0,1]},"count":4})");
  fx.add("row", R"({"type":"linear_pattern","features":["ring"],"direction":[1,0,0],"count":3,"spacing":10})");
  // Collecting "ring" for "row" applies only ring's own four placements, its identity first. The
  // three steps of "row" are left for evaluate_pattern_feature to multiply in.
  auto instances = fx.collect("ring", "row").value();
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(instances[0].feature_index, 0u);
  const auto ring = fx.transforms(R"({"type":"circular_pattern","features":["e"],"axis":{"origin":[0,0,0],"direction":[0,0,1]},"count":4})")
                        .value()
                        .placements;
  std::vector<Placement> expected = {kIdentityPlacement};
  expected.insert(expected.end(), ring.begin(), ring.end());
  // Exact comparison works because each ring placement is multiplied by the box's identity, which
  // changes no entry.
  EXPECT_EQ(instances[0].placements, expected);
}

TEST(CollectPatternInstances, CyclesAndRunawayExpansionsAreRefused) {
  PatternFixture fx;
  fx.add("e", R"({"type":"box","size":[1,1,1]})");
  // "b" lists "c", which comes after it. That passes the order check, since positions are compared
  // with the pattern being evaluated, "a", and not with the pattern doing the listing.
  fx.add("b", R"({"type":"mirror","features":["c"],"plane":{"base":"XY"}})");
  fx.add("c", R"({"type":"linear_pattern","features":["b"],"direction":[1,0,0],"count":2,"spacing":1})");
  fx.add("big", R"({"type":"circular_pattern","features":["e"],"axis":{"origin":[0,0,0],"direction":[0,0,1]},"count":1000})");
  fx.add("bigger", R"({"type":"circular_pattern","features":["big"],"axis":{"origin":[0,0,0],"direction":[1,0,0]},"count":1000})");
  fx.add("a", R"({"type":"linear_pattern","features":["c","bigger"],"direction":[1,0,0],"count":2,"spacing":1})");
  // The mirror's transforms are computed before the cycle check, so without a resolver the walk
  // through "b" would stop on the plane error instead.
  fx.context->resolve_plane = [](const part::PlaneRef&) -> base::Result<SketchFrame, std::string> {
    return SketchFrame{};
  };
  // The walk goes c, b, then c again, and the second "c" is found on the path of patterns being
  // expanded.
  EXPECT_EQ(fx.collect("c", "a").error(), "pattern 'c' is part of a reference cycle");
  // "big" gives 1000 instances, within the cap; "bigger" multiplies them by its own 1000. The
  // product is checked before the composed list is built, and the error names the pattern being
  // evaluated.
  EXPECT_EQ(fx.collect("bigger", "a").error(),
            "pattern 'a' expands to 1000000 instances (at most 100000)");
}

TEST(EvaluatePatternFeature, CopiesAndMirrorsAddTheirInstancesToTheBodies) {
  PatternFixture fx;
  fx.add("f1", R"({"type":"box","size":[2,2,2]})");
  // Builds the original body. The pattern adds copies only, so the volume of 3 * 8 below needs
  // this one in place.
  ASSERT_EQ(fx.apply(R"({"type":"box","size":[2,2,2]})"), "");
  fx.add("gone", R"({"type":"box","size":[9,9,9]})", true);
  fx.add("row", R"({"type":"linear_pattern","features":["f1","gone"],"direction":[1,0,0],"count":3,"spacing":5})");
  auto report = evaluate_pattern_feature(*fx.context, fx.document.features.back());
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(report.value(), "2 instances added; 'gone' is suppressed and was skipped");
  ASSERT_EQ(fx.context->bodies.size(), 1u);
  EXPECT_NEAR(fx.body_volume(0), 3 * 8, 1e-9);
  // The last copy is moved by 2 * 5 and the box is 2 wide, so it ends at x = 12.
  EXPECT_NEAR(fx.bounds(0).max.x, 12, 1e-12);

  fx.context->resolve_plane = [](const part::PlaneRef&) -> base::Result<SketchFrame, std::string> {
    SketchFrame f;
    f.origin = {0, 0, -1};  // the plane z = −1
    return f;
  };
  fx.add("flip", R"({"type":"mirror","features":["row"],"plane":{"base":"XY","offset":-1}})");
  auto mirrored = evaluate_pattern_feature(*fx.context, fx.document.features.back());
  ASSERT_TRUE(mirrored.has_value()) << mirrored.error();
  // "row" brings its identity and two copies, each mirrored once, which makes 3. The note about
  // "gone" comes up through the nested pattern.
  EXPECT_EQ(mirrored.value(), "3 instances added; 'gone' is suppressed and was skipped");
  EXPECT_NEAR(fx.body_volume(0), 6 * 8, 1e-9);
  // Mirroring in z = -1 sends z to -2 - z, so boxes from 0 to 2 land between -4 and -2. They miss
  // the originals, and the volume simply doubles.
  EXPECT_NEAR(fx.bounds(0).min.z, -4, 1e-12);
}

TEST(EvaluatePatternFeature, ReportsTheFailingInstanceAndItsListsShape) {
  PatternFixture fx;
  fx.add("c1", R"({"type":"cylinder","radius":1,"height":2,"target":"b9"})");
  fx.add("row", R"({"type":"linear_pattern","features":["c1"],"direction":[1,0,0],"count":2,"spacing":5})");
  ASSERT_EQ(fx.apply(R"({"type":"box","size":[1,1,1]})"), "");
  // The missing target is no obstacle to collecting "c1"; it shows up only when the copy is
  // replayed, hence the instance prefix on the message.
  EXPECT_EQ(evaluate_pattern_feature(*fx.context, fx.document.features.back()).error(),
            "instance of 'c1': unknown target body 'b9' (bodies: b0)");
  fx.add("none", R"({"type":"linear_pattern","features":[],"direction":[1,0,0],"count":2,"spacing":5})");
  EXPECT_EQ(evaluate_pattern_feature(*fx.context, fx.document.features.back()).error(),
            "features list is empty");
  EXPECT_EQ(evaluate_pattern_feature(*fx.context, fx.document.features[0]).error(),
            "not a pattern feature");
  fx.add("one", R"({"type":"linear_pattern","features":["c1"],"direction":[1,0,0],"count":1,"spacing":5})");
  // A count of 1 leaves no placements, so "c1" is never replayed and its bad target goes
  // unnoticed. The report uses the plural for zero.
  EXPECT_EQ(evaluate_pattern_feature(*fx.context, fx.document.features.back()).value(),
            "0 instances added");
}

TEST(EvaluatePatternFeature, PatternedTappedHolesRecordAndMeasureEveryCopy) {
  PatternFixture fx;
  fx.add("plate", R"({"type":"box","size":[40,20,10]})");
  // Only the plate is applied, not the hole "h", so every hole and thread record checked below
  // comes from the pattern's copy.
  ASSERT_EQ(fx.apply(R"({"type":"box","size":[40,20,10]})"), "");
  fx.context->resolve_plane = [](const part::PlaneRef&) -> base::Result<SketchFrame, std::string> {
    SketchFrame f;
    f.origin = {0, 0, 10};  // the plate's top
    return f;
  };
  fx.add("h", R"({"type":"hole","plane":{"base":"XY","offset":10},"points":[[10,10]],"kind":"tapped","size":"M6",)"
              R"("endCondition":"through_all"})");
  fx.add("row", R"({"type":"linear_pattern","features":["h"],"direction":[1,0,0],"count":2,"spacing":20})");
  auto report = evaluate_pattern_feature(*fx.context, fx.document.features.back());
  ASSERT_TRUE(report.has_value()) << report.error();
  const auto holes = fx.context->holes.with([](auto& h) { return h; });
  const auto threads = fx.context->threads.with([](auto& t) { return t; });
  ASSERT_EQ(holes.size(), 1u);
  ASSERT_EQ(threads.size(), 1u);
  // The record carries the id of the replayed feature, not that of the pattern "row".
  EXPECT_EQ(holes[0].feature, "h");
  // The hole's point at x = 10 is moved by one spacing of 20.
  EXPECT_NEAR(holes[0].origin[0], 30, 1e-9);
  EXPECT_NEAR(threads[0].origin[0], 30, 1e-9);
  // Evaluation measures the threads added since it began; the copy goes through a plate 10 thick.
  EXPECT_NEAR(threads[0].length, 10, 1e-6);  // measured on the copy's wall
  EXPECT_FALSE(threads[0].through);
}

}  // namespace
}  // namespace vantorel::core::regen
