/*
 * Pins down how sketch entities are read from JSON, written back, compared and named, with refusal
 * texts matched word for word. Most tests hand a table of inputs, each with "ok" or the expected
 * error text, to shared helpers that read through buffered members. A few call json::from_value or
 * json::from_text instead, because the tag follows other rules there. The writer tests compare
 * whole output strings, so member order, omitted defaults and number format all count. Apart from
 * the constant list of kind names the tests share no state and can run in any order.
 */
#include "core/part/sketch/entities.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "base/json/json.hpp"
#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

// Entities of a part file sit in a sketch below a feature's tag, so they
// are read from buffered members.
using test_support::buffered_outcome;
using test_support::expect_buffered_refusals;
using test_support::expect_buffered_round_trips;
using test_support::read_below_tag_ok;

// The tail of the unknown-tag message, listing the kinds in the order of SketchEntity's
// alternatives. A kind added to the variant changes this list and also the index bound 11 expected
// in the tests below.
constexpr const char* kKinds =
    "one of `point`, `line`, `arc`, `circle`, `spline`, `ellipse`, `elliptical_arc`, `slot`, "
    "`arc_slot`, `text`, "
    "`conic`";

// Indexes run from 0 to 10, so 1 is a line, 10 a conic and 11 the first one refused. Names are
// case-sensitive. A tag of -1 or 1.0 is refused for its type, not for its range. In an object the
// tag may stand last; in an array it must be the first element, and an empty array gives the same
// text as an object without a tag.
TEST(SketchEntityTag, FindsTheKindByNameIndexOrFirstElementAndRefusesOtherTags) {
  // The table takes this text by pointer through c_str(), so the string has to live until the call
  // below returns.
  const std::string unknown = std::string("unknown variant `Line`, expected ") + kKinds;
  // The tag is judged before the members: {"type":11,"id":"l1"} also lacks start and end, yet the
  // index is what gets reported.
  expect_buffered_refusals<SketchEntity>({
      {R"({"type":"line","id":"l1","start":[0,0],"end":[60,0]})", "ok"},
      {R"({"id":"l1","start":[0,0],"end":[60,0],"type":"line"})", "ok"},
      {R"(["line","l1",[0,0],[60,0]])", "ok"},
      {R"([1,"l1",[0,0],[60,0]])", "ok"},
      {R"([11,"l1"])", "invalid value: integer `11`, expected variant index 0 <= i < 11"},
      {R"([null,"l1"])", "invalid type: null, expected variant identifier"},
      {R"({"type":1,"id":"l1","start":[0,0],"end":[60,0]})", "ok"},
      {R"({"type":10,"id":"k","start":[0,0],"end":[1,0],"control":[1,1],"rho":0.5})", "ok"},
      {R"({"type":11,"id":"l1"})",
       "invalid value: integer `11`, expected variant index 0 <= i < 11"},
      {R"({"type":"Line","id":"l1"})", unknown.c_str()},
      {R"({"type":-1})", "invalid type: integer `-1`, expected variant identifier"},
      {R"({"type":1.0})", "invalid type: floating point `1.0`, expected variant identifier"},
      {R"({"type":null})", "invalid type: null, expected variant identifier"},
      {R"({"type":["line"]})", "invalid type: sequence, expected variant identifier"},
      {R"({"id":"l1","start":[0,0]})", "missing field `type`"},
      {"[]", "missing field `type`"},
      {"5", "invalid type: integer `5`, expected internally tagged enum SketchEntity"},
      {"null", "invalid type: null, expected internally tagged enum SketchEntity"},
      {R"("line")", "invalid type: string \"line\", expected internally tagged enum SketchEntity"},
  });
}

