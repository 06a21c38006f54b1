/*
 * Pins down the JSON reader and writer of operations: what both input forms turn into, what text
 * comes back, and the exact sentence of each refusal. Tables of rows drive the two broad tests,
 * and a smaller one looks inside the values that were read. All of them go through one helper that
 * parses the text first, so the refusals compared are those of read_op and not of the JSON parser.
 */
#include "core/regen/ops/op.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json/json.hpp"

namespace vantorel::core::regen {
namespace {

namespace json = base::json;

// The text must be valid JSON, even where the operation in it is meant to be refused.
base::Result<Op, std::string> read(const char* text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return read_op(value.value());
}

// Each row is read, checked for its kind, written and read again. The written text is the object
// form with the tag first, whichever form and member order came in.
TEST(OpReaderTest, ReadsEachOperationInBothFormsAndKeepsPayloadsUnread) {
  // The kind is checked on its own because operations that share a body type differ only in their
  // index in the variant.
  struct Row {
    const char* text;
    OpKind kind;
    const char* written;
  };
  // Some rows show how values are carried: a min of 3 comes back as 3.0 because it is held as a
  // double, while a value of 80 is written as 80. Null stays null for a feature or patch, which
  // are raw JSON, but a null "to" vanishes because it reads as none. The bare set_appearance gains
  // both of its flags when written.
  for (const Row& row : std::initializer_list<Row>{
           {R"({"op":"delete_feature","id":"f3"})", OpKind::kDeleteFeature, R"({"op":"delete_feature","id":"f3"})"},
           {R"(["delete_feature","f3"])", OpKind::kDeleteFeature, R"({"op":"delete_feature","id":"f3"})"},
           {R"({"id":"f3","after":"f1","op":"move_feature"})", OpKind::kMoveFeature,
            R"({"op":"move_feature","id":"f3","after":"f1"})"},
           {R"({"op":"add_feature","feature":null})", OpKind::kAddFeature, R"({"op":"add_feature","feature":null})"},
           {R"({"op":"update_feature","id":"f1","patch":null})", OpKind::kUpdateFeature,
            R"({"op":"update_feature","id":"f1","patch":null})"},
           {R"({"op":"update_reference","id":"r1","patch":{"x":[1]}})", OpKind::kUpdateReference,
            R"({"op":"update_reference","id":"r1","patch":{"x":[1]}})"},
           {R"({"op":"suppress_feature","id":"f2","suppressed":true})", OpKind::kSuppressFeature,
            R"({"op":"suppress_feature","id":"f2","suppressed":true})"},
           {R"({"op":"set_rollback"})", OpKind::kSetRollback, R"({"op":"set_rollback"})"},
           {R"({"op":"set_rollback","to":null})", OpKind::kSetRollback, R"({"op":"set_rollback"})"},
           {R"(["set_rollback"])", OpKind::kSetRollback, R"({"op":"set_rollback"})"},
           {R"(["set_rollback","@start"])", OpKind::kSetRollback, R"({"op":"set_rollback","to":"@start"})"},
           {R"({"op":"set_parameter","name":"w","value":80,"min":3})", OpKind::kSetParameter,
            R"({"op":"set_parameter","name":"w","value":80,"min":3.0})"},
           {R"({"op":"delete_parameter","name":"w"})", OpKind::kDeleteParameter,
            R"({"op":"delete_parameter","name":"w"})"},
           {R"({"op":"rename_part","name":" Bracket "})", OpKind::kRenamePart,
            R"({"op":"rename_part","name":" Bracket "})"},
           {R"({"op":"add_reference","reference":[1]})", OpKind::kAddReference,
            R"({"op":"add_reference","reference":[1]})"},
           {R"(["remove_reference","ref1"])", OpKind::kRemoveReference, R"({"op":"remove_reference","id":"ref1"})"},
           {R"({"op":"edit_sketch","id":"s1","edits":[]})", OpKind::kEditSketch,
            R"({"op":"edit_sketch","id":"s1","edits":[]})"},
           {R"({"op":"set_material"})", OpKind::kSetMaterial, R"({"op":"set_material"})"},
           {R"(["set_material",null,"aluminium_6061"])", OpKind::kSetMaterial,
            R"({"op":"set_material","material":"aluminium_6061"})"},
           {R"({"op":"set_appearance"})", OpKind::kSetAppearance,
            R"({"op":"set_appearance","replace":false,"clearFaces":false})"},
           {R"({"op":"set_appearance","body":"b0","faces":{"ids":[3]},"appearance":{"q":1},"clearFaces":true})",
            OpKind::kSetAppearance,
            R"({"op":"set_appearance","body":"b0","faces":{"ids":[3]},"appearance":{"q":1},"replace":false,"clearFaces":true})"},
       }) {
    // Names the row in a failure message, since all rows share the same assertions.
    SCOPED_TRACE(row.text);
    auto op = read(row.text);
    ASSERT_TRUE(op) << op.error();
    EXPECT_EQ(kind_of(op.value()), row.kind);
    EXPECT_EQ(op_to_text(op.value()), row.written);
    // Reading the written text must give an equal operation, so writing loses nothing that the
    // reader had kept.
    auto again = read(row.written);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again.value(), op.value());
  }
}

// Looks at the alternatives held inside the values, which the round trip above does not tell: a
// number or a text for an expression, an id or a whole material for a material.
TEST(OpReaderTest, HoldsNumbersAsDoublesExpressionsAsTextAndMaterialsByForm) {
  auto number = read(R"({"op":"set_parameter","name":"w","value":80})");
  ASSERT_TRUE(number) << number.error();
  // The integer 80 in the text must equal an expression made from the double 80.0.
  EXPECT_EQ(std::get<SetParameter>(number.value()).value, part::Expr(80.0));
  auto text = read(R"({"op":"set_parameter","name":"w","value":"d / 2"})");
  ASSERT_TRUE(text) << text.error();
  // The expression is kept as text, spaces included, and not worked out while reading.
  EXPECT_EQ(std::get<SetParameter>(text.value()).value, part::Expr("d / 2"));

  auto id = read(R"({"op":"set_material","material":"aluminium_6061"})");
  ASSERT_TRUE(id) << id.error();
  const auto& by_id = std::get<SetMaterial>(id.value()).material;
  ASSERT_TRUE(by_id.has_value());
  // A JSON string is held as the material's id. Reading does not look it up, so whether such a
  // material exists is not tested here.
  EXPECT_EQ(std::get<std::string>(*by_id), "aluminium_6061");
  auto inline_material = read(R"({"op":"set_material","material":{"name":"Oak","density":0.7}})");
  ASSERT_TRUE(inline_material) << inline_material.error();
  const auto& spec = std::get<SetMaterial>(inline_material.value()).material;
  ASSERT_TRUE(spec.has_value());
  // An object is held as a boxed material. get_if gives null for the other alternative, so a wrong
  // choice fails the next assertion instead of throwing.
  const auto* material = std::get_if<part::DeepBox<part::Material>>(&*spec);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ((*material)->name, "Oak");
  EXPECT_EQ((*material)->density, 0.7);
}

// The tags stand in the order of the Op description; a new or moved operation changes this
// sentence too.
constexpr const char* kTags =
    "expected one of `add_feature`, `update_feature`, `delete_feature`, `move_feature`, `suppress_feature`, "
    "`set_parameter`, `delete_parameter`, `rename_part`, `set_rollback`, `add_reference`, `update_reference`, "
    "`remove_reference`, `edit_sketch`, `set_material`, `set_appearance`";

// Messages are compared whole, because callers get them as they are: a lenient batch, for one,
// lists them behind "invalid op: ".
TEST(OpReaderTest, RefusesWithTheReadersSentences) {
  // Expected for two rows, one of which also has an id of the wrong type: an unknown tag is
  // reported before the body is looked at.
  const std::string unknown_tag = std::string("unknown variant `delete`, ") + kTags;
  struct Row {
    const char* text;
    std::string error;
  };
  // Where a row has two faults, it fixes which is reported: with a numeric id and an unknown
  // member after it, the id is named. Array lengths leave out the tag, so
  // ["suppress_feature","f3"] has length 1 where 2 are expected. The count in the message is that
  // of all members, even those that may be left off: set_parameter says 6 although the name alone
  // would do.
  for (const Row& row : std::initializer_list<Row>{
           {"null", "invalid type: null, expected internally tagged enum Op"},
           {"\"f1\"", "invalid type: string \"f1\", expected internally tagged enum Op"},
           {R"({"id":"f3"})", "missing field `op`"},
           {"[]", "missing field `op`"},
           {R"({"op":3})", "invalid type: integer `3`, expected variant identifier"},
           {R"({"op":"delete","id":"f3"})", unknown_tag},
           {R"({"op":"delete","id":5})", unknown_tag},
           {R"({"op":"delete_feature","id":"f3","force":true})", "unknown field `force`, expected `id`"},
           {R"({"op":"update_feature","id":"f1"})", "missing field `patch`"},
           {R"({"op":"update_feature","id":7,"suppressed":true})", "invalid type: integer `7`, expected a string"},
           {R"({"op":"update_feature","id":"f1","patch":{},"after":"f0"})",
            "unknown field `after`, expected `id` or `patch`"},
           {R"({"op":"add_feature"})", "missing field `feature`"},
           {R"({"op":"add_feature","feature":{},"after":3})", "invalid type: integer `3`, expected a string"},
           {R"({"op":"suppress_feature","id":"f1"})", "missing field `suppressed`"},
           {R"({"op":"suppress_feature","id":"f1","suppressed":"yes"})",
            "invalid type: string \"yes\", expected a boolean"},
           {R"({"op":"set_parameter","name":"w","value":true})",
            "data did not match any variant of untagged enum Expr"},
           {R"({"op":"set_parameter","name":"w","min":"3"})", "invalid type: string \"3\", expected f64"},
           {R"({"op":"set_parameter","name":"w","val":1})",
            "unknown field `val`, expected one of `name`, `value`, `min`, `max`, `unit`, `description`"},
           {R"({"op":"set_material","material":5})", "data did not match any variant of untagged enum MaterialSpec"},
           {R"({"op":"set_material","material":{"name":"Oak"}})",
            "data did not match any variant of untagged enum MaterialSpec"},
           {R"({"op":"edit_sketch","id":"s1","edits":{"edit":"trim"}})", "invalid type: map, expected a sequence"},
           {R"({"op":"edit_sketch","id":"s1","edits":null})", "invalid type: null, expected a sequence"},
           {R"({"op":"set_appearance","clearFaces":null})", "invalid type: null, expected a boolean"},
           {R"({"op":"set_appearance","clear_faces":true})",
            "unknown field `clear_faces`, expected one of `body`, `faces`, `appearance`, `replace`, `clearFaces`"},
           {R"({"op":"set_appearance","faces":{"idz":[1]}})",
            "unknown field `idz`, expected one of `near`, `plane`, `normal`, `ids`, `surface`, `radius`, `diameter`, "
            "`concave`, `axis`"},
           {R"(["suppress_feature","f3"])",
            "invalid length 1, expected struct variant Op::SuppressFeature with 2 elements"},
           {R"(["delete_feature","f3","f1"])", "invalid length 2, expected 1 element in sequence"},
           {R"(["set_appearance",null,null])",
            "invalid length 2, expected struct variant Op::SetAppearance with 5 elements"},
           {R"(["set_material"])", "invalid length 1, expected struct variant Op::SetMaterial with 2 elements"},
           {R"(["set_rollback",null,1])", "invalid length 2, expected 1 element in sequence"},
           {R"(["update_reference","r1"])",
            "invalid length 1, expected struct variant Op::UpdateReference with 2 elements"},
           {R"(["set_parameter"])", "invalid length 0, expected struct variant Op::SetParameter with 6 elements"},
       }) {
    SCOPED_TRACE(row.text);
    auto op = read(row.text);
    // If a row is accepted by mistake, the operation that was read is printed as text.
    ASSERT_FALSE(op) << op_to_text(op.value());
    EXPECT_EQ(op.error(), row.error);
  }
}

}  // namespace
}  // namespace vantorel::core::regen
