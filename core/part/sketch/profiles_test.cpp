// Profiles: the "kind" tag in its forms, each record's keys and array form,
// the refusal texts, the written form and value equality.
#include "core/part/sketch/profiles.hpp"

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

// The exact texts are pinned, so a change to a field's name, order or presence rule shows up here
// as well as in the round trips.
TEST(ProfileTest, RefusalsOfTheTagAndOfEachRecord) {
  // The number in a short array's refusal is the position, counted after the kind, of the first
  // required element that is missing. ["rect"] gives 2, since center and corner may be absent and
  // width is at position 2; ["rect",null,null,10] gives 3 for height; ["circle"] gives 0 for
  // center. For an array that is too long it is the count after the kind:
  // ["rect",null,null,10,20,1,2] holds 6 where 5 fit.
  expect_buffered_refusals<Profile>({
      // The tag.
      {R"([])", "missing field `kind`"},
      {R"({"center":[0,0],"radius":5})", "missing field `kind`"},
      {R"(5)", "invalid type: integer `5`, expected internally tagged enum Profile"},
      {R"("rect")", "invalid type: string \"rect\", expected internally tagged enum Profile"},
      {R"({"kind":5,"start":[0,0],"segments":[]})",
       "invalid value: integer `5`, expected variant index 0 <= i < 5"},
      {R"({"kind":"square","width":1})",
       "unknown variant `square`, expected one of `rect`, `circle`, `polygon`, `slot`, `path`"},
      {R"({"kind":"Rect","width":1,"height":1})",
       "unknown variant `Rect`, expected one of `rect`, `circle`, `polygon`, `slot`, `path`"},
      {R"({"kind":null,"width":1,"height":1})", "invalid type: null, expected variant identifier"},
      {R"([true])", "invalid type: boolean `true`, expected variant identifier"},
      // Unknown keys list the record's keys in declaration order.
      {R"({"kind":"circle","center":[0,0],"radius":5,"r":1})",
       "unknown field `r`, expected one of `center`, `radius`, `diameter`"},
      {R"({"kind":"rect","width":1,"height":1,"depth":1})",
       "unknown field `depth`, expected one of `center`, `corner`, `width`, `height`, "
       "`cornerRadius`"},
      {R"({"kind":"polygon","center":[0,0],"sides":6,"radius":1,"id":"p"})",
       "unknown field `id`, expected one of `center`, `sides`, `radius`, `rotation`"},
      {R"({"kind":"slot","center":[0,0],"length":1,"width":1,"Angle":0})",
       "unknown field `Angle`, expected one of `center`, `length`, `width`, `angle`"},
      {R"({"kind":"path","start":[0,0],"segments":[],"closed":true})",
       "unknown field `closed`, expected `start` or `segments`"},
      // Required keys in declaration order, after all keys were read.
      {R"({"kind":"rect"})", "missing field `width`"},
      {R"({"kind":"rect","width":1})", "missing field `height`"},
      {R"({"kind":"circle","radius":5})", "missing field `center`"},
      {R"({"kind":"polygon","center":[0,0],"radius":1})", "missing field `sides`"},
      {R"({"kind":"slot","center":[0,0],"width":1})", "missing field `length`"},
      {R"({"kind":"path","start":[0,0]})", "missing field `segments`"},
      // Array form.
      {R"(["rect"])", "invalid length 2, expected struct RectProfile with 5 elements"},
      {R"(["rect",null,null,10])", "invalid length 3, expected struct RectProfile with 5 elements"},
      {R"(["rect",null,null,10,20,1,2])", "invalid length 6, expected 5 elements in sequence"},
      {R"(["circle"])", "invalid length 0, expected struct CircleProfile with 3 elements"},
      {R"(["polygon",[0,0],6])",
       "invalid length 2, expected struct PolygonProfile with 4 elements"},
      {R"(["slot",[0,0],1])", "invalid length 2, expected struct SlotProfile with 4 elements"},
      {R"(["path",[0,0]])", "invalid length 1, expected struct PathProfile with 2 elements"},
      // Values.
      {R"({"kind":"rect","width":true,"height":1})",
       "data did not match any variant of untagged enum Expr"},
      {R"({"kind":"rect","width":1,"height":null})",
       "data did not match any variant of untagged enum Expr"},
      {R"({"kind":"circle","center":[0],"radius":1})",
       "invalid length 1, expected an array of length 2"},
      {R"({"kind":"circle","center":[0,0,0],"radius":1})",
       "invalid length 3, expected 2 elements in sequence"},
      {R"({"kind":"circle","center":{"u":0},"radius":1})",
       "invalid type: map, expected an array of length 2"},
      {R"({"kind":"path","start":[0,0],"segments":{"line":[1,0]}})",
       "invalid type: map, expected a sequence"},
      {R"({"kind":"path","start":[0,0],"segments":["line"]})",
       "invalid type: unit variant, expected newtype variant"},
      // Members are read in key order: `center` fails before `cornerRadius`.
      {R"({"kind":"rect","width":1,"height":1,"cornerRadius":true,"center":5})",
       "invalid type: integer `5`, expected an array of length 2"},
  });
}