TEST(SketchEntityTag, ReadFromAValueDirectlyTheTagIsANameOnly) {
  // A bare sketch of the sketch commands is read from a JSON value: there
  // the tag is a variant identifier and an index is refused, while the
  // record's members are still buffered.
  const auto index = json::from_value<SketchEntity>(json::parse(R"({"type":1,"id":"l1"})").value());
  // ASSERT rather than EXPECT, because error() on the next line has meaning only when the read was
  // refused.
  ASSERT_FALSE(index);
  EXPECT_EQ(index.error().text(), "invalid type: integer `1`, expected variant identifier");
  // The tag is given by name here, so reading gets past it to the record. Six elements less the
  // tag leave five, one more than the four members of PointEntity, and the message counts those
  // five.
  const auto too_long =
      json::from_value<SketchEntity>(json::parse(R"(["point","p",[0,0],false,null,1])").value());
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().text(), "invalid length 5, expected 4 elements in sequence");
}

// In buffered reading the later tag wins: had "point" been kept, "start" and "end" would be
// unknown keys and the outcome would not be "ok".
TEST(SketchEntityTag, ARepeatedTagKeepsItsLastValueExceptWhereTextIsReadDirectly) {
  const std::string twice = R"({"type":"point","id":"l1","start":[0,0],"end":[1,0],"type":"line"})";
  EXPECT_EQ(buffered_outcome<SketchEntity>(twice), "ok");
  EXPECT_EQ(entity_type_name(read_below_tag_ok<SketchEntity>(twice)), "line");
  // Reading straight from text meets the second "type" as a repeated key and stops there. Column
  // 58 is the closing quote of that key, counted from 1 in the string above.
  const auto from_text = json::from_text<SketchEntity>(twice);
  ASSERT_FALSE(from_text);
  EXPECT_EQ(from_text.error().text(), "duplicate field `type` at line 1 column 58");
}

// Unknown and mistyped keys are reported before missing ones: the arc row lacks center, start and
// end, but the text names `r`. A null does not make an unknown key acceptable, as "projected" on
// an ellipse shows. For points, a short array and a long one have different texts: [1] fails for
// want of a second number, [1,2,3] only after two numbers were taken.
TEST(SketchEntityRecords, RefuseMissingUnknownAndMistypedKeysWithTheRecordsTexts) {
  expect_buffered_refusals<SketchEntity>({
      // required keys in declaration order, after all keys were seen
      {R"({"type":"line"})", "missing field `id`"},
      {R"({"type":"line","id":"l1","start":[0,0]})", "missing field `end`"},
      {R"({"type":"point","id":"p"})", "missing field `at`"},
      {R"({"type":"circle","id":"c","center":[0,0]})", "missing field `radius`"},
      {R"({"type":"spline","id":"s1"})", "missing field `points`"},
      {R"({"type":"text","id":"t","at":[0,0],"text":"x"})", "missing field `height`"},
      // the first key in byte order decides (upper case first)
      {R"({"type":"line","id":"l1","start":"y","end":"x"})",
       "invalid type: string \"x\", expected an array of length 2"},
      {R"({"type":"line","Zz":1,"end":"x"})",
       "unknown field `Zz`, expected one of `id`, `start`, `end`, `construction`, `projected`"},
      // unknown keys list the record's keys
      {R"({"type":"point","id":"p","at":[0,0],"radius":1})",
       "unknown field `radius`, expected one of `id`, `at`, `construction`, `projected`"},
      {R"({"type":"arc","id":"a","r":1})",
       "unknown field `r`, expected one of `id`, `center`, `start`, `end`, `construction`, "
       "`projected`"},
      {R"({"type":"circle","id":"c","projected":{"edge":[0,0,0]},"d":1})",
       "unknown field `d`, expected one of `id`, `center`, `radius`, `construction`, `projected`"},
      {R"({"type":"ellipse","id":"e","projected":null})",
       "unknown field `projected`, expected one of `id`, `center`, `major`, `minorRadius`, "
       "`construction`"},
      // value kinds
      {R"({"type":"line","id":5})", "invalid type: integer `5`, expected a string"},
      {R"({"type":"line","id":"l1","start":["w/2",0],"end":[0,0]})",
       "invalid type: string \"w/2\", expected f64"},
      {R"({"type":"line","id":"l1","start":5,"end":[0,0]})",
       "invalid type: integer `5`, expected an array of length 2"},
      {R"({"type":"line","id":"l1","start":[1],"end":[0,0]})",
       "invalid length 1, expected an array of length 2"},
      {R"({"type":"line","id":"l1","start":[1,2,3],"end":[0,0]})",
       "invalid length 3, expected 2 elements in sequence"},
      {R"({"type":"line","id":"l1","start":[0,0],"end":[0,0],"construction":null})",
       "invalid type: null, expected a boolean"},
      {R"({"type":"line","id":"l1","start":[0,0],"end":[0,0],"construction":1})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"type":"circle","id":"c","center":[0,0],"radius":"r"})",
       "invalid type: string \"r\", expected f64"},
      {R"({"type":"slot","id":"s","start":[0,0],"end":[1,0],"width":null})",
       "invalid type: null, expected f64"},
      {R"({"type":"text","id":"t","at":[0,0],"text":"x","height":1,"angle":"a"})",
       "invalid type: string \"a\", expected f64"},
      {R"({"type":"text","id":"t","at":[0,0],"text":7,"height":1})",
       "invalid type: integer `7`, expected a string"},
  });
}

