/*
 * Checks how a batch treats failures in strict and lenient mode and what it records on the way.
 * The JSON lists mix operations that work, cannot be read and cannot be applied, so that
 * positions, ids and counts can be told apart.
 */
#include "core/regen/ops/op_batch.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/regen/ops/testing/ops_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using testing::document_from;
using testing::feature_order;
using testing::kThreeBoxes;
using testing::parse_value;

std::vector<base::json::Value> ops_from(const char* text) { return parse_value(text).as_array(); }

// Position 2 names a feature that does not exist; the operations around it are valid, so a strict
// batch has work both before and after the failure.
constexpr const char* kThirdFails = R"([
  {"op":"rename_part","name":"Renamed"},
  {"op":"set_parameter","name":"w","value":12},
  {"op":"delete_feature","id":"Q"},
  {"op":"suppress_feature","id":"A","suppressed":true}])";

TEST(OpBatchTest, StrictBatchStopsAtTheFirstFailureNamingItsPosition) {
  const part::PartDocument document = document_from(kThreeBoxes);
  const part::PartDocument before = document;
  const auto ops = ops_from(kThirdFails);
  auto result = apply_part_op_list(document, ops, true);
  ASSERT_FALSE(result);
  const operation::OpError& error = result.error();
  EXPECT_EQ(error.code, operation::ErrorCode::kBadRequest);
  EXPECT_EQ(error.message, "op 2: no feature with id 'Q'");
  EXPECT_EQ(error.hint, "nothing was applied; fix this op and resend the whole transaction");
  EXPECT_EQ(error.op_index, 2u);
  EXPECT_EQ(error.feature_id, "Q");
  // The two operations that succeeded before the failure changed only the working copy.
  EXPECT_EQ(document, before);
}

TEST(OpBatchTest, LenientBatchListsFailuresAndKeepsTheRest) {
  const part::PartDocument document = document_from(kThreeBoxes);
  const auto ops = ops_from(R"([
    {"op":"rename_part","name":"Renamed"},
    {"op":"nope","id":"f7"},
    {"op":"delete_feature","id":"Q"},
    {"op":"set_material","material":"steel"},
    {"op":"add_feature","feature":{"id":"N","type":"box","size":[1,1,1]}},
    {"op":"set_parameter","name":"pi","value":1},
    ["suppress_feature","C",true]])");
  auto result = apply_part_op_list(document, ops, false);
  ASSERT_TRUE(result);
  const AppliedOps& applied = result.value();
  // Positions 0, 3, 4 and 6 succeed; 1 cannot be read, while 2 and 5 are read but refused.
  EXPECT_EQ(applied.applied, 4u);
  EXPECT_EQ(applied.document.name, "Renamed");
  EXPECT_EQ(feature_order(applied.document), "A B N C | N");
  // C moved to index 3 when N went in before it, and the array form at position 6 suppressed it.
  EXPECT_TRUE(applied.document.features[3].suppressed);
  ASSERT_EQ(applied.op_errors.size(), 3u);
  EXPECT_EQ(applied.op_errors[0].op_index, 1u);
  EXPECT_EQ(applied.op_errors[0].feature_id, "f7");
  EXPECT_EQ(applied.op_errors[0].message.rfind("invalid op: unknown variant `nope`, expected one of ", 0), 0u);
  EXPECT_EQ(applied.op_errors[1], (OpFailure{2, "Q", "no feature with id 'Q'"}));
  // A set_parameter element has a name but no id, so the failure carries none.
  EXPECT_EQ(applied.op_errors[2], (OpFailure{5, std::nullopt, "'pi' is a reserved name (constant or function)"}));
  // Renaming the part and setting its material succeed without touching an id, so neither appears
  // here.
  EXPECT_EQ(applied.touched, (std::map<std::string, std::uint64_t>{{"C", 6}, {"N", 4}}));
  // Position 5 failed and still counts as the last parameter operation.
  EXPECT_EQ(applied.last_parameter_op, 5u);
  EXPECT_EQ(applied.last_style_op, 3u);
}

TEST(OpBatchTest, AnEmptyListChangesNothing) {
  const part::PartDocument document = document_from(kThreeBoxes);
  auto result = apply_part_op_list(document, {}, true);
  ASSERT_TRUE(result);
  EXPECT_EQ(result.value().document, document);
  EXPECT_EQ(result.value().applied, 0u);
  EXPECT_EQ(result.value().last_parameter_op, std::nullopt);
}

}  // namespace
}  // namespace vantorel::core::regen
