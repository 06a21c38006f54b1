// The feature envelope: header checks and their sentences, the kind tag,
// the prefix on the kind's and body's refusals, member order, and the
// written form (header first, then "type" and the body).
#include "core/part/features/feature.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

using test_support::expect_refusals;
using test_support::expect_round_trips;
using test_support::read_ok;

// The fields stand in the record's order, not in name order. The header keys and "type" are
// missing from the list because the body record does not know them.
constexpr const char* kExtrudeKeys =
    "expected one of `sketch`, `distance`, `direction`, `through`, `draftAngle`, `operation`, "
    "`target`";
// Spelled out by hand rather than taken from the reader's table, so that a renamed or moved kind
// shows up as a failure here.
constexpr const char* kKinds =
    "expected one of `sketch`, `extrude`, `revolve`, `box`, `cylinder`, `sphere`, `hole`, "
    "`fillet`, `chamfer`, "
    "`linear_pattern`, `circular_pattern`, `mirror`, `loft`, `sweep`, `shell`, `draft`, `plane`, "
    "`import`, "
    "`delete_face`, `offset_face`, `move_face`, `resize_hole`, `thread`, `boundary`";

// Several rows hold two faults to fix which one wins: an id of [1,"a"] is reported before the null
// tag, and a "suppressed" of "yes" before the missing "type". The row with id "f1" and no tag
// shows that a known id adds no prefix to a header sentence.
TEST(FeatureTest, HeaderRefusalsComeFirstAndCarryNoPrefix) {
  expect_refusals<Feature>({
      {"[]", "a feature must be a JSON object"},
      {R"("box")", "a feature must be a JSON object"},
      {"null", "a feature must be a JSON object"},
      {"{}", "feature is missing 'type'"},
      {R"({"id":"f1"})", "feature is missing 'type'"},
      {R"({"id":7,"type":"box"})", "feature id must be a string, got 7"},
      {R"({"id":[1,"a"],"type":null})", "feature id must be a string, got [1,\"a\"]"},
      {R"({"id":"b1","name":3,"type":"box"})", "feature name must be a string, got 3"},
      {R"({"id":"b1","name":{"a":true},"type":"box"})",
       "feature name must be a string, got {\"a\":true}"},
      {R"({"suppressed":1,"type":"box"})", "'suppressed' must be a boolean, got 1"},
      {R"({"suppressed":"yes"})", "'suppressed' must be a boolean, got \"yes\""},
      {R"({"suppressed":-2.5,"type":"box"})", "'suppressed' must be a boolean, got -2.5"},
  });
}

// An empty id behaves like a missing one: both give the bare sentence, while "e1" puts "feature
// 'e1': " in front. A null tag is present, so it is refused as a wrong type with the prefix,
// unlike a missing tag.
TEST(FeatureTest, KindAndBodyRefusalsArePrefixedWithANonEmptyId) {
  const std::string unknown_kind = std::string("unknown variant `Extrude`, ") + kKinds;
  // In the row with "Extrude" and a sketch of 5 the tag is refused before the body is looked at,
  // so the sketch goes unmentioned. The "Zz" row turns on byte values: Z is 0x5A and d is 0x64, so
  // the unknown field comes up before the bad draftAngle, while z at 0x7A comes after it.
  expect_refusals<Feature>({
      {R"({"type":"extrude"})", "missing field `sketch`"},
      {R"({"id":"","type":"extrude"})", "missing field `sketch`"},
      {R"({"id":"e1","type":"extrude"})", "feature 'e1': missing field `sketch`"},
      {R"({"id":"e1","type":"Extrude"})", "feature 'e1': " + unknown_kind},
      {R"({"type":"Extrude","sketch":5})", unknown_kind},
      {R"({"id":"e1","type":null})",
       "feature 'e1': invalid type: null, expected variant identifier"},
      {R"({"id":"e1","type":3})",
       "feature 'e1': invalid type: integer `3`, expected variant identifier"},
      {R"({"id":"e1","type":["box"]})",
       "feature 'e1': invalid type: sequence, expected variant identifier"},
      {R"({"id":"e1","type":"extrude","sketch":"s1","colour":1})",
       std::string("feature 'e1': unknown field `colour`, ") + kExtrudeKeys},
      {R"({"id":"m1","type":"mirror","feature":[]})",
       "feature 'm1': unknown field `feature`, expected `features` or `plane`"},
      // Members in byte order: "draftAngle" before "zz", "Zz" before "draftAngle".
      {R"({"id":"e1","type":"extrude","sketch":"s","draftAngle":true,"zz":1})",
       "feature 'e1': data did not match any variant of untagged enum Expr"},
      {R"({"id":"e1","type":"extrude","sketch":"s","draftAngle":true,"Zz":1})",
       std::string("feature 'e1': unknown field `Zz`, ") + kExtrudeKeys},
      // A failing member is reported before a missing one.
      {R"({"type":"extrude","distance":true})",
       "data did not match any variant of untagged enum Expr"},
      // The body reads buffered: too long a point names the sequence.
      {R"({"id":"b","type":"box","size":[1,2,3,4]})",
       "feature 'b': invalid length 4, expected 3 elements in sequence"},
  });
}

