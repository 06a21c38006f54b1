/*
 * Pins down how components are read, written, refused, compared and placed. The reading tests feed
 * JSON through the shared record helpers and match exact text, so a change to field order,
 * defaults or error wording shows up here. The placement tests skip JSON: they build Transform
 * values directly, pass them to component_placement, and check either where a point ends up or
 * which sentence is returned.
 */
#include "core/assembly/records/component.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/assembly/records/testing/record_test_support.hpp"

namespace vantorel::core::assembly {
namespace {

using testing::expect_reads;
using testing::expect_refusals;

// These three members are written even when the input leaves them out, unlike the optional ones,
// which vanish when unset.
constexpr const char* kIdentity = R"("transform":{"position":[0.0,0.0,0.0]},"fixed":false,"suppressed":false)";

// Builds expected output around the default members. Since fields are written in record order,
// head must hold `id`, `name` and `source`, and tail `color` and `material`.
std::string written(const std::string& head, const std::string& tail = "") {
  return "{" + head + "," + kIdentity + tail + "}";
}

// Each row pairs an input with the text it should be written back as. The rows cover objects,
// positional arrays that stop early, nulls for optional members, and all four source forms.
TEST(ComponentTest, ReadsEachFormWithItsDefaults) {
  const std::string bracket = written(R"("id":"","source":{"path":"bracket.vtpt"})");
  const std::string step = written(R"("id":"c1","source":{"step":"a.step"})");
  const std::string inline_material =
      written(R"("id":"","source":{"model":"m3"})", R"(,"color":"not a colour","material":{"name":"Foam","density":0.03})");
  // The c_str() pointers stay valid through the call: the named strings outlive it, and
  // temporaries in the list last until the end of the full expression. Several rows show that
  // reading does not normalise or judge: "not a colour" is kept, and quaternion [0,0,1,1] is not
  // scaled to unit length. Integers do come back as doubles, 1 as 1.0.
  expect_reads<Component>({
      {R"({"source":{"path":"bracket.vtpt"}})", bracket.c_str()},
      {R"(["c1",null,{"step":"a.step"}])", step.c_str()},
      {R"({"source":{"path":"bracket.vtpt"},"transform":{},"name":null,"color":null,"material":null})",
       bracket.c_str()},
      {R"({"source":{"path":"bracket.vtpt"},"transform":[]})", bracket.c_str()},
      {R"({"source":{"model":"m3"},"color":"not a colour","material":{"name":"Foam","density":0.03}})",
       inline_material.c_str()},
      {R"({"id":"c2","name":"Pin","source":{"path":"pin.vtpt"},"transform":{"position":[1,2.5,-3],"rotation":null,"quaternion":[0,0,1,1]},"fixed":true,"suppressed":true,"material":"steel_1018"})",
       R"({"id":"c2","name":"Pin","source":{"path":"pin.vtpt"},"transform":{"position":[1.0,2.5,-3.0],"quaternion":[0.0,0.0,1.0,1.0]},"fixed":true,"suppressed":true,"material":"steel_1018"})"},
      {R"({"source":{"part":{"schema":"vantorel.part/1","name":"Plate"}}})",
       written(R"("id":"","source":{"part":{"schema":"vantorel.part/1","name":"Plate","units":"mm","parameters":[],"features":[]}})").c_str()},
      {R"({"source":{"part":["vantorel.part/1","Plate","inch"]}})",
       written(R"("id":"","source":{"part":{"schema":"vantorel.part/1","name":"Plate","units":"inch","parameters":[],"features":[]}})").c_str()},
  });
}

// Must follow the field order of the Component record, because the refusal lists the keys in that
// order.
constexpr const char* kComponentKeys =
    "expected one of `id`, `name`, `source`, `transform`, `fixed`, `suppressed`, `color`, `material`";
constexpr const char* kPartKeys =
    "expected one of `schema`, `name`, `units`, `parameters`, `features`, `rollback`, "
    "`references`, `material`, "
    "`appearance`, `bodyStyles`, `faceNumbering`";

// Each row gives an input, the sentence expected when reading the text, with its line and column,
// and the sentence expected when reading an already parsed value, which has no position to report.
TEST(ComponentTest, RefusesWithTheReadersSentences) {
  const std::string unknown_key = std::string("unknown field `position`, ") + kComponentKeys;
  // Column 11 is the closing quote of `"position"` in `{"position":`, so the key is refused before
  // its value is read.
  const std::string unknown_key_text = unknown_key + " at line 1 column 11";
  const std::string embedded = std::string("unknown field `embedded`, ") + kPartKeys;
  // An unknown key inside an embedded part is refused by the part's own key list. Column 67 is
  // again the closing quote of the key.
  const std::string embedded_text = embedded + " at line 1 column 67";
  // The two readers do not always differ by position alone. For a source with two keys the text
  // reader reports "expected value", while the value reader names the map with a single key it
  // wanted. Arrays fail at both ends: two elements stop short of the mandatory `source`, and a
  // ninth is one more than the record has fields.
  expect_refusals<Component>({
      {R"({"id":"c1"})", "missing field `source` at line 1 column 11", "missing field `source`"},
      {R"(["c1","Pin"])", "invalid length 2, expected struct Component with 8 elements at line 1 column 12",
       "invalid length 2, expected struct Component with 8 elements"},
      {"[]", "invalid length 2, expected struct Component with 8 elements at line 1 column 2",
       "invalid length 2, expected struct Component with 8 elements"},
      {R"(["c1",null,{"path":"a.vtpt"},[],false,false,null,null,1])", "trailing characters at line 1 column 55",
       "invalid length 9, expected fewer elements in array"},
      {R"("c1")", "invalid type: string \"c1\", expected struct Component at line 1 column 4",
       "invalid type: string \"c1\", expected struct Component"},
      {R"({"source":"path"})", "invalid type: unit variant, expected newtype variant at line 1 column 17",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"source":"file"})",
       "unknown variant `file`, expected one of `path`, `part`, `step`, `model` at line 1 column 16",
       "unknown variant `file`, expected one of `path`, `part`, `step`, `model`"},
      {R"({"source":{"file":"a.vtpt"}})",
       "unknown variant `file`, expected one of `path`, `part`, `step`, `model` at line 1 column 17",
       "unknown variant `file`, expected one of `path`, `part`, `step`, `model`"},
      {R"({"source":{"path":"a.vtpt","step":"a.step"}})", "expected value at line 1 column 26",
       "invalid value: map, expected map with a single key"},
      {R"({"source":{}})", "expected value at line 1 column 12", "invalid value: map, expected map with a single key"},
      {R"({"source":5})", "expected value at line 1 column 11", "invalid type: integer `5`, expected string or map"},
      {R"({"source":{"path":5}})", "invalid type: integer `5`, expected a string at line 1 column 19",
       "invalid type: integer `5`, expected a string"},
      {R"({"source":{"path":"a"},"transform":null})",
       "invalid type: null, expected struct Transform at line 1 column 39",
       "invalid type: null, expected struct Transform"},
      {R"({"source":{"path":"a"},"transform":{"position":[1,2]}})",
       "invalid length 2, expected an array of length 3 at line 1 column 52",
       "invalid length 2, expected an array of length 3"},
      {R"({"source":{"path":"a"},"transform":{"position":[1,2,3,4]}})", "trailing characters at line 1 column 55",
       "invalid length 4, expected fewer elements in array"},
      {R"({"source":{"path":"a"},"transform":{"position":null}})",
       "invalid type: null, expected an array of length 3 at line 1 column 51",
       "invalid type: null, expected an array of length 3"},
      {R"({"source":{"path":"a"},"transform":{"quaternion":[0,0,1]}})",
       "invalid length 3, expected an array of length 4 at line 1 column 56",
       "invalid length 3, expected an array of length 4"},
      {R"({"source":{"path":"a"},"transform":{"scale":2}})",
       "unknown field `scale`, expected one of `position`, `rotation`, `quaternion` at line 1 column 43",
       "unknown field `scale`, expected one of `position`, `rotation`, `quaternion`"},
      {R"({"source":{"path":"a"},"transform":[[0,0,0],null,null,1]})", "trailing characters at line 1 column 55",
       "invalid length 4, expected fewer elements in array"},
      {R"({"source":{"path":"a"},"material":7})",
       "data did not match any variant of untagged enum MaterialSpec at line 1 column 36",
       "data did not match any variant of untagged enum MaterialSpec"},
      {R"({"source":{"path":"a"},"material":{"name":"Foam"}})",
       "data did not match any variant of untagged enum MaterialSpec at line 1 column 50",
       "data did not match any variant of untagged enum MaterialSpec"},
      {R"({"source":{"path":"a"},"fixed":null})", "invalid type: null, expected a boolean at line 1 column 35",
       "invalid type: null, expected a boolean"},
      {R"({"position":[0,0,0],"source":{"path":"a"}})", unknown_key_text.c_str(), unknown_key.c_str()},
      {R"({"name":"a","source":{"path":"a"},"name":"b"})", "duplicate field `name` at line 1 column 40", ""},
      {R"({"source":{"part":{"schema":"vantorel.part/1","name":"P","embedded":{}}}})", embedded_text.c_str(),
       embedded.c_str()},
      {R"({"source":{"part":{"name":"P"}}})", "missing field `schema` at line 1 column 30",
       "missing field `schema`"},
      {R"({"source":{"part":{"schema":"s","name":"P","name":"Q"}}})",
       "duplicate field `name` at line 1 column 49", ""},
      {R"({"source":{"part":{"schema":"s","name":"P","references":[{"id":"r","image":{},"plane":{}}]}}})",
       "missing field `placement` at line 1 column 89", "missing field `placement`"},
      {R"({"source":{"part":{"schema":"s","name":"P","features":null}}})",
       "invalid type: null, expected a sequence at line 1 column 58", "invalid type: null, expected a sequence"},
  });
}

