/*
 * Checks the sketch lookup, the default body operation and the positive-value check against their
 * exact results and error sentences. Each test that needs a context builds its own RegenFixture,
 * so features and bodies added in one test do not reach another.
 */
#include "core/regen/features/tool_solid.hpp"

#include <gtest/gtest.h>

#include "core/regen/features/testing/regen_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using testing::RegenFixture;
using testing::rectangle;

TEST(FindProfileSketch, SaysWhyASketchCannotBeProfiled) {
  RegenFixture fx;
  auto& features = fx.document.features;
  // The third argument marks this sketch as suppressed. Neither it nor "unsolved" goes through
  // add_sketch, so the lookup misses both and has to explain why from the feature list.
  features.push_back(testing::feature("off", part::FeatureKind(part::DeepBox<part::Sketch>()), true));
  features.push_back(testing::feature("unsolved", part::FeatureKind(part::DeepBox<part::Sketch>())));
  features.push_back(testing::feature("b1", testing::kind_from(R"({"type":"box","size":[1,1,1]})")));
  fx.add_sketch("open", {testing::line("l", 0, 0, 1, 0)});
  fx.add_sketch("ok", rectangle("r", 0, 0, 1, 1));
  features.push_back(testing::feature("late", part::FeatureKind(part::DeepBox<part::Sketch>())));
  // "late" is the last feature, at index size - 1, so size - 2 puts it just past the one being
  // evaluated. It is unsolved too, which shows that the position message takes precedence.
  fx.context->feature_index = features.size() - 2;  // evaluating the feature before "late"

  EXPECT_TRUE(find_profile_sketch(*fx.context, "ok").has_value());
  const char* cases[][2] = {
      {"open", "sketch 'open' has no closed profile"},
      {"late", "sketch 'late' comes after this feature; move it earlier"},
      {"off", "sketch 'off' is suppressed"},
      {"unsolved", "sketch 'unsolved' is not available"},
      {"b1", "feature 'b1' is a box, not a sketch"},
      {"zz", "unknown sketch id 'zz'"},
  };
  for (const auto& c : cases) EXPECT_EQ(find_profile_sketch(*fx.context, c[0]).error(), c[1]);
  // The extrude carries the lookup's sentence as it is.
  EXPECT_EQ(fx.evaluate(R"({"type":"extrude","sketch":"b1","distance":1})").error(),
            "feature 'b1' is a box, not a sketch");
}

TEST(FeatureOperation, IsTheGivenOneElseNewForThePartsFirstBodyElseAdd) {
  RegenFixture fx;
  EXPECT_EQ(feature_operation(*fx.context, std::nullopt), part::BodyOperation::kNew);
  EXPECT_EQ(feature_operation(*fx.context, part::BodyOperation::kCut), part::BodyOperation::kCut);
  // One body in the context is enough to turn the default from new to add. The last check shows
  // that an explicit kNew still holds once a body exists.
  fx.context->bodies.push_back({"b0", "Body 1", fx.kernel.box({0, 0, 0}, {1, 1, 1}).value()});
  EXPECT_EQ(feature_operation(*fx.context, std::nullopt), part::BodyOperation::kAdd);
  EXPECT_EQ(feature_operation(*fx.context, part::BodyOperation::kNew), part::BodyOperation::kNew);
}

TEST(PositiveFeatureExpr, RefusesZeroAndBelowWithThePlainNumber) {
  // An empty scope is enough, as none of the expressions names a parameter.
  part::ParameterScope scope;
  EXPECT_EQ(positive_feature_expr(scope, 2.5, "depth").value(), 2.5);
  EXPECT_EQ(positive_feature_expr(scope, 0, "depth").error(), "depth must be > 0 (got 0)");
  EXPECT_EQ(positive_feature_expr(scope, -0.125, "depth").error(), "depth must be > 0 (got -0.125)");
  // An expression that fails to evaluate keeps its own error; the positive check is not reached.
  EXPECT_EQ(positive_feature_expr(scope, "1/0", "depth").error(),
            "depth: in expression \"1/0\": division by zero");
}

}  // namespace
}  // namespace vantorel::core::regen
