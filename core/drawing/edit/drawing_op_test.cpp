// The operation reader's refusals, byte for byte, and the forms it accepts:
// tagged objects, positional arrays, choices as strings or one-member maps.
#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "core/drawing/edit/drawing_op.hpp"

namespace vantorel::core::drawing {
namespace {

// Folds success and refusal into one string so that a table of cases can compare either. If an
// operation is accepted by mistake, the mismatch shows its text after "ok ".
std::string outcome(std::string_view text) {
  auto value = json::parse(text);
  // An EXPECT is used because the fatal ASSERT macros need a function returning void.
  EXPECT_TRUE(value) << text;
  auto r = read_drawing_op(value.value());
  return r ? "ok " + drawing_op_to_text(r.value()) : r.error();
}

// Has to follow the order of the entries in the description of DrawingOp::Kind, since the
// comparison is exact.
constexpr std::string_view kAllTags =
    "`add_view`, `update_view`, `move_view`, `remove_view`, `add_dimension`, `update_dimension`, "
    "`remove_dimension`, `add_annotation`, `update_annotation`, `remove_annotation`, `update_title_block`, "
    "`update_sheet`, `add_sheet`, `remove_sheet`, `move_sheet`, `add_dimension_set`, `auto_balloon`, "
    "`auto_dimension`, `rename_drawing`";

TEST(DrawingOpReader, RefusalsNameTheFirstFaultInTheMappingLayersWords) {
  // A valid beginning of an object, left open after a comma. Each case that uses it adds the
  // `type` member and the closing brace, so only the tail differs.
  const std::string set = R"({"op":"add_dimension_set","view":"v1","axis":"x","origin":"b0:e1","refs":["b0:e2"],)";
  struct Case {
    std::string text;
    std::string expected;
  };
  // Array lengths in the expected texts leave out the tag: ["move_sheet","s2"] has length 1 where
  // 2 are needed. Where an input has two faults, the earlier one wins: a string `index` is
  // reported before the unknown `zz` that follows it. The value 300 is refused because `decimals`
  // is an eight-bit number, at most 255.
  const std::vector<Case> cases = {
      {R"({"op":"add_view"})", "missing field `view`"},
      {R"({"op":"add_view","view":{},"extra":1})", "unknown field `extra`, expected `view`"},
      {R"({"op":"move_view","id":"v1","nope":1})", "unknown field `nope`, expected one of `id`, `position`, `sheet`"},
      {R"({"op":"update_view","id":"v1","patch":{},"x":1})", "unknown field `x`, expected `id` or `patch`"},
      {R"({"op":"Add_view","view":{}})", "unknown variant `Add_view`, expected one of " + std::string(kAllTags)},
      {R"({"op":0})", "invalid type: integer `0`, expected variant identifier"},
      {"{}", "missing field `op`"},
      {"null", "invalid type: null, expected internally tagged enum DrawingOp"},
      {"\"add_view\"", "invalid type: string \"add_view\", expected internally tagged enum DrawingOp"},
      {R"(["move_sheet","s2"])", "invalid length 1, expected struct variant DrawingOp::MoveSheet with 2 elements"},
      {R"(["rename_drawing","A","B"])", "invalid length 2, expected 1 element in sequence"},
      {"[]", "missing field `op`"},
      {R"({"op":"move_sheet","id":"s1","index":1.0})", "invalid type: floating point `1.0`, expected usize"},
      {R"({"op":"move_sheet","id":"s1","index":-1})", "invalid value: integer `-1`, expected usize"},
      {set + R"("type":"chain","decimals":300})", "invalid value: integer `300`, expected u8"},
      {R"({"op":"auto_balloon","spacing":"5"})", "invalid type: string \"5\", expected f64"},
      {R"({"op":"move_view","id":"v1","position":[10]})", "invalid length 1, expected an array of length 2"},
      {R"({"op":"move_view","id":"v1","position":[1,2,3]})", "invalid length 3, expected 2 elements in sequence"},
      {set + R"("type":{"chain":1}})", "invalid type: integer `1`, expected unit"},
      {set + R"("type":{}})", "invalid value: map, expected map with a single key"},
      {set + R"("type":2})", "invalid type: integer `2`, expected string or map"},
      {set + R"("type":"Chain"})", "unknown variant `Chain`, expected one of `ordinate`, `baseline`, `chain`"},
      {R"({"op":"add_dimension_set","view":"v1","type":"chain","axis":"z","origin":"o","refs":[]})",
       "unknown variant `z`, expected `x` or `y`"},
      {R"({"op":"remove_view","id":5})", "invalid type: integer `5`, expected a string"},
      {R"({"op":"move_sheet","id":"s1","index":"1","zz":0})", "invalid type: string \"1\", expected usize"},
      {R"({"op":"auto_balloon","replace":null})", "invalid type: null, expected a boolean"},
  };
  // Printing the input with a failure identifies the case, as all of them share this one line.
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

TEST(DrawingOpReader, AbsentOptionalsTakeTheirDefaultsAndChoicesReadInEveryForm) {
  // Takes the parse result without checking it, so every text passed here must be valid JSON.
  const auto read = [](std::string_view text) { return read_drawing_op(json::parse(text).value()); };
  const auto balloon = read(R"({"op":"auto_balloon"})");
  ASSERT_TRUE(balloon) << balloon.error();
  // Equality with a default-constructed body covers all members at once: no view, spacing or side,
  // and replace false.
  EXPECT_EQ(std::get<op::AutoBalloon>(balloon.value().kind), op::AutoBalloon{});
  // The tag alone is enough in array form because both members of this body may be absent.
  const auto dims = read(R"(["auto_dimension"])");
  ASSERT_TRUE(dims) << dims.error();
  EXPECT_EQ(std::get<op::AutoDimension>(dims.value().kind), op::AutoDimension{});
  const auto moved = read(R"(["move_sheet","s2",1])");
  ASSERT_TRUE(moved) << moved.error();
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(std::get<op::MoveSheet>(moved.value().kind), (op::MoveSheet{"s2", json::Usize{1}}));
  // An integer is accepted for a floating point member and becomes 5.0, whereas the cases above
  // refuse 1.0 for an index.
  const auto spaced = read(R"({"op":"auto_balloon","spacing":5})");
  ASSERT_TRUE(spaced) << spaced.error();
  EXPECT_EQ(std::get<op::AutoBalloon>(spaced.value().kind).spacing, 5.0);
  // Three spellings of one choice: the bare word, and a one-member map holding null or an empty
  // object. All must give kChain.
  for (std::string_view type : {R"("chain")", R"({"chain":null})", R"({"chain":{}})"}) {
    // The axis uses the map form as well, and `decimals` is null to show that an optional member
    // reads null as none.
    const auto r = read(std::string(R"({"op":"add_dimension_set","view":"v1","axis":{"y":null},"origin":"o","refs":["a"],"type":)") +
                        std::string(type) + R"(,"decimals":null})");
    ASSERT_TRUE(r) << type << ": " << r.error();
    const auto& s = std::get<op::AddDimensionSet>(r.value().kind);
    EXPECT_EQ(s.type, op::DimensionSetLayout::kChain);
    EXPECT_EQ(s.axis, DimensionAxis::kY);
    EXPECT_FALSE(s.decimals);
  }
  // A patch that is not an object is the applier's to refuse.
  EXPECT_TRUE(read(R"({"op":"update_view","id":"v1","patch":3})"));
}

}  // namespace
}  // namespace vantorel::core::drawing
