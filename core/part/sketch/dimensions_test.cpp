// Sketch dimensions: keys, kinds, the plain-number label, the defaulted
// reference flag, array form, written form and equality.
#include "core/part/sketch/dimensions.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

using test_support::buffered_outcome;
using test_support::expect_buffered_refusals;
using test_support::expect_buffered_round_trips;
using test_support::read_below_tag_ok;

// Each input is paired with the full message expected for it.
TEST(SketchDimensionTest, Refusals) {
  // `label` takes plain numbers, so "w/2" is refused there although `value` accepts an expression
  // as text. A null is fine for `label` but not for `reference`, which is a bool and not an
  // optional. The array form needs its first four elements: with three, the missing `value` is at
  // index 3, hence "invalid length 3". In the last row both `label` and `type` are wrong, and the
  // key that sorts first is reported.
  expect_buffered_refusals<SketchDimension>({
      {R"({"refs":["l1"],"value":5})", "missing field `type`"},
      {R"({"type":"length","value":5})", "missing field `refs`"},
      {R"({"type":"length","refs":["l1"]})", "missing field `value`"},
      {R"({"type":"length","refs":["l1"],"value":5,"driving":true})",
       "unknown field `driving`, expected one of `id`, `type`, `refs`, `value`, `label`, "
       "`reference`"},
      {R"({"type":"Angle","refs":[],"value":5})",
       "unknown variant `Angle`, expected one of `distance`, `horizontal_distance`, "
       "`vertical_distance`, `length`, "
       "`radius`, `diameter`, `angle`, `major_radius`, `minor_radius`, `width`"},
      {R"({"type":"length","refs":[],"value":null})",
       "data did not match any variant of untagged enum Expr"},
      {R"({"type":"length","refs":[],"value":[5]})",
       "data did not match any variant of untagged enum Expr"},
      {R"({"type":"length","refs":[],"value":5,"label":["w/2",0]})",
       "invalid type: string \"w/2\", expected f64"},
      {R"({"type":"length","refs":[],"value":5,"label":[1,2,3]})",
       "invalid length 3, expected 2 elements in sequence"},
      {R"({"type":"length","refs":[],"value":5,"label":[1]})",
       "invalid length 1, expected an array of length 2"},
      {R"({"type":"length","refs":[],"value":5,"label":5})",
       "invalid type: integer `5`, expected an array of length 2"},
      {R"({"type":"length","refs":[],"value":5,"reference":null})",
       "invalid type: null, expected a boolean"},
      {R"({"type":"length","refs":[],"value":5,"reference":1})",
       "invalid type: integer `1`, expected a boolean"},
      {R"(["d1","length",["l1"]])",
       "invalid length 3, expected struct SketchDimension with 6 elements"},
      {R"([null,"length",["l1"],5,null,false,1])",
       "invalid length 7, expected 6 elements in sequence"},
      // Key order: `label` sorts before `type`.
      {R"({"type":"Length","refs":[],"value":5,"label":[true,0]})",
       "invalid type: boolean `true`, expected f64"},
  });
}

// Inputs on the left, the single written form on the right.
TEST(SketchDimensionTest, WrittenForms) {
  // Numbers are respelled: 90.0 becomes 90, 2.50 becomes 2.5, and -0.0 loses its sign.
  // 9007199254740993 is 2^53 + 1, which a double can't hold; it reads as the neighbour
  // 9007199254740992 and is written with ".0". An explicit false or null is dropped, so it can't
  // be told from a missing key after a round trip.
  expect_buffered_round_trips<SketchDimension>({
      {R"({"type":"length","refs":["l1"],"value":40})",
       R"({"type":"length","refs":["l1"],"value":40})"},
      {R"({"id":"d1","type":"radius","refs":["c1"],"value":"r*2","label":[12.5,40],"reference":true})",
       R"({"id":"d1","type":"radius","refs":["c1"],"value":"r*2","label":[12.5,40],"reference":true})"},
      {R"({"reference":false,"label":null,"type":"angle","refs":["a","b"],"value":90.0})",
       R"({"type":"angle","refs":["a","b"],"value":90})"},
      {R"({"type":{"angle":null},"refs":[],"value":-0.0})",
       R"({"type":"angle","refs":[],"value":0})"},
      {R"({"type":{"width":{}},"refs":["s1"],"value":2.50,"label":[-0.0,1e16]})",
       R"({"type":"width","refs":["s1"],"value":2.5,"label":[0,1e+16]})"},
      {R"({"type":"diameter","refs":[],"value":1,"label":[9007199254740993,0.1]})",
       R"({"type":"diameter","refs":[],"value":1,"label":[9007199254740992.0,0.1]})"},
      {R"(["d1","radius",["c1"],5])", R"({"id":"d1","type":"radius","refs":["c1"],"value":5})"},
      {R"([null,"distance",["p1","p2"],"gap",[1,2],true])",
       R"({"type":"distance","refs":["p1","p2"],"value":"gap","label":[1,2],"reference":true})"},
  });
}

// This printer sorts keys by name, so `label` comes first although the record declares it fifth.
TEST(SketchDimensionTest, TheSortedPrettyPrintSpellsTheLabelByThePlainRule) {
  const SketchDimension d = read_below_tag_ok<SketchDimension>(
      R"({"type":"length","refs":[],"value":2.5,"label":[12.5,40]})");
  // The label numbers must look as they do in the compact form, 12.5 and 40 without ".0". An empty
  // `refs` stays on one line, while the filled label is broken over several.
  EXPECT_EQ(to_sorted_pretty_text(d),
            "{\n  \"label\": [\n    12.5,\n    40\n  ],\n  \"refs\": [],\n  \"type\": \"length\",\n"
            "  \"value\": 2.5\n}");
}

TEST(SketchDimensionTest, EqualityKeepsAbsentApartFromFalseAndZero) {
  const auto read = read_below_tag_ok<SketchDimension>;
  const SketchDimension d = read(R"({"type":"length","refs":["l1"],"value":10})");
  // Spelling out the defaults, or writing 10 as 10.0, must not change the value that is read.
  EXPECT_EQ(d,
            read(R"({"type":"length","refs":["l1"],"value":10.0,"reference":false,"label":null})"));
  EXPECT_NE(d, read(R"({"type":"length","refs":["l1"],"value":10,"reference":true})"));
  // A label at the origin is still a label, so [0,0] differs from none.
  EXPECT_NE(d, read(R"({"type":"length","refs":["l1"],"value":10,"label":[0,0]})"));
  // An Expr given as text stays apart from a number, even when the text spells that same number.
  EXPECT_NE(d, read(R"({"type":"length","refs":["l1"],"value":"10"})"));
  EXPECT_NE(d, read(R"({"id":"","type":"length","refs":["l1"],"value":10})"));
  EXPECT_NE(d, read(R"({"type":"radius","refs":["l1"],"value":10})"));
  // -0.0 and 0 compare equal as doubles, so the sign of a zero must not make two labels differ.
  EXPECT_EQ(read(R"({"type":"length","refs":[],"value":1,"label":[0,0]})"),
            read(R"({"type":"length","refs":[],"value":1,"label":[-0.0,0]})"));
}

}  // namespace
}  // namespace vantorel::core::part
