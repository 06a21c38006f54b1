/*
 * Feeds JSON text to the edit reader and checks either the exact refusal or the fields of the
 * resulting kind. Texts are first parsed and then deserialised by one helper, so the object form
 * and the positional form take the same path. The refusal table pins whole sentences, which makes
 * any change of wording, field order or tag order visible here. The other tests cover defaults,
 * alternative spellings and which of several faults is reported.
 */
#include "core/sketch/edit/sketch_edit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/json/json.hpp"

namespace vantorel::core::sketch::edit {
namespace {

namespace json = base::json;

// A text that is not JSON at all gets its own prefix, so a typing slip in a test cannot pass for a
// refusal by the reader.
base::Result<SketchEdit, std::string> read(const std::string& text) {
  auto value = json::parse(text);
  if (!value) return base::Err("unparsable test text: " + value.error().text());
  return SketchEdit::deserialize(value.value());
}

// The message is compared in full, including the lists of expected names.
struct RefusalCase {
  const char* text;
  const char* message;
};

TEST(SketchEditRead, RefusesWithTheReaderSentence) {
  // Some cases hold more than their message shows. Tags are case-sensitive, so "Trim" is unknown.
  // With both entities and distance of the wrong type, distance is reported although it is written
  // second. A count must be written as an integer: 3.0 is refused despite being whole, and
  // 4294967296 is one more than a u32 can hold. In the positional form the tag is not counted, so
  // ["trim", "l1"] has length 1 and ["trim", "l1", [1, 2], 4] has length 3. Too few and too many
  // elements give different sentences.
  const RefusalCase cases[] = {
      {R"("trim")", "invalid type: string \"trim\", expected internally tagged enum SketchEdit"},
      {"null", "invalid type: null, expected internally tagged enum SketchEdit"},
      {"7", "invalid type: integer `7`, expected internally tagged enum SketchEdit"},
      {R"({"entity": "l1"})", "missing field `edit`"},
      {"[]", "missing field `edit`"},
      {R"({"edit": 5})", "invalid type: integer `5`, expected variant identifier"},
      {R"({"edit": "Trim", "at": 3})",
       "unknown variant `Trim`, expected one of `trim`, `extend`, `split`, `offset`, `fillet`, `chamfer`, "
       "`mirror`, `move`, `rotate`, `scale`, `linear_pattern`, `circular_pattern`, `explode`, "
       "`construction`, `delete`, `project`"},
      {R"({"edit": "delete", "entities": [], "id": "x"})", "unknown field `id`, expected `entities`"},
      {R"({"edit": "trim", "entity": "l1", "at": [1, 2], "x": 1})",
       "unknown field `x`, expected `entity` or `at`"},
      {R"({"edit": "offset", "entities": [], "distance": 1, "id": 1})",
       "unknown field `id`, expected one of `entities`, `distance`, `side`, `both`, `cap`, `constructionBase`, "
       "`construction_base`"},
      {R"({"edit": "offset", "entities": [], "distance": 1, "constructionBase": true, "construction_base": true})",
       "duplicate field `constructionBase`"},
      {R"({"edit": "offset", "entities": "l1", "distance": "2"})",
       "invalid type: string \"2\", expected f64"},
      {R"({"edit": "offset", "entities": "l1", "distance": 2})",
       "invalid type: string \"l1\", expected a sequence"},
      {R"({"edit": "offset", "entities": [3], "distance": 2})", "invalid type: integer `3`, expected a string"},
      {R"({"edit": "offset", "entities": [], "distance": 2, "both": null})",
       "invalid type: null, expected a boolean"},
      {R"({"edit": "offset", "entities": [], "distance": 2, "cap": {}})",
       "invalid value: map, expected map with a single key"},
      {R"({"edit": "offset", "entities": [], "distance": 2, "cap": {"line": null, "arc": null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"edit": "offset", "entities": [], "distance": 2, "cap": "round"})",
       "unknown variant `round`, expected one of `arc`, `line`, `none`"},
      {R"({"edit": "offset", "entities": [], "distance": 2, "cap": null})",
       "invalid type: null, expected string or map"},
      {R"({"edit": "offset", "entities": [], "distance": 2, "cap": 1})",
       "invalid type: integer `1`, expected string or map"},
      {R"({"edit": "offset", "entities": [], "distance": 2, "cap": {"line": 3}})",
       "invalid type: integer `3`, expected unit"},
      {R"({"edit": "offset", "entities": []})", "missing field `distance`"},
      {R"({"edit": "linear_pattern", "entities": [], "direction": [1, 0], "count": 3.0, "spacing": 1})",
       "invalid type: floating point `3.0`, expected u32"},
      {R"({"edit": "linear_pattern", "entities": [], "direction": [1, 0], "count": -1, "spacing": 1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"edit": "linear_pattern", "entities": [], "direction": [1, 0], "count": 4294967296, "spacing": 1})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"edit": "construction", "entities": []})", "missing field `on`"},
      {R"({"edit": "trim", "entity": "l1", "at": [1]})", "invalid length 1, expected an array of length 2"},
      {R"({"edit": "trim", "entity": "l1", "at": [1, 2, 3]})", "invalid length 3, expected 2 elements in sequence"},
      {R"({"edit": "trim", "entity": "l1", "at": "x"})", "invalid type: string \"x\", expected an array of length 2"},
      {R"({"edit": "trim", "entity": "l1", "at": [1, true]})", "invalid type: boolean `true`, expected f64"},
      {R"({"edit": "project", "edges": [[1, 2]]})", "invalid length 2, expected an array of length 3"},
      {R"({"edit": "project", "edges": {}})", "invalid type: map, expected a sequence"},
      {R"({"edit": "trim", "entity": "l\"1\\", "at": 1})", "invalid type: integer `1`, expected an array of length 2"},
      {R"({"edit": "explode", "entity": 1.5})", "invalid type: floating point `1.5`, expected a string"},
      {R"(["trim", "l1"])", "invalid length 1, expected struct variant SketchEdit::Trim with 2 elements"},
      {R"(["delete", ["l1"], true])", "invalid length 2, expected 1 element in sequence"},
      {R"(["explode"])", "invalid length 0, expected struct variant SketchEdit::Explode with 1 element"},
      {R"(["trim", "l1", [1, 2], 4])", "invalid length 3, expected 2 elements in sequence"},
      {R"([5, "l1"])", "invalid type: integer `5`, expected variant identifier"},
  };
  for (const RefusalCase& c : cases) {
    auto edit = read(c.text);
    // An accepted text ends the test here, because there would be no error to read on the next
    // line. A wrong message lets the remaining cases run.
    ASSERT_FALSE(edit.has_value()) << c.text;
    EXPECT_EQ(edit.error(), c.message) << c.text;
  }
}

TEST(SketchEditRead, TakesIntegersAsNumbersAndFillsDefaults) {
  auto trim = read(R"({"edit": "trim", "entity": "l1", "at": [10, 0]})");
  ASSERT_TRUE(trim.has_value()) << trim.error();
  const auto& t = std::get<SketchEdit::Trim>(trim.value().kind);
  EXPECT_EQ(t.entity, "l1");
  // The integers 10 and 0 arrive as doubles; the reverse, a floating point number for an integer
  // field, is refused.
  EXPECT_EQ(t.at, (EditVector{10.0, 0.0}));

  auto offset = read(R"({"edit": "offset", "entities": ["l1", "a2"], "distance": 2.5, "side": null})");
  ASSERT_TRUE(offset.has_value()) << offset.error();
  const auto& o = std::get<SketchEdit::Offset>(offset.value().kind);
  EXPECT_EQ(o.entities, (std::vector<std::string>{"l1", "a2"}));
  EXPECT_EQ(o.distance, 2.5);
  // An explicit null for side means the same as leaving it out.
  EXPECT_FALSE(o.side.has_value());
  EXPECT_FALSE(o.both);
  // These members are absent from the text, so they show the initial values declared in Offset.
  EXPECT_EQ(o.cap, OffsetCap::kArc);
  EXPECT_FALSE(o.construction_base);

  auto fillet = read(R"(["fillet", "l1.end", 3])");
  ASSERT_TRUE(fillet.has_value()) << fillet.error();
  // The positional form may stop before a trailing field that has a default: dimension is not
  // given and stays false.
  EXPECT_FALSE(std::get<SketchEdit::Fillet>(fillet.value().kind).dimension);
  EXPECT_EQ(std::get<SketchEdit::Fillet>(fillet.value().kind).radius, 3.0);

  // A count of 0 and an empty selection are well formed, and the missing angle stays empty instead
  // of becoming a number.
  auto circular = read(R"({"edit": "circular_pattern", "entities": [], "center": [0, 0], "count": 0})");
  ASSERT_TRUE(circular.has_value()) << circular.error();
  EXPECT_FALSE(std::get<SketchEdit::CircularPattern>(circular.value().kind).angle.has_value());

  auto project = read(R"({"edit": "project", "edges": []})");
  ASSERT_TRUE(project.has_value()) << project.error();
  // An empty list satisfies the required field "edges"; body and construction may be absent.
  EXPECT_TRUE(std::get<SketchEdit::Project>(project.value().kind).edges.empty());
}

TEST(SketchEditRead, AcceptsTheAliasAndBothCapForms) {
  struct Case {
    const char* text;
    OffsetCap cap;
    bool construction_base;
  };
  // The alias and the main spelling set the same member. As a map, the cap's value may be null or
  // an empty map, whereas the refusal table shows that 3 is not accepted. The last case gives all
  // six fields by position: entities, distance, side, both, cap and constructionBase, with null
  // standing for no side.
  const Case cases[] = {
      {R"({"edit": "offset", "entities": [], "distance": 1, "construction_base": true})", OffsetCap::kArc, true},
      {R"({"edit": "offset", "entities": [], "distance": 1, "constructionBase": true, "cap": "none"})",
       OffsetCap::kNone, true},
      {R"({"edit": "offset", "entities": [], "distance": 1, "cap": {"line": null}})", OffsetCap::kLine, false},
      {R"({"edit": "offset", "entities": [], "distance": 1, "cap": {"line": {}}})", OffsetCap::kLine, false},
      {R"(["offset", [], 1, null, true, "line", true])", OffsetCap::kLine, true},
  };
  for (const Case& c : cases) {
    auto edit = read(c.text);
    // On failure the reader's sentence is printed after the text, which shows why a form that
    // should be accepted was not.
    ASSERT_TRUE(edit.has_value()) << c.text << ": " << edit.error();
    const auto& o = std::get<SketchEdit::Offset>(edit.value().kind);
    EXPECT_EQ(o.cap, c.cap) << c.text;
    EXPECT_EQ(o.construction_base, c.construction_base) << c.text;
  }
}

TEST(SketchEditRead, ReportsTheFirstFaultInKeyOrder) {
  // The tag is judged before any member, whatever the members hold.
  auto tag_first = read(R"({"edit": "nope", "at": "x", "entity": 1})");
  ASSERT_FALSE(tag_first.has_value());
  // The first 22 characters are exactly the part that names the bad tag; the list of known tags
  // after it is covered by the refusal table. The wrong types of "at" and "entity" go unmentioned.
  EXPECT_EQ(tag_first.error().substr(0, 22), "unknown variant `nope`");
  // Without a tag there is no kind to read the members against, so their wrong types are not
  // reported either.
  auto no_tag = read(R"({"entities": 1, "distance": "x"})");
  ASSERT_FALSE(no_tag.has_value());
  EXPECT_EQ(no_tag.error(), "missing field `edit`");
}

}  // namespace
}  // namespace vantorel::core::sketch::edit