TEST(ProfileTest, ReadFromAValueDirectlyTheKindIsANameWhileTheRecordIsStillBuffered) {
  // The sketch commands read a bare sketch from a JSON value: there the tag
  // is a variant identifier, and the record below it is read buffered.
  const auto from_value = test_support::value_outcome<Profile>;
  // The same object is accepted when read below another tag, where position 4 selects the path.
  // Here a number cannot stand for the kind.
  EXPECT_EQ(from_value(R"({"kind":4,"start":[0,0],"segments":[]})"),
            "invalid type: integer `4`, expected variant identifier");
  // This is the text the buffered read gives for the same array, which shows that the fields after
  // the kind take the buffered route even though the tag did not.
  EXPECT_EQ(from_value(R"(["rect",null,null,10,20,1,2])"),
            "invalid length 6, expected 5 elements in sequence");
  // An empty object is neither a number nor a text expression, so the refusal comes from the
  // width's value and not from the slot's keys.
  EXPECT_EQ(from_value(R"({"kind":"slot","center":[0,0],"length":1,"width":{}})"),
            "data did not match any variant of untagged enum Expr");
}

TEST(ProfileTest, ListsRefuseWhatIsNoArrayAndStopAtTheFirstBadProfile) {
  // The object also lacks its width and height, but the list refuses the map before a profile is
  // looked at.
  EXPECT_EQ(buffered_outcome<std::vector<Profile>>(R"({"kind":"rect"})"),
            "invalid type: map, expected a sequence");
  // The circle passes although it has neither radius nor diameter. The rectangle then fails on its
  // width, and the empty array, which would report a missing `kind`, is never reached.
  EXPECT_EQ(buffered_outcome<std::vector<Profile>>(
                R"([{"kind":"circle","center":[0,0]},{"kind":"rect"},[]])"),
            "missing field `width`");
}

// Each row gives a single text that must come back unchanged, so these rows also fix the key
// order: the kind first, then the record's fields as declared.
TEST(ProfileTest, CanonicalTextsAreFixedPoints) {
  // Several rows are accepted although they cannot be evaluated as they stand or are ambiguous: a
  // rectangle with both center and corner, a circle with no size, a path with no segments.
  // Refusing them in the reader would break these rows. The last row pins how very large and very
  // small numbers are spelled.
  expect_buffered_round_trips<Profile>({
      {R"({"kind":"rect","width":10,"height":20})"},
      {R"({"kind":"rect","center":[0,"h/2"],"corner":[-1,2.5],"width":10.5,"height":"h","cornerRadius":1})"},
      {R"({"kind":"circle","center":[0,0],"radius":5})"},
      {R"({"kind":"circle","center":[1,2],"diameter":"d"})"},
      {R"({"kind":"circle","center":[1,2]})"},
      {R"({"kind":"polygon","center":[1,2],"sides":6,"radius":3,"rotation":30})"},
      {R"({"kind":"slot","center":[0,0],"length":20,"width":5,"angle":45})"},
      {R"({"kind":"path","start":[0,0],"segments":[{"line":[10,0]},{"arc":{"through":[12,5],"to":[10,10]}}]})"},
      {R"({"kind":"path","start":[0,0],"segments":[]})"},
      {R"({"kind":"rect","width":1e+16,"height":0.00001})"},
  });
}

