/*
 * Checks setting and deleting parameters through apply_part_op, mostly with JSON operation texts
 * applied to small documents. Refusals are compared word for word and must leave the document
 * equal to a copy taken before; successes answer "-", since a parameter operation touches no item
 * with an id. One fixture uses a parameter's name both in expressions and as a feature's plain
 * name, to separate real uses from look-alikes.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/regen/ops/part_ops.hpp"
#include "core/regen/ops/testing/ops_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using testing::apply_text;
using testing::document_from;
using testing::kThreeBoxes;

TEST(ParameterOpsTest, SetParameterChecksNameUnitAndValueBeforeAnyChange) {
  struct Row {
    const char* op;
    const char* error;
  };
  // The rows with a wrong unit give no value and still get the unit sentence, because that check
  // runs before the parameter is looked up.
  const Row rows[] = {
      {R"({"op":"set_parameter","name":"2w","value":1})",
       "invalid parameter name '2w' (use letters, digits and _; start with a letter or _)"},
      {R"({"op":"set_parameter","name":"w-1","value":1})",
       "invalid parameter name 'w-1' (use letters, digits and _; start with a letter or _)"},
      {R"({"op":"set_parameter","name":"pi","value":1})", "'pi' is a reserved name (constant or function)"},
      {R"({"op":"set_parameter","name":"max","value":1})", "'max' is a reserved name (constant or function)"},
      {R"({"op":"set_parameter","name":"w","unit":"MM"})", "unit must be \"mm\", \"deg\" or \"\" (got \"MM\")"},
      {R"({"op":"set_parameter","name":"w","unit":"rad"})", "unit must be \"mm\", \"deg\" or \"\" (got \"rad\")"},
      {R"({"op":"set_parameter","name":"h"})", "new parameter 'h' needs a value"},
      {R"({"op":"delete_parameter","name":"h"})", "no parameter named 'h'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.op);
    part::PartDocument document = document_from(kThreeBoxes);
    const part::PartDocument before = document;
    EXPECT_EQ(apply_text(document, row.op), std::string("error: ") + row.error);
    EXPECT_EQ(document, before);
  }
}

TEST(ParameterOpsTest, AComputedValueMustBeFinite) {
  part::PartDocument document = document_from(kThreeBoxes);
  const part::PartDocument before = document;
  SetParameter set;
  set.name = "w";
  set.value = part::Expr(std::numeric_limits<double>::infinity());
  // Infinity cannot be written as a JSON number, so the operation is built directly; index 5 is
  // the alternative that apply_to hands to set_parameter.
  auto applied = apply_part_op(document, Op(std::in_place_index<5>, set));
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), "parameter value must be finite");
  EXPECT_EQ(document, before);
}

TEST(ParameterOpsTest, SetParameterReplacesOnlyTheGivenFieldsOrAppends) {
  part::PartDocument document = document_from(R"({"schema":"vantorel.part/1","name":"P",
    "parameters":[{"name":"w","value":10,"unit":"mm","description":"width"},{"name":"k","value":1}]})");
  ASSERT_EQ(apply_text(document, R"({"op":"set_parameter","name":"w","min":20,"max":5})"), "-");
  // This reference is read before the next operation, which puts a new copy in place of the
  // document's content.
  const part::Parameter& w = document.parameters[0];
  EXPECT_EQ(w.value, part::Expr(10));
  EXPECT_EQ(w.unit, "mm");
  EXPECT_EQ(w.description, "width");
  EXPECT_EQ(w.min, 20.0);  // limits are not compared here
  EXPECT_EQ(w.max, 5.0);

  // The text names an unknown parameter and is stored as it is, and the empty unit stays an empty
  // string instead of becoming absent.
  ASSERT_EQ(apply_text(document, R"({"op":"set_parameter","name":"d","value":"missing * 2","unit":""})"), "-");
  ASSERT_EQ(document.parameters.size(), 3u);
  EXPECT_EQ(document.parameters[2], (part::Parameter{"d", part::Expr("missing * 2"), "", {}, {}, {}}));
}

// "width" is used by the expression of "depth", the dimension of f2 and the plane offset of r1.
// Feature f1 merely bears it as its name, and the value of "free" is an incomplete expression.
constexpr const char* kUsedWidth = R"({"schema":"vantorel.part/1","name":"P",
  "parameters":[{"name":"width","value":10},{"name":"depth","value":"width / 2"},{"name":"free","value":"1 +"}],
  "features":[{"id":"f1","name":"width","type":"box","size":[1,1,1]},
              {"id":"f2","type":"sketch","plane":{"base":"XY"},
               "entities":[{"type":"line","id":"l1","start":[0,0],"end":[10,0]}],
               "dimensions":[{"type":"distance","refs":["l1"],"value":"width + 1"}]}],
  "references":[{"id":"r1","name":"Trace","image":{"dataUrl":"data:image/png;base64,iVBORw0K"},
                 "plane":{"base":"XY","offset":"width"},"placement":{"origin":[0,0],"width":100,"rotation":0}}]})";

TEST(ParameterOpsTest, DeleteRefusesWhileExpressionsUseTheParameter) {
  part::PartDocument document = document_from(kUsedWidth);
  const part::PartDocument before = document;
  EXPECT_EQ(apply_text(document, R"({"op":"delete_parameter","name":"width"})"),
            "error: parameter 'width' is still used by parameter 'depth', feature 'f2', reference 'r1'; change those "
            "first");
  EXPECT_EQ(document, before);

  // Names and descriptions are no uses; a text that does not parse names nothing.
  EXPECT_EQ(parameter_users(document, "free"), std::vector<std::string>{});
  // Nothing names "depth", so it can go although its own expression names "width", and "free"
  // moves up to index 1.
  ASSERT_EQ(apply_text(document, R"({"op":"delete_parameter","name":"depth"})"), "-");
  ASSERT_EQ(document.parameters.size(), 2u);
  EXPECT_EQ(document.parameters[1].name, "free");
}

}  // namespace
}  // namespace vantorel::core::regen