// Reading text refuses a repeated key, but a parsed value has already dropped the earlier one, so
// the last wins. The input repeats `name` at two depths to show this for the component and for the
// part inside it.
TEST(ComponentTest, ValueReadingKeepsTheLastOfARepeatedKey) {
  auto value = base::json::parse(R"({"name":"a","source":{"part":{"schema":"s","name":"P","name":"Q"}},"name":"b"})");
  ASSERT_TRUE(value);
  auto component = Component::from_value(value.value());
  // An assertion rather than an expectation, so that value() is not reached after a failed read.
  ASSERT_TRUE(component) << component.error().text();
  // The name is optional; an unset one compares unequal to "b", so this also proves it was set.
  EXPECT_EQ(component.value().name, "b");
  // Has to stop the test on a mismatch, since part_document() throws for any other form.
  ASSERT_EQ(component.value().source.kind(), ComponentSource::Kind::kPart);
  EXPECT_EQ(component.value().source.part_document().name, "Q");
}

// Three forms hold a plain string, so equal text must not make them equal; std::variant compares
// the index first and the content after.
TEST(ComponentTest, EqualityComparesTheSourceFormBeforeItsText) {
  EXPECT_NE(ComponentSource::of_path("a.step"), ComponentSource::of_step("a.step"));
  EXPECT_NE(ComponentSource::of_model("m1"), ComponentSource::of_path("m1"));
  EXPECT_EQ(ComponentSource::of_step("a.step"), ComponentSource::of_step("a.step"));
  part::PartDocument plate;
  plate.schema = "vantorel.part/1";
  plate.name = "Plate";
  part::PartDocument other = plate;
  // Only the units differ from plate, which shows that embedded parts are compared by their
  // content.
  other.units = "inch";
  EXPECT_EQ(ComponentSource::of_part(plate), ComponentSource::of_part(plate));
  EXPECT_NE(ComponentSource::of_part(plate), ComponentSource::of_part(other));
  // Both transforms describe the identity placement, yet they differ as records: an unset rotation
  // is not the same as one set to zeros.
  Transform absent, zero;
  zero.rotation = std::array<double, 3>{0, 0, 0};
  EXPECT_NE(absent, zero);
}