// Null selects the same defaults as leaving the member out.
TEST(FeatureTest, NullHeadersReadAsAbsent) {
  const Feature f =
      read_ok<Feature>(R"({"id":null,"name":null,"suppressed":null,"type":"sphere","radius":2})");
  EXPECT_EQ(f.id, "");
  EXPECT_FALSE(f.name);
  EXPECT_FALSE(f.suppressed);
  // Must hold before the next line, since std::get throws when the variant has another
  // alternative. Sphere is held unboxed and can be named directly; a boxed kind would need DeepBox
  // around it.
  ASSERT_EQ(feature_kind_name(f.kind), "sphere");
  EXPECT_EQ(std::get<Sphere>(f.kind).radius, Expr(2.0));
  // An optional without a value does not equal an empty string, so this tells an empty name from
  // an absent one.
  EXPECT_EQ(read_ok<Feature>(R"({"name":"","type":"sphere","radius":2})").name, std::string());
}

TEST(FeatureTest, FromTextHeaderSentencesComeFirstWhateverTheMemberOrder) {
  // The bad tag stands first in the text, yet the id is what gets reported, because the tag is
  // looked up after the header was judged.
  auto r = base::json::from_text<Feature>(R"({"type":"nope","id":7})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "feature id must be a string, got 7");
  // The repeated id is refused while the members are still being collected, before there is an id
  // to put in front.
  auto twice = base::json::from_text<Feature>(R"({"type":"plane","id":"a","id":"b"})");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().message, "duplicate field `id`");
  // A repeated body member gets through the envelope pass and is refused by the body's reader, by
  // which time the id "p" is known.
  auto body = base::json::from_text<Feature>(R"({"id":"p","type":"plane","offset":1,"offset":2})");
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().message, "feature 'p': duplicate field `offset`");
}

// One feature of every kind: the tag selects the alternative at the kind's
// place, and the written text reads back to an equal feature.
TEST(FeatureTest, EveryKindDispatchesToItsBodyAndWritesBack) {
  // The rows must stand in the order of FeatureKind, because the row number is compared with the
  // variant's index. Each holds the tag and the members that follow it, without braces.
  const std::pair<const char*, const char*> kinds[] = {
      {"sketch", R"("plane":{"base":"XY"})"},
      {"extrude", R"("sketch":"s1","distance":10)"},
      {"revolve", R"("sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]})"},
      {"box", R"("size":[1,2,3])"},
      {"cylinder", R"("radius":1,"height":2)"},
      {"sphere", R"("radius":1)"},
      {"hole", R"("plane":{},"points":[[0,0]])"},
      {"fillet", R"("edges":{},"radius":1)"},
      {"chamfer", R"("edges":{"all":true},"distance":1)"},
      {"linear_pattern", R"("features":["e1"],"direction":[1,0,0],"count":2,"spacing":5)"},
      {"circular_pattern",
       R"("features":[],"axis":{"origin":[0,0,0],"direction":[0,0,1]},"count":3)"},
      {"mirror", R"("features":[],"plane":{"base":"YZ"})"},
      {"loft", R"("sections":["s1","s2"])"},
      {"sweep", R"("sketch":"s","path":{"helix":{"radius":5,"pitch":1,"turns":3}})"},
      {"shell", R"("thickness":1)"},
      {"draft", R"("faces":{},"angle":3)"},
      {"plane", R"("base":"XZ","offset":5)"},
      {"import", R"("source":{"embedded":"a.step"})"},
      {"delete_face", R"("faces":{"ids":[1]})"},
      {"offset_face", R"("faces":{},"distance":1)"},
      {"move_face", R"("faces":{},"distance":1)"},
      {"resize_hole", R"("faces":{},"diameter":1)"},
      {"thread", R"("faces":{})"},
      {"boundary", R"("sections":["a","b"])"},
  };
  // A kind added to the variant without a row here stops the test at this point.
  ASSERT_EQ(std::size(kinds), std::variant_size_v<FeatureKind>);
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    // Row 3, for example, becomes {"id":"f","type":"box","size":[1,2,3]}.
    const std::string text =
        std::string(R"({"id":"f","type":")") + kinds[i].first + "\"," + kinds[i].second + "}";
    SCOPED_TRACE(text);
    const Feature f = read_ok<Feature>(text);
    EXPECT_EQ(f.kind.index(), i);
    EXPECT_EQ(feature_kind_name(f.kind), kinds[i].first);
    const std::string written = to_compact_text(f);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix check.
    // No name or suppressed flag is set, so the tag has to follow the id at once.
    EXPECT_EQ(written.rfind(std::string(R"({"id":"f","type":")") + kinds[i].first + "\"", 0), 0u)
        << written;
    const Feature again = read_ok<Feature>(written);
    EXPECT_EQ(again, f);
    // Writing has to settle after one round: the text of the feature read again is identical to
    // the first written text.
    EXPECT_EQ(to_compact_text(again), written);
  }
}

// The row with id "x" goes through three changes: "size" moves behind "type", the false flag
// disappears and -0.0 comes out as 0. A bare plane gains an empty "id". In the last row the
// control character stays escaped, while é and the slash are written as they are.
TEST(FeatureTest, WritesHeaderThenTypeThenBody) {
  expect_round_trips<Feature>({
      {R"({"id":"b1","name":"Block","suppressed":true,"type":"box","size":[10,20,30]})"},
      {R"({"size":[1,2.5,-0.0],"suppressed":false,"type":"box","id":"x"})",
       R"({"id":"x","type":"box","size":[1,2.5,0]})"},
      {R"({"type":"plane"})", R"({"id":"","type":"plane"})"},
      {R"({"id":"n","name":"a\"b\\c\nd\u0001é/","type":"plane","base":"XY"})",
       R"({"id":"n","name":"a\"b\\c\nd\u0001é/","type":"plane","base":"XY"})"},
  });
}

}  // namespace
}  // namespace vantorel::core::part
