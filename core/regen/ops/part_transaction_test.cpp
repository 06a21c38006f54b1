/*
 * These tests drive run_part_transaction with a fake regeneration, so they can set which errors
 * and warnings appear and count how often the regeneration step runs. Each test first builds a
 * current result from the unedited document, then runs a batch and looks at the outcome or at the
 * error's message, hint and operation index. Changing the fake's fields between those two moments
 * is how a test makes a problem new rather than old.
 */
#include "core/regen/ops/part_transaction.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/regen/ops/testing/ops_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using testing::document_from;
using testing::kThreeBoxes;
using testing::parse_value;

// The returned vector owns the values, while run_part_transaction takes only a span over them. A
// temporary passed straight into the call lives until that statement ends, which is long enough.
std::vector<base::json::Value> ops_from(const char* text) { return parse_value(text).as_array(); }

// Stands in for regeneration: feature reports from the document, a failure
// for every box whose first size is the text "bad", and the parameter
// errors and appearance warnings that the test sets.
struct FakeRegen {
  // Counts only runs through the regenerate callback. Direct calls to result_of, as when building
  // the current result, leave it alone, so a test can expect 0.
  int calls = 0;
  std::map<std::string, std::string> parameter_errors;
  std::vector<std::string> warnings;

  PartTransactionSteps steps() {
    // The null first member leaves embed_imports empty, so that step is skipped. The lambda holds
    // a pointer to this object, so the FakeRegen must outlive the steps; it also reads the fields
    // when called, so later changes to them take effect.
    return {nullptr, [this](const part::PartDocument& document) -> base::Result<SharedRegenResult, operation::OpError> {
              ++calls;
              return SharedRegenResult(std::make_shared<RegenResult>(result_of(document)));
            }};
  }
  RegenResult result_of(const part::PartDocument& document) const {
    RegenResult r;
    for (const part::Feature& f : document.features) {
      FeatureReport report{f.id, FeatureStatus::kOk, std::nullopt, 0.0};
      const auto* box = part::feature_body<part::BoxFeature>(f.kind);
      // Only the first size is looked at, and features that are not boxes give a null body and
      // always report success.
      if (box != nullptr && box->size[0] == part::Expr("bad")) {
        report.status = FeatureStatus::kError;
        report.message = "size: unknown parameter 'bad'";
      }
      r.features.push_back(report);
    }
    r.parameters.errors = parameter_errors;
    r.appearance.warnings = warnings;
    return r;
  }
};

TEST(PartTransactionTest, NoChangeMeansNoRegeneration) {
  const part::PartDocument document = document_from(kThreeBoxes);
  FakeRegen regen;
  const RegenResult current = regen.result_of(document);
  // Two ways to change nothing: no operations at all, and an operation that sets a value the
  // document already holds. The second relies on 'w' being 10 in kThreeBoxes.
  for (const char* ops : {"[]", R"([{"op":"set_parameter","name":"w","value":10}])"}) {
    auto outcome = run_part_transaction(document, current, ops_from(ops), true, regen.steps());
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(outcome.value().result, nullptr);
    EXPECT_EQ(outcome.value().applied.document, document);
  }
  EXPECT_EQ(regen.calls, 0);
}

TEST(PartTransactionTest, DocumentProblemsRefuseTheBatchWhateverStrictSays) {
  const part::PartDocument document = document_from(kThreeBoxes);
  FakeRegen regen;
  const RegenResult current = regen.result_of(document);
  // Both modes must refuse, because the document check runs before strict is consulted for the
  // comparison.
  for (bool strict : {true, false}) {
    auto outcome = run_part_transaction(
        document, current,
        ops_from(R"([{"op":"rename_part","name":"x"},{"op":"add_feature","feature":{"id":"L","type":"loft","sections":["A"]}}])"),
        strict, regen.steps());
    ASSERT_FALSE(outcome);
    const operation::OpError& e = outcome.error();
    EXPECT_EQ(e.code, operation::ErrorCode::kBadRequest);
    EXPECT_EQ(e.message, "feature 'L': a loft needs at least 2 section sketches (got 1)");
    EXPECT_EQ(e.hint, "nothing was applied; fix the feature and resend the whole transaction");
    EXPECT_EQ(e.feature_id, "L");
    // The loft is added by the second operation, so its position is 1; the rename at 0 is not
    // blamed.
    EXPECT_EQ(e.op_index, 1u);
  }
  // The refusal comes before regeneration, so neither pass through the loop reached the callback.
  EXPECT_EQ(regen.calls, 0);
}