TEST(ProfileTest, NonCanonicalFormsGiveTheCanonicalText) {
  // A null in an optional place reads as absent, so it vanishes from the output, both in an array
  // and under a key. The kind may come last or be a number, yet it is written first and by name.
  // Negative zero is written as a plain 0, and 2.50 as 2.5.
  expect_buffered_round_trips<Profile>({
      {R"(["circle",[0,0],5])", R"({"kind":"circle","center":[0,0],"radius":5})"},
      {R"(["rect",null,null,10,20])", R"({"kind":"rect","width":10,"height":20})"},
      {R"(["rect",[1,1],null,10,20,null])",
       R"({"kind":"rect","center":[1,1],"width":10,"height":20})"},
      {R"({"height":2.50,"width":10.0,"kind":"rect","cornerRadius":null})",
       R"({"kind":"rect","width":10,"height":2.5})"},
      {R"({"kind":4,"start":[0,0],"segments":[]})",
       R"({"kind":"path","start":[0,0],"segments":[]})"},
      {R"({"kind":0,"width":1,"height":2})", R"({"kind":"rect","width":1,"height":2})"},
      {R"(["polygon",[0,0],6,1])", R"({"kind":"polygon","center":[0,0],"sides":6,"radius":1})"},
      {R"({"angle":null,"kind":"slot","center":[0,0],"length":-0.0,"width":5})",
       R"({"kind":"slot","center":[0,0],"length":0,"width":5})"},
      {R"({"kind":"path","start":[0,0],"segments":[{"arc":[[1,1],[2,0]]}]})",
       R"({"kind":"path","start":[0,0],"segments":[{"arc":{"through":[1,1],"to":[2,0]}}]})"},
  });
}

TEST(ProfileTest, TheSortedPrettyPrintKeepsTheMembersAndNumbers) {
  // The radius is a text expression among numbers, so the print has to keep "r" quoted while 2.5
  // and 6 stay bare.
  const Profile profile =
      read_below_tag_ok<Profile>(R"({"kind":"polygon","center":[1,2.5],"sides":6,"radius":"r"})");
  // Sorting puts "center" ahead of "kind", unlike the compact text, which begins with the kind.
  // The unset rotation does not appear here either.
  EXPECT_EQ(
      to_sorted_pretty_text(profile),
      "{\n  \"center\": [\n    1,\n    2.5\n  ],\n  \"kind\": \"polygon\",\n  \"radius\": \"r\",\n"
      "  \"sides\": 6\n}");
}

TEST(ProfileTest, EqualityKeepsAbsentApartFromZeroAndTheKindApartFromTheKeys) {
  const auto read = read_below_tag_ok<Profile>;
  const Profile rect = read(R"({"kind":"rect","width":10,"height":20})");
  // How a profile was written leaves no trace: the array form and 10.0 give the same value as the
  // object form and 10.
  EXPECT_EQ(rect, read(R"(["rect",null,null,10.0,20])"));
  // A corner radius of 0 is a set optional and absence is an empty one, so they differ even though
  // both describe square corners.
  EXPECT_NE(rect, read(R"({"kind":"rect","width":10,"height":20,"cornerRadius":0})"));
  // A rectangle without center or corner is centred on the origin, so this is the same shape
  // stated explicitly, and it still compares unequal.
  EXPECT_NE(rect, read(R"({"kind":"rect","center":[0,0],"width":10,"height":20})"));
  // Here the place differs too: a corner at [0,0] spans 0 to 10 by 0 to 20, while the default
  // spans -5 to 5 by -10 to 10.
  EXPECT_NE(rect, read(R"({"kind":"rect","corner":[0,0],"width":10,"height":20})"));
  // A quoted "10" is kept as an expression and is not folded into the number 10.
  EXPECT_NE(rect, read(R"({"kind":"rect","width":"10","height":20})"));
  EXPECT_NE(rect, read(R"({"kind":"rect","width":20,"height":10})"));
  // The same 5 sits in a different member, and no conversion between radius and diameter takes
  // place.
  EXPECT_NE(read(R"({"kind":"circle","center":[0,0],"radius":5})"),
            read(R"({"kind":"circle","center":[0,0],"diameter":5})"));
  // Same field values, other kind.
  EXPECT_NE(read(R"({"kind":"slot","center":[0,0],"length":1,"width":2})"),
            read(R"({"kind":"polygon","center":[0,0],"sides":1,"radius":2})"));
  // A line back to the start adds no length, but it is still an element, so the lists differ in
  // size.
  EXPECT_NE(read(R"({"kind":"path","start":[0,0],"segments":[]})"),
            read(R"({"kind":"path","start":[0,0],"segments":[{"line":[0,0]}]})"));
}

}  // namespace
}  // namespace vantorel::core::part
