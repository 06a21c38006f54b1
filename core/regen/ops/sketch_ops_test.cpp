/*
 * Checks the edit_sketch operation through apply_text: the sketch is solved, the edits act on the
 * solved geometry, and a refused operation leaves the document as it was. Each test reads a fresh
 * document from the same part text, where l1 slopes and l2 is 6 long against a dimension of 5, so
 * a solve shows in the coordinates. The answer is the touched feature id or an error sentence.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/regen/ops/part_ops.hpp"
#include "core/regen/ops/testing/ops_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using testing::apply_text;
using testing::document_from;

// A sketch whose stored l1 is off horizontal until solved, an l2 measured
// by d3, and a box.
constexpr const char* kSketchPart = R"({"schema":"vantorel.part/1","name":"P",
  "parameters":[{"name":"len","value":5}],
  "features":[{"id":"s1","type":"sketch","plane":{"base":"XY"},
               "entities":[{"type":"line","id":"l1","start":[0,0],"end":[10,1]},
                           {"type":"line","id":"l2","start":[20,0],"end":[20,6]}],
               "constraints":[{"type":"horizontal","refs":["l1"]},{"type":"vertical","refs":["l2"]}],
               "dimensions":[{"id":"d3","type":"distance","refs":["l2.start","l2.end"],"value":"len"}]},
              {"id":"A","type":"box","size":[1,1,1]}]})";

// The dereference needs the first feature to be a sketch, as s1 is in kSketchPart.
const part::Sketch& sketch_of(const part::PartDocument& document) {
  return *part::feature_body<part::Sketch>(document.features[0].kind);
}

TEST(SketchOpsTest, EditsActOnTheSolvedSketchAndDropRelationsThatNoLongerResolve) {
  part::PartDocument document = document_from(kSketchPart);
  ASSERT_EQ(apply_text(document, R"({"op":"edit_sketch","id":"s1","edits":[{"edit":"delete","entities":["l2"]}]})"),
            "s1");
  const part::Sketch& sketch = sketch_of(document);
  ASSERT_EQ(sketch.entities.size(), 1u);
  const auto& line = std::get<part::LineEntity>(sketch.entities[0]);
  EXPECT_NEAR(line.start[1], line.end[1], 1e-6);  // solved before the edit
  // The vertical constraint and d3 both refer to l2 and go with it; the horizontal one refers to
  // l1 and stays.
  ASSERT_EQ(sketch.constraints.size(), 1u);
  EXPECT_EQ(sketch.constraints[0].type, part::ConstraintKind::kHorizontal);
  EXPECT_TRUE(sketch.dimensions.empty());
}

TEST(SketchOpsTest, AnEmptyEditListSolvesTheSketch) {
  part::PartDocument document = document_from(kSketchPart);
  ASSERT_EQ(apply_text(document, R"({"op":"edit_sketch","id":"s1","edits":[]})"), "s1");
  const auto& l2 = std::get<part::LineEntity>(sketch_of(document).entities[1]);
  // As stored, l2 runs from (20,0) to (20,6), while d3 takes its value from len = 5. Measuring
  // with hypot leaves open which end the solve moves.
  EXPECT_NEAR(std::hypot(l2.end[0] - l2.start[0], l2.end[1] - l2.start[1]), 5.0,
              1e-6);
  EXPECT_EQ(sketch_of(document).dimensions.size(), 1u);
}

TEST(SketchOpsTest, RefusalsKeepTheStoredSketchUnsolved) {
  struct Row {
    const char* op;
    const char* prefix;
  };
  // Feature A is a box and its edit 5 is no edit object, yet the answer must be about the
  // feature's kind. The last two rows start with a valid delete whose effect must not survive the
  // later refusal; edits[1] counts from zero and means the delete of l9.
  const Row rows[] = {
      {R"({"op":"edit_sketch","id":"zz","edits":[]})", "error: no feature with id 'zz'"},
      {R"({"op":"edit_sketch","id":"A","edits":[5]})", "error: feature 'A' is not a sketch"},
      {R"({"op":"edit_sketch","id":"s1","edits":[{"edit":"delete","entities":["l2"]},{"edit":"warp"}]})",
       "error: invalid sketch edit: unknown variant `warp`"},
      {R"({"op":"edit_sketch","id":"s1","edits":[{"edit":"delete","entities":["l2"]},)"
       R"({"edit":"delete","entities":["l9"]},{"edit":"delete","entities":["l1"]}]})",
       "error: edits[1]: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.op);
    part::PartDocument document = document_from(kSketchPart);
    const part::PartDocument before = document;
    const std::string answer = apply_text(document, row.op);
    // rfind from position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the sentence open.
    EXPECT_EQ(answer.rfind(row.prefix, 0), 0u) << answer;
    EXPECT_EQ(document, before);
  }
}

}  // namespace
}  // namespace vantorel::core::regen