// Members held in an optional, such as degree, accept null as absent. Members with a plain
// default, such as closed, kind or font, may be left out but refuse null. The degree must be an
// integer that fits 32 bits unsigned: 3.0 is refused although it is whole, and 4294967296 is one
// above the largest value. An enum may also come as a map with a single key, whose value must then
// be empty, as in {"control":{}}.
TEST(SketchEntityRecords, SplineAndTextKeysFollowTheirValueKinds) {
  // Ends in a comma with the object still open, so a tail must supply at least one member; the
  // lambda below adds the closing brace.
  const char* spline = R"({"type":"spline","id":"s","points":[[0,0],[1,1]],)";
  const auto row = [&](const char* tail) { return std::string(spline) + tail + "}"; };
  expect_buffered_refusals<SketchEntity>({
      {row(R"("degree":null)"), "ok"},
      {row(R"("degree":3)"), "ok"},
      {row(R"("degree":3.0)"), "invalid type: floating point `3.0`, expected u32"},
      {row(R"("degree":-1)"), "invalid value: integer `-1`, expected u32"},
      {row(R"("degree":4294967296)"), "invalid value: integer `4294967296`, expected u32"},
      {row(R"("closed":null)"), "invalid type: null, expected a boolean"},
      {row(R"("kind":null)"), "invalid type: null, expected string or map"},
      {row(R"("kind":"Control")"), "unknown variant `Control`, expected `fit` or `control`"},
      {row(R"("kind":{"control":{}})"), "ok"},
      {row(R"("kind":{"control":1})"), "invalid type: integer `1`, expected unit"},
      {row(R"("kind":{})"), "invalid value: map, expected map with a single key"},
      {row(R"("knots":["a"])"), "invalid type: string \"a\", expected f64"},
      {row(R"("weights":5)"), "invalid type: integer `5`, expected a sequence"},
      {row(R"("points":[[0,0],[1]])"), "invalid length 1, expected an array of length 2"},
      {row(R"("startTangent":[1,2,3])"), "invalid length 3, expected 2 elements in sequence"},
      {row(R"("projected":{"body":"b0"})"), "missing field `edge`"},
      {row(R"("projected":{"edge":[1,2]})"), "invalid length 2, expected an array of length 3"},
      {row(R"("projected":{"edge":[1,2,3,4]})"),
       "invalid length 4, expected 3 elements in sequence"},
      {row(R"("projected":{"edge":[1,2,3],"x":1})"),
       "unknown field `x`, expected `edge` or `body`"},
      {row(R"("projected":{"edge":[1,2,3],"body":5})"),
       "invalid type: integer `5`, expected a string"},
      {row(R"("projected":5)"), "invalid type: integer `5`, expected struct ProjectedRef"},
      {row(R"("projected":[])"), "invalid length 0, expected struct ProjectedRef with 2 elements"},
      {row(R"("projected":[[1,2,3],null])"), "ok"},
      {R"({"type":"text","id":"t","at":[0,0],"text":"x","height":1,"font":"serif"})",
       "unknown variant `serif`, expected `sans` or `mono`"},
      {R"({"type":"text","id":"t","at":[0,0],"text":"x","height":1,"align":"middle"})",
       "unknown variant `middle`, expected one of `left`, `center`, `right`"},
      {R"({"type":"text","id":"t","at":[0,0],"text":"x","height":1,"font":null})",
       "invalid type: null, expected string or map"},
  });
}

