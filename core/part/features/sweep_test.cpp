// The sweep body read as a feature body (below the "type" tag, buffered):
// its keys, the path and helix records in both forms, the written form and
// equality.
#include "core/part/features/sweep.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

using test_support::expect_one_field_changes_unequal;
using test_support::expect_refusals;
using test_support::expect_round_trips;
using test_support::read_body_ok;
using test_support::write_body;

// The rows go from the sweep's own keys down into the path, the helix and their members. A failure
// in a nested record carries that record's message alone, without the keys that lead to it.
TEST(SweepTest, Refusals) {
  // A helix array needs at least radius, pitch and turns: [5,2] fails with the struct's message,
  // which counts all 6 fields, while seven elements fail with the sequence message. The helix
  // {"radius":5,"turns":3} lacks `pitch`. {"fixed":1} names a known orientation, but its content
  // may be null or {}, not a number.
  expect_refusals<Sweep>(
      "sweep",
      {
          {R"({"type":"sweep","sketch":"p"})", "missing field `path`"},
          {R"({"type":"sweep","path":{}})", "missing field `sketch`"},
          {R"({"type":"sweep"})", "missing field `sketch`"},
          {R"({"type":"sweep","sketch":"p","path":{},"profile":"p"})",
           "unknown field `profile`, expected one of `sketch`, `path`, `orientation`, `operation`, "
           "`target`"},
          {R"({"type":"sweep","sketch":5,"path":{}})",
           "invalid type: integer `5`, expected a string"},
          {R"({"type":"sweep","sketch":"p","path":5})",
           "invalid type: integer `5`, expected struct SweepPath"},
          {R"({"type":"sweep","sketch":"p","path":null})",
           "invalid type: null, expected struct SweepPath"},
          {R"({"type":"sweep","sketch":"p","path":{"curve":[]}})",
           "unknown field `curve`, expected one of `plane`, `start`, `segments`, `helix`"},
          {R"({"type":"sweep","sketch":"p","path":[null,null,null,null,null]})",
           "invalid length 5, expected 4 elements in sequence"},
          {R"({"type":"sweep","sketch":"p","path":{"start":[0]}})",
           "invalid length 1, expected an array of length 2"},
          {R"({"type":"sweep","sketch":"p","path":{"segments":{"line":[0,1]}}})",
           "invalid type: map, expected a sequence"},
          {R"({"type":"sweep","sketch":"p","path":{"segments":["line"]}})",
           "invalid type: unit variant, expected newtype variant"},
          {R"({"type":"sweep","sketch":"p","path":{"plane":5}})",
           "invalid type: integer `5`, expected struct Plane"},
          {R"({"type":"sweep","sketch":"p","path":{"helix":"coil"}})",
           "invalid type: string \"coil\", expected struct Helix"},
          {R"({"type":"sweep","sketch":"p","path":{"helix":{"radius":5,"turns":3}}})",
           "missing field `pitch`"},
          {R"({"type":"sweep","sketch":"p","path":{"helix":{}}})", "missing field `radius`"},
          {R"({"type":"sweep","sketch":"p","path":{"helix":[5,2]}})",
           "invalid length 2, expected struct Helix with 6 elements"},
          {R"({"type":"sweep","sketch":"p","path":{"helix":[]}})",
           "invalid length 0, expected struct Helix with 6 elements"},
          {R"({"type":"sweep","sketch":"p","path":{"helix":[5,2,3,"X",[0,0,0],false,1]}})",
           "invalid length 7, expected 6 elements in sequence"},
          {R"({"type":"sweep","sketch":"p","path":{"helix":{"radius":5,"pitch":2,"turns":3,"axis":"z"}}})",
           "unknown variant `z`, expected one of `X`, `Y`, `Z`"},
          {R"({"type":"sweep","sketch":"p","path":{"helix":{"radius":5,"pitch":2,"turns":3,"leftHanded":"yes"}}})",
           "invalid type: string \"yes\", expected a boolean"},
          {R"({"type":"sweep","sketch":"p","path":{"helix":{"radius":5,"pitch":2,"turns":3,"handed":"left"}}})",
           "unknown field `handed`, expected one of `radius`, `pitch`, `turns`, `axis`, `origin`, "
           "`leftHanded`"},
          {R"({"type":"sweep","sketch":"p","path":{"helix":{"radius":5,"pitch":2,"turns":3,"origin":[0,0]}}})",
           "invalid length 2, expected an array of length 3"},
          {R"({"type":"sweep","sketch":"p","path":{"helix":{"radius":true,"pitch":2,"turns":3}}})",
           "data did not match any variant of untagged enum Expr"},
          {R"({"type":"sweep","sketch":"p","path":{},"orientation":"Frenet"})",
           "unknown variant `Frenet`, expected `frenet` or `fixed`"},
          {R"({"type":"sweep","sketch":"p","path":{},"orientation":{"fixed":1}})",
           "invalid type: integer `1`, expected unit"},
          {R"({"type":"sweep","sketch":"p","path":{},"operation":"Cut"})",
           "unknown variant `Cut`, expected one of `new`, `add`, `cut`, `intersect`"},
          {R"({"type":"sweep","sketch":"p","path":{},"target":0})",
           "invalid type: integer `0`, expected a string"},
          // Key order: `orientation` sorts before `path` and `sketch`.
          {R"({"type":"sweep","sketch":1,"path":{"curve":1},"orientation":"spin"})",
           "unknown variant `spin`, expected `frenet` or `fixed`"},
      });
}

