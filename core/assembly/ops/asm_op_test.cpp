#include "core/assembly/ops/asm_op.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json/json.hpp"

namespace vantorel::core::assembly {
namespace {

namespace json = base::json;

base::Result<AsmOp, std::string> read(const char* text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return read_asm_op(value.value());
}

TEST(AsmOpTest, ReadsEachOperationAndKeepsPayloadsUnread) {
  struct Row {
    const char* text;
    AsmOpKind kind;
    const char* written;
  };
  for (const Row& row : std::initializer_list<Row>{
           {R"({"op":"rebuild"})", AsmOpKind::kRebuild, R"({"op":"rebuild"})"},
           {R"(["rebuild"])", AsmOpKind::kRebuild, R"({"op":"rebuild"})"},
           {R"({"component":5,"op":"add_component"})", AsmOpKind::kAddComponent,
            R"({"op":"add_component","component":5})"},
           {R"({"op":"update_mate","id":"m1","patch":[1,2]})", AsmOpKind::kUpdateMate,
            R"({"op":"update_mate","id":"m1","patch":[1,2]})"},
           {R"({"op":"update_component","id":"c1","patch":null})", AsmOpKind::kUpdateComponent,
            R"({"op":"update_component","id":"c1","patch":null})"},
           {R"(["remove_mate","m2"])", AsmOpKind::kRemoveMate, R"({"op":"remove_mate","id":"m2"})"},
           {R"({"op":"remove_component","id":" c1 "})", AsmOpKind::kRemoveComponent,
            R"({"op":"remove_component","id":" c1 "})"},
           {R"({"op":"add_mate","mate":{"type":"nonsense"}})", AsmOpKind::kAddMate,
            R"({"op":"add_mate","mate":{"type":"nonsense"}})"},
           {R"({"op":"set_parameter","name":"w"})", AsmOpKind::kSetParameter, R"({"op":"set_parameter","name":"w"})"},
           {R"({"op":"set_parameter","name":"w","value":"2*k","min":1,"max":10.5,"unit":null,"description":"d"})",
            AsmOpKind::kSetParameter,
            R"({"op":"set_parameter","name":"w","value":"2*k","min":1.0,"max":10.5,"description":"d"})"},
           {R"(["set_parameter","w",3])", AsmOpKind::kSetParameter, R"({"op":"set_parameter","name":"w","value":3})"},
           {R"({"op":"delete_parameter","name":""})", AsmOpKind::kDeleteParameter,
            R"({"op":"delete_parameter","name":""})"},
           {R"({"op":"rename_assembly","name":"Bench 2"})", AsmOpKind::kRenameAssembly,
            R"({"op":"rename_assembly","name":"Bench 2"})"},
           {R"({"op":"set_exploded_view"})", AsmOpKind::kSetExplodedView, R"({"op":"set_exploded_view"})"},
           {R"({"op":"set_exploded_view","scale":null})", AsmOpKind::kSetExplodedView,
            R"({"op":"set_exploded_view"})"},
           {R"(["set_exploded_view",2.5])", AsmOpKind::kSetExplodedView, R"({"op":"set_exploded_view","scale":2.5})"},
       }) {
    SCOPED_TRACE(row.text);
    auto op = read(row.text);
    ASSERT_TRUE(op) << op.error();
    EXPECT_EQ(kind_of(op.value()), row.kind);
    EXPECT_EQ(asm_op_to_text(op.value()), row.written);
    auto again = read(row.written);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again.value(), op.value());
  }
}

TEST(AsmOpTest, SetParameterHoldsLimitsAsDoublesAndExpressionsAsText) {
  auto op = read(R"({"op":"set_parameter","name":"w","value":"2*k","min":1,"max":10.5})");
  ASSERT_TRUE(op) << op.error();
  const auto& set = std::get<SetParameter>(op.value());
  EXPECT_EQ(set.value, part::Expr("2*k"));
  EXPECT_EQ(set.min, 1.0);
  EXPECT_EQ(set.max, 10.5);
}

constexpr const char* kTags =
    "expected one of `add_component`, `update_component`, `remove_component`, `add_mate`, `update_mate`, "
    "`remove_mate`, `set_parameter`, `delete_parameter`, `rename_assembly`, `set_exploded_view`, `rebuild`";

TEST(AsmOpTest, RefusesWithTheReadersSentences) {
  const std::string capital = std::string("unknown variant `Rebuild`, ") + kTags;
  struct Row {
    const char* text;
    std::string error;
  };
  for (const Row& row : std::initializer_list<Row>{
           {"null", "invalid type: null, expected internally tagged enum AsmOp"},
           {"5", "invalid type: integer `5`, expected internally tagged enum AsmOp"},
           {R"("rebuild")", "invalid type: string \"rebuild\", expected internally tagged enum AsmOp"},
           {R"({"id":"c1"})", "missing field `op`"},
           {"[]", "missing field `op`"},
           {R"({"op":3})", "invalid type: integer `3`, expected variant identifier"},
           {R"({"op":"Rebuild"})", capital},
           {R"({"op":"rebuild","force":true})", "unknown field `force`, there are no fields"},
           {R"({"op":"remove_component","id":"c1","mate":"m1"})", "unknown field `mate`, expected `id`"},
           {R"({"op":"update_mate","id":"m1","patch":{},"x":1})", "unknown field `x`, expected `id` or `patch`"},
           {R"({"op":"set_parameter","name":"w","val":1})",
            "unknown field `val`, expected one of `name`, `value`, `min`, `max`, `unit`, `description`"},
           {R"({"op":"add_component"})", "missing field `component`"},
           {R"({"op":"update_component","patch":{}})", "missing field `id`"},
           {R"({"op":"update_component","id":"c1"})", "missing field `patch`"},
           {R"({"op":"rename_assembly"})", "missing field `name`"},
           {R"({"op":"remove_mate","id":7})", "invalid type: integer `7`, expected a string"},
           {R"({"op":"set_parameter","name":"w","value":true})", "data did not match any variant of untagged enum Expr"},
           {R"({"op":"set_parameter","name":"w","min":"1"})", "invalid type: string \"1\", expected f64"},
           {R"({"op":"set_exploded_view","scale":[1]})", "data did not match any variant of untagged enum Expr"},
           {R"(["update_component","c1"])",
            "invalid length 1, expected struct variant AsmOp::UpdateComponent with 2 elements"},
           {R"(["add_mate"])", "invalid length 0, expected struct variant AsmOp::AddMate with 1 element"},
           {R"(["set_exploded_view"])",
            "invalid length 0, expected struct variant AsmOp::SetExplodedView with 1 element"},
           {R"(["set_parameter"])", "invalid length 0, expected struct variant AsmOp::SetParameter with 6 elements"},
           {R"(["remove_mate","m1","m2"])", "invalid length 2, expected 1 element in sequence"},
           {R"(["rebuild",1])", "invalid length 1, expected 0 elements in sequence"},
       }) {
    SCOPED_TRACE(row.text);
    auto op = read(row.text);
    ASSERT_FALSE(op) << asm_op_to_text(op.value());
    EXPECT_EQ(op.error(), row.error);
  }
}

}  // namespace
}  // namespace vantorel::core::assembly
