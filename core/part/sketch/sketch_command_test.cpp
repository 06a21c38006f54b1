/*
 * Checks the reader of command sketches from JSON text: which form an input is taken as, the exact
 * sentence for each refusal, and that both forms of one sketch give equal records. The tests go
 * through two small helpers, one returning the full result and one reducing it to a string that
 * the refusal table can compare.
 */
#include "core/part/sketch/sketch_command.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json/json.hpp"
#include "core/part/values/writing.hpp"

namespace vantorel::core::part {
namespace {

base::Result<SketchCommandSketch, std::string> read(const std::string& text) {
  // A row that is not valid JSON gets its own message, so a typo in the test data cannot pass for
  // a refusal by the reader.
  auto value = json::parse(text);
  if (!value) return base::Err("unparsable test input: " + value.error().text());
  return read_sketch_command(value.value());
}

std::string outcome(const std::string& text) {
  auto r = read(text);
  // Success becomes "ok", which matches no expected message, so an input that is wrongly accepted
  // fails its row.
  return r ? "ok" : r.error();
}

TEST(SketchCommandReader, TakesAFeatureObjectOrABareSketch) {
  struct Row {
    const char* input;
    std::optional<std::string> feature_id;
  };
  // The second row has no id and expects an empty string, while the bare rows expect no value at
  // all. A caller can tell the two forms apart by that difference.
  const Row rows[] = {
      {R"({"type":"sketch","id":"s1","plane":{"base":"XY"}})", "s1"},
      {R"({"type":"sketch","plane":{"base":"XY"},"name":"Sketch 1","suppressed":true})", ""},
      {R"({"plane":{"base":"XY"}})", std::nullopt},
      {R"([{"base":"XY"}])", std::nullopt},
      {R"([{"base":"XY"},[],[["line","l1",[0,0],[60,0]]],[],[]])", std::nullopt},
  };
  for (const Row& row : rows) {
    const auto r = read(row.input);
    // Stops the test on a refusal, since the lines below take the value out of the result.
    ASSERT_TRUE(r) << row.input << ": " << r.error();
    EXPECT_EQ(r.value().feature_id, row.feature_id) << row.input;
    EXPECT_EQ(r.value().sketch.plane.base, BasePlane::kXY) << row.input;
  }
  // The array form's entities are the same line as its object form.
  const auto array_form = read(rows[4].input);
  // The row is picked by index, so a row inserted above it would make this check a different
  // input.
  ASSERT_TRUE(array_form);
  // Three of the array's lists are empty and disappear from the text, leaving the plane and the
  // one entity under its named keys.
  EXPECT_EQ(
      to_compact_text(array_form.value().sketch),
      R"({"plane":{"base":"XY"},"entities":[{"type":"line","id":"l1","start":[0,0],"end":[60,0]}]})");
}

TEST(SketchCommandReader, RefusesWithOneSentenceNamingTheSketch) {
  struct Row {
    const char* input;
    const char* message;
  };
  // The prefix tells which step refused. "expected a sketch feature" needs a feature that was read
  // in full, so the plane with base XX gets "invalid sketch" instead. The feature's id is quoted
  // where the object has a usable one, as in 's1', and the bare form has none to quote. In the row
  // where both plane and constraints are 5, the constraints are what gets reported.
  const Row rows[] = {
      {R"({"type":"extrude","id":"e1","sketch":"s1","distance":5})",
       "expected a sketch feature, got a extrude"},
      {R"({"type":"plane","base":"XY"})", "expected a sketch feature, got a plane"},
      // a malformed feature of another kind fails in the feature reader first
      {R"({"type":"plane","id":"p1","base":"XX"})",
       "invalid sketch: feature 'p1': unknown variant `XX`, expected one of `XY`, `XZ`, `YZ`"},
      {R"({"type":"Sketch","plane":{"base":"XY"}})",
       "invalid sketch: unknown variant `Sketch`, expected one of `sketch`, `extrude`, `revolve`, "
       "`box`, `cylinder`, "
       "`sphere`, `hole`, `fillet`, `chamfer`, `linear_pattern`, `circular_pattern`, `mirror`, "
       "`loft`, `sweep`, "
       "`shell`, `draft`, `plane`, `import`, `delete_face`, `offset_face`, `move_face`, "
       "`resize_hole`, `thread`, "
       "`boundary`"},
      {R"({"type":null,"plane":{"base":"XY"}})",
       "invalid sketch: invalid type: null, expected variant identifier"},
      {R"({"type":"sketch","id":7,"plane":{"base":"XY"}})",
       "invalid sketch: feature id must be a string, got 7"},
      {R"({"type":"sketch","id":"s1","plane":{"base":"XY"},"entities":null})",
       "invalid sketch: feature 's1': invalid type: null, expected a sequence"},
      // the bare form
      {"{}", "invalid sketch: missing field `plane`"},
      {"[]", "invalid sketch: invalid length 0, expected struct Sketch with 5 elements"},
      {"null", "invalid sketch: invalid type: null, expected struct Sketch"},
      {R"("sketch")", "invalid sketch: invalid type: string \"sketch\", expected struct Sketch"},
      {"[{},[],[],[],[],[]]", "invalid sketch: invalid length 6, expected fewer elements in array"},
      {R"({"plane":{"base":"XY"},"shapes":[]})",
       "invalid sketch: unknown field `shapes`, expected one of `plane`, `profiles`, `entities`, "
       "`constraints`, "
       "`dimensions`"},
      {R"({"plane":{"base":"XY"},"profiles":null})",
       "invalid sketch: invalid type: null, expected a sequence"},
      {R"({"plane":5,"constraints":5})",
       "invalid sketch: invalid type: integer `5`, expected a sequence"},
      {R"({"plane":{},"entities":[{"type":"line","id":"l1","start":[0,0]}]})",
       "invalid sketch: missing field `end`"},
      // read from a value, an entity's tag is a name: an index is refused there
      {R"({"plane":{},"entities":[{"type":1,"id":"l1","start":[0,0],"end":[1,0]}]})",
       "invalid sketch: invalid type: integer `1`, expected variant identifier"},
  };
  // The input is printed on failure because several rows share a similar message.
  for (const Row& row : rows) EXPECT_EQ(outcome(row.input), row.message) << row.input;
}

TEST(SketchCommandReader, FeatureAndBareFormsOfOneSketchReadEqual) {
  // The keys are already in canonical order and spacing, so this one string serves both as input
  // for the two forms and as the expected output.
  const std::string body =
      R"("plane":{"base":"YZ"},"entities":[{"type":"arc","id":"a","center":[0,0],"start":[10,0],"end":[0,5]}],)"
      R"("constraints":[{"type":"fix","refs":["a.center"]}])";
  const auto feature = read(R"({"type":"sketch","id":"s2",)" + body + "}");
  const auto bare = read("{" + body + "}");
  ASSERT_TRUE(feature) << feature.error();
  ASSERT_TRUE(bare) << bare.error();
  // Just the sketches are compared: the whole results would differ, because the feature form
  // carries the id "s2" and the bare form none.
  EXPECT_EQ(feature.value().sketch, bare.value().sketch);
  EXPECT_EQ(to_compact_text(bare.value().sketch), "{" + body + "}");
}

}  // namespace
}  // namespace vantorel::core::part
