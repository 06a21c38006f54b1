/*
 * Checks that the published input schema and the local batch check agree, and fixes the wording of
 * the refusals. The first test compares the two name lists and limits, and the second runs a table
 * of batches through the check.
 */
#include "apps/mcp/tools/drawing/drawing_ops.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/router/schemas.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;

// Takes JSON text, which must parse, since value() is taken without a check.
std::optional<std::string> refusal(std::string_view operations) {
  return drawing_operations_refusal(json::parse(operations).value());
}

// Names are compared index by index, so a reordered list fails as well as a missing name. Each
// name must also pass alone as a batch of one.
TEST(DrawingOps, ThePublishedEnumerationIsTheCheckedVocabulary) {
  const PublishedSchema schema = tool_input_schema("ApplyDrawingOperationsArgs").value();
  const json::Value& operations = *schema->find("properties")->find("operations");
  EXPECT_EQ(json::to_text(*operations.find("maxItems")), std::to_string(kMaxDrawingOps));
  const json::Value& names = *operations.find("items")->find("properties")->find("op")->find("enum");
  ASSERT_EQ(names.as_array().size(), kDrawingOpNames.size());
  for (std::size_t i = 0; i < kDrawingOpNames.size(); ++i) {
    EXPECT_EQ(names.as_array()[i].as_string(), kDrawingOpNames[i]);
    EXPECT_EQ(refusal(R"([{"op": ")" + std::string(kDrawingOpNames[i]) + "\"}]"), std::nullopt);
  }
}

TEST(DrawingOps, RefusesMalformedBatchesAtTheFirstFault) {
  std::string full = "[";
  for (std::size_t i = 0; i < kMaxDrawingOps; ++i) full += R"({"op": "remove_view"},)";
  // `full` ends in a comma after its 200 objects. Dropping that comma gives a batch exactly at the
  // limit, and adding one more object after it gives 201.
  const std::string at_limit = full.substr(0, full.size() - 1) + "]";
  const std::string over = full + R"({"op": "remove_view"}])";
  const std::string unknown_tail =
      "; use one of add_view, update_view, move_view, remove_view, add_dimension, update_dimension, remove_dimension, "
      "add_annotation, update_annotation, remove_annotation, update_title_block, update_sheet, auto_dimension, "
      "rename_drawing, add_sheet, remove_sheet, move_sheet, add_dimension_set, auto_balloon";
  // The first row is a JSON string that holds array text, which is refused like any other
  // non-array. In the last row both names are unknown and only index 0 is reported.
  const struct {
    std::string operations;
    std::optional<std::string> refusal;
  } rows[] = {
      {R"("[{\"op\":\"add_view\"}]")", "`operations` must be an array of operation objects"},
      {"null", "`operations` must be an array of operation objects"},
      {"[]", "`operations` is empty"},
      {at_limit, std::nullopt},
      {over, "at most 200 operations per batch (got 201)"},
      {R"([{"op": "add_view", "view": {}}, 7])", "operations[1] needs a string `op`"},
      {R"([{"op": 3}])", "operations[0] needs a string `op`"},
      {R"([{"op": "Add_View"}])", "operations[0]: unknown op \"Add_View\"" + unknown_tail},
      {R"([{"op": ""}, {"op": "x"}])", "operations[0]: unknown op \"\"" + unknown_tail},
  };
  for (const auto& r : rows) EXPECT_EQ(refusal(r.operations), r.refusal) << r.operations.substr(0, 60);
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