// The tolerance is needed because π/2 is not exact in a double: the cosine of 90 degrees comes out
// near 6e-17 rather than 0.
void expect_near(const std::array<double, 3>& got, const std::array<double, 3>& want) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "coordinate " << i;
}

// Each row turns one point and compares it with a result worked out by hand.
TEST(ComponentTest, PlacementTurnsAboutXThenYThenZAndThenMoves) {
  struct Row {
    Transform transform;
    std::array<double, 3> from, to;
  };
  Transform z90;
  z90.rotation = std::array<double, 3>{0, 0, 90};
  // Chosen because the order shows: X then Y takes (0, 1, 0) to (0, 0, 1) and on to (1, 0, 0),
  // whereas Y then X would leave it at (0, 0, 1).
  Transform x_then_y;
  x_then_y.rotation = std::array<double, 3>{90, 90, 0};
  // Same quarter turn about Z as z90, given with length √2 to show that the quaternion is
  // normalised before use.
  Transform quaternion;
  quaternion.quaternion = std::array<double, 4>{0, 0, 1, 1};
  // Turning first gives (0, 1, 0), then the move gives (10, 1, -5). Moving first would give (11,
  // 0, -5) and turn it to (0, 11, -5).
  Transform moved = z90;
  moved.position = {10, 0, -5};
  for (const Row& row : {Row{z90, {1, 0, 0}, {0, 1, 0}}, Row{x_then_y, {0, 1, 0}, {1, 0, 0}},
                         Row{quaternion, {1, 0, 0}, {0, 1, 0}}, Row{moved, {1, 0, 0}, {10, 1, -5}},
                         Row{Transform{}, {1, 2, 3}, {1, 2, 3}}}) {
    auto placement = component_placement(row.transform);
    ASSERT_TRUE(placement) << placement.error();
    expect_near(placement.value().apply(row.from), row.to);
  }
}