// Lengths count the elements after the tag, while the expected number is the record's full member
// count, optional ones included. Trailing members with defaults may be left off, so a short array
// is refused only when a required member is missing: ["line","l1",[0,0]] gives 2 of 5 and lacks
// end. Adding a member to a record changes the count in its message here.
TEST(SketchEntityRecords, ArrayFormsNameTheRecordAndItsLength) {
  expect_buffered_refusals<SketchEntity>({
      {R"(["point","p"])", "invalid length 1, expected struct PointEntity with 4 elements"},
      {R"(["line","l1",[0,0]])", "invalid length 2, expected struct LineEntity with 5 elements"},
      {R"(["arc","a",[0,0],[1,0]])", "invalid length 3, expected struct ArcEntity with 6 elements"},
      {R"(["circle","c",[0,0]])", "invalid length 2, expected struct CircleEntity with 5 elements"},
      {R"(["spline"])", "invalid length 0, expected struct SplineEntity with 11 elements"},
      {R"(["ellipse","e",[0,0],[1,0]])",
       "invalid length 3, expected struct EllipseEntity with 5 elements"},
      {R"(["elliptical_arc","e",[0,0],[1,0],1,[1,0]])",
       "invalid length 5, expected struct EllipticalArcEntity with 7 elements"},
      {R"(["slot","s",[0,0],[1,0]])",
       "invalid length 3, expected struct SlotEntity with 5 elements"},
      {R"(["arc_slot","s",[0,0],[1,0],[0,1]])",
       "invalid length 4, expected struct ArcSlotEntity with 6 elements"},
      {R"(["text","t",[0,0],"x"])",
       "invalid length 3, expected struct TextEntity with 11 elements"},
      {R"(["conic","k",[0,0],[1,0],[1,1]])",
       "invalid length 4, expected struct ConicEntity with 6 elements"},
      {R"(["point","p",[0,0],false,null,1])", "invalid length 5, expected 4 elements in sequence"},
      {R"(["text","t",[0,0],"x",1,"sans",false,false,0,"left",0,false,1])",
       "invalid length 12, expected 11 elements in sequence"},
      {R"(["text","t",[0,0],"x",1,"mono",true,true,5,"right",0.5,true])", "ok"},
      {R"(["point","p",[0,0],true,[[1,2,3],"b0"]])", "ok"},
      {R"({"type":"point","id":"p","at":{"u":0,"v":0}})",
       "invalid type: map, expected an array of length 2"},
      {R"({"type":"point","id":"p","at":[0,0],"projected":{}})", "missing field `edge`"},
  });
}

