// Path segments: the one-key object form, its refusals, and the written form.
#include "core/part/sketch/path_segments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

using test_support::buffered_outcome;
using test_support::expect_buffered_refusals;
using test_support::expect_buffered_round_trips;
using test_support::read_below_tag_ok;

// The name or the key count is judged before the payload. "line" alone is a known name and fails
// for lack of a payload, while "Line" fails at the name, since matching is case-sensitive. The
// two-key object is refused although both payloads are well formed.
TEST(PathSegmentTest, RefusesEveryFormButAOneKeyObjectWithAPayload) {
  // A wrong point length gives two different texts: [0] runs out early and reports an array of
  // length 2, while [0,0,0] has an element left over and reports 2 elements in sequence. The array
  // form of an arc makes the same distinction.
  expect_buffered_refusals<PathSegment>({
      {R"("line")", "invalid type: unit variant, expected newtype variant"},
      {R"("arc")", "invalid type: unit variant, expected newtype variant"},
      {R"({"line":[0,0],"arc":{"through":[1,1],"to":[2,0]}})",
       "invalid value: map, expected map with a single key"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"([[0,0]])", "invalid type: sequence, expected string or map"},
      {R"(5)", "invalid type: integer `5`, expected string or map"},
      {R"({"curve":[0,0]})", "unknown variant `curve`, expected `line` or `arc`"},
      {R"("Line")", "unknown variant `Line`, expected `line` or `arc`"},
      {R"({"line":[0]})", "invalid length 1, expected an array of length 2"},
      {R"({"line":[0,0,0]})", "invalid length 3, expected 2 elements in sequence"},
      {R"({"line":[0,true]})", "data did not match any variant of untagged enum Expr"},
      {R"({"arc":5})", "invalid type: integer `5`, expected struct ArcSegment"},
      {R"({"arc":{"through":[0,0]}})", "missing field `to`"},
      {R"({"arc":{"to":[0,0]}})", "missing field `through`"},
      {R"({"arc":{"through":[0,0],"to":[1,1],"via":[2,2]}})",
       "unknown field `via`, expected `through` or `to`"},
      {R"({"arc":[[0,0]]})", "invalid length 1, expected struct ArcSegment with 2 elements"},
      {R"({"arc":[[0,0],[1,1],[2,2]]})", "invalid length 3, expected 2 elements in sequence"},
  });
}

TEST(PathSegmentTest, ListsRefuseWhatIsNoArrayAndStopAtTheFirstBadSegment) {
  // The object would be a valid segment by itself; a list does not accept it as a list of one.
  EXPECT_EQ(buffered_outcome<std::vector<PathSegment>>(R"({"line":[0,0]})"),
            "invalid type: map, expected a sequence");
  // The third segment is bad too and would report "invalid length 1", so getting the text of the
  // bare "arc" shows that reading ended at the second.
  EXPECT_EQ(buffered_outcome<std::vector<PathSegment>>(R"([{"line":[0,0]},"arc",{"line":[1]}])"),
            "invalid type: unit variant, expected newtype variant");
}

TEST(PathSegmentTest, WritesEachSegmentAsAOneKeyObject) {
  const test_support::RoundTrip rows[] = {
      {R"([{"line":[10,0]},{"arc":{"through":[12.5,"h/2"],"to":[10,10]}}])",
       R"([{"line":[10,0]},{"arc":{"through":[12.5,"h/2"],"to":[10,10]}}])"},
      // The array form of an arc and non-canonical numbers give the canonical text.
      {R"([{"arc":[[1.0,2],[3,4.50]]}])", R"([{"arc":{"through":[1,2],"to":[3,4.5]}}])"},
      {R"([{"arc":{"to":[3,4],"through":[1,2]}}])", R"([{"arc":{"through":[1,2],"to":[3,4]}}])"},
      {R"([])", R"([])"},
  };
  for (const test_support::RoundTrip& row : rows) {
    // Comparison starts from segments that were read, so a non-canonical row tests reader and
    // writer together: 4.50 is read as a number and written as 4.5.
    const auto segments = read_below_tag_ok<std::vector<PathSegment>>(row.input);
    base::json::Writer w(compact_options());
    serialize_path_segments(w, segments);
    EXPECT_EQ(w.text(), row.expected()) << row.input;
    // Reading the written text again must give equal segments, which catches a writer that drops
    // or changes a value even where the expected text was copied from its output.
    EXPECT_EQ(read_below_tag_ok<std::vector<PathSegment>>(w.text()), segments);
  }
}

TEST(PathSegmentTest, ALineAndAnArcToTheSamePointDiffer) {
  const auto read = read_below_tag_ok<PathSegment>;
  const PathSegment line = read(R"({"line":[1,1]})");
  // Both end at [1,1], but variant equality compares the alternative held before its value.
  EXPECT_NE(line, read(R"({"arc":{"through":[1,1],"to":[1,1]}})"));
  EXPECT_EQ(line, read(R"({"line":[1.0,1]})"));
  // Equality is of what was written: 1.0 and 1 are one number, whereas "1" is a text expression
  // and stays distinct from it.
  EXPECT_NE(line, read(R"({"line":[1,"1"]})"));
}

}  // namespace
}  // namespace vantorel::core::part