TEST(PartTransactionTest, StrictRefusesNewFeatureFailuresOnlyAndLenientKeepsThem) {
  part::PartDocument document = document_from(kThreeBoxes);
  document.features[2].kind = part::BoxFeature{{part::Expr("bad"), 1, 1}, {}, {}, {}, {}};
  FakeRegen regen;
  // Built after the third box was broken, so its failure belongs to the baseline.
  const RegenResult current = regen.result_of(document);

  // C already failed with the same message: renaming the part passes.
  auto renamed = run_part_transaction(document, current, ops_from(R"([{"op":"rename_part","name":"x"}])"), true,
                                      regen.steps());
  ASSERT_TRUE(renamed) << renamed.error().message;
  // A rename changes the document, so regeneration does run and leaves a result, although nothing
  // new failed.
  ASSERT_NE(renamed.value().result, nullptr);

  // The operation that breaks box A sits between two harmless ones. The expected index of 1
  // therefore shows that the position comes from the touched feature and not from the last
  // operation, which would be 2.
  const auto breaking = ops_from(R"([{"op":"rename_part","name":"x"},
    {"op":"update_feature","id":"A","patch":{"size":["bad",1,1]}},{"op":"suppress_feature","id":"B","suppressed":true}])");
  auto strict = run_part_transaction(document, current, breaking, true, regen.steps());
  ASSERT_FALSE(strict);
  const operation::OpError& e = strict.error();
  EXPECT_EQ(e.code, operation::ErrorCode::kGeometry);
  EXPECT_EQ(e.message, "feature 'A' (Box 1) failed: size: unknown parameter 'bad'");
  EXPECT_EQ(e.hint,
            "nothing was applied; change the feature's values or references, or use strict: false to keep the error");
  EXPECT_EQ(e.feature_id, "A");
  EXPECT_EQ(e.op_index, 1u);

  auto lenient = run_part_transaction(document, current, breaking, false, regen.steps());
  ASSERT_TRUE(lenient);
  // All three operations count as applied; the failure of A stays in the result instead of ending
  // the batch.
  EXPECT_EQ(lenient.value().applied.applied, 3u);
}

TEST(PartTransactionTest, StrictRefusesNewParameterErrorsThenNewAppearanceWarnings) {
  const part::PartDocument document = document_from(kThreeBoxes);
  FakeRegen regen;
  regen.parameter_errors = {{"k", "cycle: k -> k"}};
  regen.warnings = {"old warning"};
  const RegenResult current = regen.result_of(document);
  // The positions matter below: the style operation is 0, the parameter operation is 1, and the
  // rename at 2 is there so that a fallback to the last position would be noticed.
  const auto ops = ops_from(R"([{"op":"set_material","body":"b7","material":"steel"},
    {"op":"set_parameter","name":"k","value":"k"},{"op":"rename_part","name":"y"}])");

  // The old error and the old warning stay, and one of each is added. The parameter error has to
  // win, with index 1, although no operation names 'm'.
  regen.parameter_errors = {{"k", "cycle: k -> k"}, {"m", "division by zero"}};
  regen.warnings = {"old warning", "body 'b7' is not in the part"};
  auto parameter = run_part_transaction(document, current, ops, true, regen.steps());
  ASSERT_FALSE(parameter);
  EXPECT_EQ(parameter.error().message, "parameter 'm': division by zero");
  EXPECT_EQ(parameter.error().hint, "nothing was applied; fix the parameter expression");
  EXPECT_EQ(parameter.error().op_index, 1u);
  EXPECT_EQ(parameter.error().feature_id, std::nullopt);

  // With 'm' gone only the known error of 'k' is left, so the check moves on to the new warning
  // and blames the style operation at 0.
  regen.parameter_errors = {{"k", "cycle: k -> k"}};
  auto warning = run_part_transaction(document, current, ops, true, regen.steps());
  ASSERT_FALSE(warning);
  EXPECT_EQ(warning.error().message, "body 'b7' is not in the part");
  EXPECT_EQ(warning.error().op_index, 0u);
}

TEST(PartTransactionTest, EmbeddingAndRegenerationErrorsPassUnchanged) {
  const part::PartDocument document = document_from(kThreeBoxes);
  FakeRegen regen;
  const RegenResult current = regen.result_of(document);
  PartTransactionSteps steps = regen.steps();
  steps.regenerate = [](const part::PartDocument&) -> base::Result<SharedRegenResult, operation::OpError> {
    return base::Err(operation::cancelled_before_commit_error());
  };
  // The rename is needed to get as far as regeneration; an unchanged document would return before
  // it. With strict off, the error still ends the transaction.
  auto cancelled = run_part_transaction(document, current, ops_from(R"([{"op":"rename_part","name":"y"}])"), false, steps);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), operation::cancelled_before_commit_error());

  steps.embed_imports = [](AppliedOps&) -> std::optional<operation::OpError> {
    return operation::OpError::make(operation::ErrorCode::kBadRequest, "feature 'i1': cannot read /x.step");
  };
  // The empty batch shows that embedding runs even without operations, and that its error returns
  // before the unchanged document would end the call successfully.
  auto embedded = run_part_transaction(document, current, {}, true, steps);
  ASSERT_FALSE(embedded);
  EXPECT_EQ(embedded.error().message, "feature 'i1': cannot read /x.step");
}

}  // namespace
}  // namespace vantorel::core::regen
