/*
 * Runs JSON texts through the MateRef reader and writer, then checks the geometry count and
 * equality on the records themselves. The reading tests hand tables to the shared helpers, which
 * try each text directly and again through a parsed value, so both paths must agree on the record
 * or give their own expected refusal. The later tests need a record in hand: one reads it from
 * text, the other builds it in code to control which point form it holds.
 */
#include "core/assembly/records/mate_ref.hpp"

#include <gtest/gtest.h>

#include "core/assembly/records/testing/record_test_support.hpp"

namespace vantorel::core::assembly {
namespace {

using testing::expect_reads;
using testing::expect_refusals;

TEST(MateRefTest, ReadsEachFormAndWritesOnlyWhatIsPresent) {
  // In the array form, position decides the member: "origin" is the sixth element, so it lands in
  // point after component, body, face, edge and vertex. Members missing from the end read as none.
  // The row with "ORIGIN" and a plane passes because neither the name nor the number of geometry
  // members is judged while reading. The last row gives its keys out of order to show that writing
  // restores the declared order.
  expect_reads<MateRef>({
      {R"({"component":"c1"})", R"({"component":"c1"})"},
      {R"(["c1",null,null,null,null,"origin"])", R"({"component":"c1","point":"origin"})"},
      {R"(["c1"])", R"({"component":"c1"})"},
      {R"({"component":"c1","axis":{"Z":null},"body":null})", R"({"component":"c1","axis":"Z"})"},
      {R"({"component":"c1","point":[0,"w/2",10]})", R"({"component":"c1","point":[0,"w/2",10]})"},
      {R"({"component":"c1","point":"ORIGIN","plane":"XZ"})", R"({"component":"c1","point":"ORIGIN","plane":"XZ"})"},
      {R"({"plane":"YZ","vertex":[1,2,"t"],"component":"c2","face":{"ids":[3]},"edge":{"all":true}})",
       R"({"component":"c2","face":{"ids":[3]},"edge":{"all":true},"vertex":[1,2,"t"],"plane":"YZ"})"},
  });
}

TEST(MateRefTest, RefusesWithTheReadersSentences) {
  // The two sentences of a row can differ in more than the position. Text is read element by
  // element, so a ninth element is met as trailing characters at column 42, while a parsed array
  // already knows its length and reports 9. A repeated key is refused only from text, since the
  // parsed value still reads. For a point that fits neither form, the column lies just past the
  // value, because both forms are tried on the whole of it.
  expect_refusals<MateRef>({
      {"[]", "invalid length 0, expected struct MateRef with 8 elements at line 1 column 2",
       "invalid length 0, expected struct MateRef with 8 elements"},
      {R"(["c1",null,null,null,null,null,null,null,null])", "trailing characters at line 1 column 42",
       "invalid length 9, expected fewer elements in array"},
      {"5", "invalid type: integer `5`, expected struct MateRef at line 1 column 1",
       "invalid type: integer `5`, expected struct MateRef"},
      {R"({"component":"c1","Axis":"X"})",
       "unknown field `Axis`, expected one of `component`, `body`, `face`, `edge`, `vertex`, `point`, `axis`, "
       "`plane` at line 1 column 24",
       "unknown field `Axis`, expected one of `component`, `body`, `face`, `edge`, `vertex`, `point`, `axis`, "
       "`plane`"},
      {R"({"component":"c1","axis":"x"})", "unknown variant `x`, expected one of `X`, `Y`, `Z` at line 1 column 28",
       "unknown variant `x`, expected one of `X`, `Y`, `Z`"},
      {R"({"component":"c1","axis":{"Z":1}})", "invalid type: integer `1`, expected unit at line 1 column 31",
       "invalid type: integer `1`, expected unit"},
      {R"({"component":"c1","point":[1,2]})", "data did not match any variant of untagged enum RefPoint at line 1 column 32",
       "data did not match any variant of untagged enum RefPoint"},
      {R"({"component":"c1","point":5})", "data did not match any variant of untagged enum RefPoint at line 1 column 28",
       "data did not match any variant of untagged enum RefPoint"},
      {R"({"component":"c1","point":{}})", "data did not match any variant of untagged enum RefPoint at line 1 column 29",
       "data did not match any variant of untagged enum RefPoint"},
      {R"({"component":"c1","vertex":[1,2,3,4]})", "trailing characters at line 1 column 35",
       "invalid length 4, expected fewer elements in array"},
      {R"({"component":"c1","vertex":"origin"})",
       "invalid type: string \"origin\", expected an array of length 3 at line 1 column 35",
       "invalid type: string \"origin\", expected an array of length 3"},
      {R"({"component":"c1","vertex":[1,true,3]})",
       "data did not match any variant of untagged enum Expr at line 1 column 35",
       "data did not match any variant of untagged enum Expr"},
      {R"({"component":null})", "invalid type: null, expected a string at line 1 column 17",
       "invalid type: null, expected a string"},
      {R"({"component":7})", "invalid type: integer `7`, expected a string at line 1 column 14",
       "invalid type: integer `7`, expected a string"},
      {R"({"body":"b0"})", "missing field `component` at line 1 column 13", "missing field `component`"},
      {R"({"component":"a","component":"b"})", "duplicate field `component` at line 1 column 28", ""},
  });
}

TEST(MateRefTest, GeometryKeysCountsEverySixKindsOnlyOnce) {
  struct Row {
    const char* text;
    int keys;
  };
  // The rows with 0 and 2 members must read without error, as the count is taken from a finished
  // record. In the last row the empty face and edge selectors count like filled ones, giving 6.
  for (const Row& row : std::initializer_list<Row>{
           {R"({"component":"c1","body":"b0"})", 0},
           {R"({"component":"c1","axis":"X","plane":"XY"})", 2},
           {R"({"component":"c1","point":"origin"})", 1},
           {R"({"component":"c1","face":{},"edge":{},"vertex":[0,0,0],"point":[0,0,0],"axis":"X","plane":"XY"})", 6},
       }) {
    SCOPED_TRACE(row.text);
    auto ref = base::json::from_text<MateRef>(row.text);
    ASSERT_TRUE(ref) << ref.error().text();
    EXPECT_EQ(geometry_keys(ref.value()), row.keys);
  }
}

// Sets the variant directly, without the reader, so a test chooses exactly which alternative the
// point holds.
MateRef point_ref(std::string component, RefPoint point) {
  MateRef ref;
  ref.component = std::move(component);
  ref.point = std::move(point);
  return ref;
}

TEST(MateRefTest, EqualityTellsThePointFormsApart) {
  // A named origin and the coordinates 0, 0, 0 may mean the same place but are different
  // alternatives, so they compare unequal. Likewise the text "0" differs from the number 0,
  // because expressions are compared as written and not evaluated. Negative zero equals zero, as
  // usual for doubles.
  const MateRef named = point_ref("c1", std::string("origin"));
  const MateRef explicit_point = point_ref("c1", part::ExprPoint3{0, 0, 0});
  EXPECT_NE(named, explicit_point);
  EXPECT_NE(explicit_point, point_ref("c1", part::ExprPoint3{0, "0", 0}));
  EXPECT_EQ(explicit_point, point_ref("c1", part::ExprPoint3{-0.0, 0, 0}));
  EXPECT_NE(named, point_ref("c2", std::string("origin")));
  MateRef with_body = named;
  with_body.body = "b0";
  EXPECT_NE(named, with_body);
}

}  // namespace
}  // namespace vantorel::core::assembly