// Covers each refusal sentence of component_placement, and the order of its checks where a
// transform breaks two rules.
TEST(ComponentTest, PlacementRefusesWhatDescribesNoRigidMotion) {
  const double nan = std::nan("");
  struct Row {
    Transform transform;
    const char* error;
  };
  Transform position;
  position.position = {0, nan, 0};
  // Each of the two is a valid identity rotation by itself, so the refusal comes from giving both.
  Transform both;
  both.rotation = std::array<double, 3>{0, 0, 0};
  both.quaternion = std::array<double, 4>{0, 0, 0, 1};
  // Breaks two rules at once; the expected sentence is the position's, because that check runs
  // first.
  Transform both_and_bad_position = both;
  both_and_bad_position.position = {INFINITY, 0, 0};
  Transform rotation;
  rotation.rotation = std::array<double, 3>{0, INFINITY, 0};
  // A zero length leaves no direction to divide out.
  Transform zero;
  zero.quaternion = std::array<double, 4>{0, 0, 0, 0};
  // Every member is finite, but 1e308 squared overflows to infinity, so the length is what gets
  // refused.
  Transform huge;
  huge.quaternion = std::array<double, 4>{1e308, 1e308, 0, 0};
  for (const Row& row : {Row{position, "transform.position must be finite numbers"},
                         Row{both, "give transform.rotation or transform.quaternion, not both"},
                         Row{both_and_bad_position, "transform.position must be finite numbers"},
                         Row{rotation, "transform.rotation must be finite numbers"},
                         Row{zero, "transform.quaternion must be a non-zero [x, y, z, w]"},
                         Row{huge, "transform.quaternion must be a non-zero [x, y, z, w]"}}) {
    auto placement = component_placement(row.transform);
    // Must hold before error() is read on the next line.
    ASSERT_FALSE(placement);
    EXPECT_EQ(placement.error(), row.error);
  }
}

}  // namespace
}  // namespace vantorel::core::assembly