TEST(SketchEntityWriter, WritesTypeFirstThenMembersUnderTheirOmissionWords) {
  // Canonical compact text second, left out when the input is canonical.
  expect_buffered_round_trips<SketchEntity>({
      {R"({"type":"line","id":"l1","start":[0,0],"end":[10,5.5]})"},
      {R"(["line","l1",[0,0],[60,0]])", R"({"type":"line","id":"l1","start":[0,0],"end":[60,0]})"},
      {R"({"end":[60,0],"construction":false,"projected":null,"id":"l1","start":[0.0,0],"type":1})",
       R"({"type":"line","id":"l1","start":[0,0],"end":[60,0]})"},
      {R"({"type":"point","id":"p1","at":[2.50,-0.0],"projected":{"edge":[1,0,2.5],"body":"b0"}})",
       R"({"type":"point","id":"p1","at":[2.5,0],"projected":{"edge":[1.0,0.0,2.5],"body":"b0"}})"},
      {R"({"type":"arc","id":"a","center":[0,0],"start":[10,0],"end":[0,5],"construction":true,"projected":{"edge":[-0.0,1e16,1e-6]}})",
       R"({"type":"arc","id":"a","center":[0,0],"start":[10,0],"end":[0,5],"construction":true,"projected":{"edge":[-0.0,1e+16,1e-6]}})"},
      {R"({"type":"circle","id":"c1","center":[9e15,8999999999999999],"radius":1e16,"construction":true})",
       R"({"type":"circle","id":"c1","center":[9000000000000000.0,8999999999999999],"radius":1e+16,"construction":true})"},
      {R"({"type":"spline","id":"s1","points":[[0,0],[10,6],[20,0]],"kind":"fit","closed":false})",
       R"({"type":"spline","id":"s1","points":[[0,0],[10,6],[20,0]]})"},
      {R"({"type":"spline","id":"s2","points":[],"kind":{"control":null},"degree":3,"knots":[],"weights":[1,0.5],"closed":true,"startTangent":[1,0],"endTangent":[0,1],"construction":true,"projected":{"edge":[0,0,0]}})",
       R"({"type":"spline","id":"s2","points":[],"kind":"control","degree":3,"knots":[],"weights":[1,0.5],"closed":true,"startTangent":[1,0],"endTangent":[0,1],"construction":true,"projected":{"edge":[0.0,0.0,0.0]}})"},
      {R"({"type":"ellipse","id":"e","center":[0,0],"major":[5,0],"minorRadius":2})"},
      {R"({"type":"elliptical_arc","id":"e","center":[0,0],"major":[5,0],"minorRadius":2,"start":[5,0],"end":[0,2],"construction":true})"},
      {R"({"type":"slot","id":"s","start":[0,0],"end":[10,0],"width":4})"},
      {R"({"type":"arc_slot","id":"s","center":[0,0],"start":[10,0],"end":[0,10],"width":2})"},
      {R"({"type":"conic","id":"k","start":[0,0],"end":[10,0],"control":[5,5],"rho":0.5})"},
      {R"({"type":"text","id":"t1","at":[0,0],"text":"Hi","height":5,"font":"sans","bold":false,"italic":false,"angle":-0.0,"align":"left","spacing":0})",
       R"({"type":"text","id":"t1","at":[0,0],"text":"Hi","height":5})"},
      {R"({"type":"text","id":"t1","at":[1,2],"text":"a\"b\\\n\u0001é/","height":2.5,"font":"mono","bold":true,"italic":true,"angle":30,"align":{"right":{}},"spacing":-0.5,"construction":true})",
       R"({"type":"text","id":"t1","at":[1,2],"text":"a\"b\\\n\u0001é/","height":2.5,"font":"mono","bold":true,"italic":true,"angle":30,"align":"right","spacing":-0.5,"construction":true})"},
  });
}

// A line carries its projection into the output; a slot has no such member, so its text ends with
// "construction".
TEST(SketchEntityWriter, NonFiniteNumbersAreWrittenAsNullAndProjectionOnlyByTheKindsThatHaveIt) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The values fill the fields by position, so reordering LineEntity's members would shift them.
  // The last {} leaves body empty, and "body" is therefore missing from the text below.
  LineEntity line{"l1",
                  {nan, std::numeric_limits<double>::infinity()},
                  {0, 0},
                  false,
                  ProjectedRef{{nan, 1, 2}, {}}};
  EXPECT_EQ(
      to_compact_text(SketchEntity(line)),
      R"({"type":"line","id":"l1","start":[null,null],"end":[0,0],"projected":{"edge":[null,1.0,2.0]}})");
  // A NaN angle compares unequal to 0 and is written; the reader refuses it.
  TextEntity text{"t", {0, 0}, "x", 1};
  text.angle = nan;
  const std::string written = to_compact_text(SketchEntity(text));
  EXPECT_EQ(written, R"({"type":"text","id":"t","at":[0,0],"text":"x","height":1,"angle":null})");
  EXPECT_EQ(buffered_outcome<SketchEntity>(written), "invalid type: null, expected f64");
  // The pretty text has the same members in the same order.
  EXPECT_EQ(to_pretty_text(SketchEntity(SlotEntity{"s", {0, 0}, {1, 0}, 2, true})),
            "{\n  \"type\": \"slot\",\n  \"id\": \"s\",\n  \"start\": [\n    0,\n    0\n  ],\n  "
            "\"end\": [\n    1,\n"
            "    0\n  ],\n  \"width\": 2,\n  \"construction\": true\n}");
}