// Reading leaves ranges to later steps: a radius of -5, a pitch of 0 and 200.5 turns all pass.
TEST(SweepTest, ReadsWhatOnlyEditingAndRegenerationRefuse) {
  // Both path forms, neither, an empty chain, a helix with a start: shape only.
  const char* members[] = {
      R"("sketch":"p","path":{"segments":[{"line":[0,10]}],"helix":{"radius":5,"pitch":2,"turns":3}})",
      R"("sketch":"p","path":{})",
      R"("sketch":"p","path":{"segments":[]})",
      R"("sketch":"p","path":{"helix":{"radius":5,"pitch":2,"turns":3},"start":[0,0]})",
      R"("sketch":"p","path":{"helix":{"radius":-5,"pitch":0,"turns":200.5}})",
  };
  // Each entry holds only the members after the tag; the loop adds the opening with "type" and the
  // closing brace.
  for (const char* m : members) {
    // EXPECT lets the loop go on after a failure, and the streamed text tells which entry it was.
    EXPECT_EQ(test_support::outcome(test_support::read_body<Sweep>(
                  "sweep", std::string(R"({"type":"sweep",)") + m + "}")),
              "ok")
        << m;
  }
}

// Array elements are matched to fields by position, and the array may stop once the three required
// values are given.
TEST(SweepTest, TheHelixArrayFormTakesTheOptionalKeysInOrder) {
  const Sweep s =
      read_body_ok<Sweep>("sweep", R"({"type":"sweep","sketch":"p","path":{"helix":[5,2,3,"X"]}})");
  // ASSERT ends the test if there is no helix, since the lines below dereference the optional,
  // which is undefined when it is empty.
  ASSERT_TRUE(s.path.helix.has_value());
  EXPECT_EQ(s.path.helix->axis, AxisName::kX);
  // Elements left off the end give empty optionals, not the defaults that regeneration would use.
  EXPECT_FALSE(s.path.helix->origin.has_value());
  EXPECT_FALSE(s.path.helix->left_handed.has_value());
  EXPECT_EQ(
      write_body("sweep", s),
      R"({"type":"sweep","sketch":"p","path":{"helix":{"radius":5,"pitch":2,"turns":3,"axis":"X"}}})");
}

// An orientation is either a plain name or a one-entry object with the name as key and null or {}
// as content.
TEST(SweepTest, OrientationAcceptsTheEnumerationForms) {
  // The argument is pasted in as raw JSON, so a name must bring its own quotes while null goes
  // without.
  const auto orientation = [](const char* value) {
    return read_body_ok<Sweep>(
               "sweep", std::string(R"({"type":"sweep","sketch":"p","path":{},"orientation":)") +
                            value + "}")
        .orientation;
  };
  EXPECT_EQ(orientation(R"({"fixed":null})"), SweepOrientation::kFixed);
  EXPECT_EQ(orientation(R"({"fixed":{}})"), SweepOrientation::kFixed);
  EXPECT_EQ(orientation(R"("frenet")"), SweepOrientation::kFrenet);
  // Null gives an empty optional and not kFrenet, although an absent orientation stands for
  // frenet.
  EXPECT_EQ(orientation("null"), std::nullopt);
}

