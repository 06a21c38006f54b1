#include "core/document/store/sketch_edit_command.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "core/document/store/part_opening.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace vantorel::core::document {
namespace {

using operation::ErrorCode;

base::json::Value json(const std::string& text) { return base::json::parse(text).value(); }

std::string open_part(ModelStore& store) {
  const std::string text = R"({"schema":"vantorel.part/1","name":"p","features":[{"id":"b1","type":"box","size":[10,10,10]}]})";
  return open_part_file(store, part::read_part_document(json(text)).value(), std::nullopt, false, {}, std::nullopt).value();
}

const std::string kSketch =
    R"({"type":"sketch","id":"s1","plane":{"base":"XY"},"entities":[)"
    R"({"type":"line","id":"l1","start":[0,0],"end":[4,0]},{"type":"line","id":"l2","start":[4,0],"end":[4,4]}],)"
    R"("constraints":[{"type":"horizontal","refs":["l1"]}]})";

TEST(EditSketchCommand, EditsThenSolvesAgain) {
  ModelStore store(kernel::adapter::make_kernel());
  const std::string id = open_part(store);
  const auto one = edit_sketch(store, id, json(kSketch), json(R"({"edit":"delete","entities":["l1"]})"));
  ASSERT_TRUE(one.has_value()) << one.error().message;
  ASSERT_EQ(one.value().solve.solution.entities.size(), 1u);
  EXPECT_TRUE(one.value().constraints.empty());  // the relation on the deleted line goes with it
  // The object form and the one-element array behave alike.
  const auto array = edit_sketch(store, id, json(kSketch), json(R"([{"edit":"delete","entities":["l1"]}])"));
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(array.value().solve.solution.entities, one.value().solve.solution.entities);
  // An empty batch gives the sketch back, solved again.
  const auto none = edit_sketch(store, id, json(kSketch), json("[]"));
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none.value().solve.solution.entities.size(), 2u);
  EXPECT_TRUE(none.value().created.empty());
}

TEST(EditSketchCommand, RefusalsInStepOrder) {
  ModelStore store(kernel::adapter::make_kernel());
  const std::string id = open_part(store);
  struct Row {
    std::string sketch, edits, message;
  };
  const Row rows[] = {
      {"{}", "5", "invalid sketch: missing field `plane`"},
      {kSketch, "\"trim\"", "edits must be an edit object or an array of them"},
      {kSketch, "null", "edits must be an edit object or an array of them"},
      {kSketch, R"([{"edit":"delete","entities":["l1"]},{"edit":5}])",
       "invalid sketch edit: invalid type: integer `5`, expected variant identifier"},
      {kSketch, R"([{"edit":"delete","entities":["l1"]},{"edit":"delete","entities":["zz"]}])", ""},
  };
  for (const Row& row : rows) {
    const auto r = edit_sketch(store, id, json(row.sketch), json(row.edits));
    ASSERT_FALSE(r.has_value()) << row.edits;
    EXPECT_EQ(r.error().code, ErrorCode::kBadRequest);
    if (row.message.empty()) {
      EXPECT_EQ(r.error().message.rfind("edits[1]: ", 0), 0u) << r.error().message;
    } else {
      EXPECT_EQ(r.error().message, row.message);
    }
  }
  const std::string drawing = store.next_model_id();
  store.add_model({drawing, std::make_shared<OpenDrawing>()});
  EXPECT_EQ(edit_sketch(store, drawing, json(kSketch), json("[]")).error().message,
            "model '" + drawing + "' is a drawing, not a part");
}

}  // namespace
}  // namespace vantorel::core::document