// Starts from one spline and changes one thing at a time; a field dropped from the comparison
// would leave its changed copy equal to the base.
TEST(SketchEntityEquality, CopiesAreEqualAndEveryFieldCounts) {
  SplineEntity spline;
  spline.id = "s";
  spline.points = {{0, 0}, {1, 1}};
  const SketchEntity base = spline;
  EXPECT_EQ(SketchEntity(base), base);

  std::vector<SketchEntity> changed;
  // Edits a fresh copy on each call, so changes never pile up. The index printed on failure is the
  // position of the call: change 4 is the one that sets knots.
  auto with = [&](auto edit) {
    SplineEntity s = spline;
    edit(s);
    changed.emplace_back(s);
  };
  with([](SplineEntity& s) { s.id = "t"; });
  with([](SplineEntity& s) { s.points[1][0] = 2; });
  with([](SplineEntity& s) { s.kind = SplineKind::kControl; });
  with([](SplineEntity& s) { s.degree = 3; });
  with([](SplineEntity& s) { s.knots = std::vector<double>{}; });  // empty is not absent
  with([](SplineEntity& s) { s.closed = true; });
  // A tangent of [0,0] is a present value and differs from no tangent at all. The same holds for
  // the all-zero ProjectedRef below.
  with([](SplineEntity& s) { s.end_tangent = SketchPoint{0, 0}; });
  with([](SplineEntity& s) { s.construction = true; });
  with([](SplineEntity& s) { s.projected = ProjectedRef{}; });
  // Shares the id "s" with the spline, so the difference lies in the kind: variants holding
  // different alternatives are unequal whatever their members are.
  PointEntity point;
  point.id = "s";
  changed.emplace_back(point);
  for (std::size_t i = 0; i < changed.size(); ++i) EXPECT_NE(changed[i], base) << "change " << i;

  // Numbers compare as doubles: -0 equals 0, NaN equals nothing.
  PointEntity negative_zero = point;
  negative_zero.at = {-0.0, 1};
  // The list above holds its own copy of the point, so this change does not reach it. Both points
  // keep the id "s" and differ only in the sign of zero.
  point.at = {0.0, 1};
  EXPECT_EQ(SketchEntity(point), SketchEntity(negative_zero));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  CircleEntity circle;
  circle.radius = nan;
  const SketchEntity with_nan = circle;
  // An entity holding NaN is unequal even to itself, so code that detects edits with == would
  // report a change each time.
  EXPECT_NE(with_nan, with_nan);
}

TEST(SketchEntityNames, TypeNameAndIdOfEveryKind) {
  // The five elements after the tag fill id, center, start, end and width; construction, the sixth
  // member, is left off and stays false.
  const SketchEntity read =
      read_below_tag_ok<SketchEntity>(R"(["arc_slot","as1",[0,0],[1,0],[0,1],1])");
  EXPECT_EQ(entity_type_name(read), "arc_slot");
  EXPECT_EQ(entity_id(read), "as1");
  // The name depends on the alternative held, so a default-built entity is enough.
  EXPECT_EQ(entity_type_name(SketchEntity(ConicEntity{})), "conic");
}

}  // namespace
}  // namespace vantorel::core::part