// Set keys are kept even where they state a default: plane {"base":"XY"}, start [0,0], axis "Z"
// and leftHanded false all stay in the text.
TEST(SweepTest, CanonicalBodiesAreFixedPoints) {
  // Empty `segments` and an empty `plane` are set values, written as [] and {}. The last row has a
  // plane beside a helix, which the reader lets through.
  expect_round_trips<Sweep>(
      "sweep",
      {
          {R"({"type":"sweep","sketch":"p","path":{}})"},
          {R"({"type":"sweep","sketch":"p","path":{"helix":{"radius":5,"pitch":1,"turns":3}}})"},
          {R"({"type":"sweep","sketch":"p","path":{"segments":[]}})"},
          {R"({"type":"sweep","sketch":"p","path":{"plane":{"base":"XY"},"start":[0,0],"segments":[{"line":[0,50]},{"arc":{"through":[5.858,64.142],"to":[20,70]}}]},"orientation":"fixed","operation":"cut","target":"b0"})"},
          {R"({"type":"sweep","sketch":"profile","path":{"helix":{"radius":"coil_r","pitch":"pitch","turns":"turns","axis":"Z","origin":[0,0,-2.5],"leftHanded":false}},"orientation":"frenet"})"},
          {R"({"type":"sweep","sketch":"p","path":{"plane":{},"helix":{"radius":5,"pitch":2,"turns":3,"leftHanded":true}}})"},
      });
}

TEST(SweepTest, NonCanonicalBodiesGiveTheCanonicalText) {
  // In the first row the nulls clear each optional key, but `path` is required and so is still
  // written, as {}. In the second the path array is read by position: null for plane, [1.0,2] for
  // start, then the segments, with the helix left off. In the third the trailing nulls leave axis,
  // origin and leftHanded empty.
  expect_round_trips<Sweep>(
      "sweep",
      {
          {R"({"type":"sweep","target":null,"operation":null,"orientation":null,"path":{"plane":null,"start":null,"segments":null,"helix":null},"sketch":"p"})",
           R"({"type":"sweep","sketch":"p","path":{}})"},
          {R"({"type":"sweep","sketch":"p","path":[null,[1.0,2],[{"line":[3,4]}]],"operation":{"new":{}}})",
           R"({"type":"sweep","sketch":"p","path":{"start":[1,2],"segments":[{"line":[3,4]}]},"operation":"new"})"},
          {R"({"type":"sweep","sketch":"p","path":{"helix":[5.0,1,2.50,null,null,null]}})",
           R"({"type":"sweep","sketch":"p","path":{"helix":{"radius":5,"pitch":1,"turns":2.5}}})"},
      });
}

// An absent key, a default written out and an empty value are three separate states of the record.
TEST(SweepTest, EqualityKeepsAbsentApartFromFalseAndEmpty) {
  const char* helix =
      R"({"type":"sweep","sketch":"p","path":{"helix":{"radius":5,"pitch":1,"turns":3}}})";
  // The form of the text does not count: the array and the object give the same helix, and 1.0 is
  // the same number as 1.
  EXPECT_EQ(
      read_body_ok<Sweep>("sweep", helix),
      read_body_ok<Sweep>("sweep", R"({"type":"sweep","sketch":"p","path":{"helix":[5,1.0,3]}})"));
  // leftHanded false, axis "Z" and orientation "frenet" only spell out defaults, yet each fills an
  // optional that is empty in the reference. Turns of 3 and "3" differ as number and expression
  // text.
  expect_one_field_changes_unequal<Sweep>(
      "sweep", helix,
      {
          R"({"type":"sweep","sketch":"p","path":{"helix":{"radius":5,"pitch":1,"turns":3,"leftHanded":false}}})",
          R"({"type":"sweep","sketch":"p","path":{"helix":{"radius":5,"pitch":1,"turns":3,"axis":"Z"}}})",
          R"({"type":"sweep","sketch":"p","path":{"helix":{"radius":5,"pitch":1,"turns":"3"}}})",
          R"({"type":"sweep","sketch":"p","path":{"helix":{"radius":5,"pitch":1,"turns":3}},"orientation":"frenet"})",
          R"({"type":"sweep","sketch":"q","path":{"helix":{"radius":5,"pitch":1,"turns":3}}})",
      });
  // A set optional holding an empty vector is not an empty optional, so [] differs from no
  // `segments` key; the empty plane differs from none in the same way.
  expect_one_field_changes_unequal<Sweep>(
      "sweep", R"({"type":"sweep","sketch":"p","path":{}})",
      {
          R"({"type":"sweep","sketch":"p","path":{"segments":[]}})",
          R"({"type":"sweep","sketch":"p","path":{"plane":{}}})",
      });
}

}  // namespace
}  // namespace vantorel::core::part
