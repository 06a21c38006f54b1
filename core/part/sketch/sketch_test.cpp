/*
 * Checks how a sketch is read from and written to JSON as the body of a Feature, and how sketches
 * compare in memory. The reading tests go through Feature, so the "type" tag picks the body and
 * feature_body<Sketch> then gives access to it. Refusal rows pair an input with its exact error
 * text, so a reworded message fails here. Round-trip rows pair an input with the text it is
 * written back as; a row with one text is already in written form.
 */
#include "core/part/sketch/sketch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "core/part/features/feature.hpp"
#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

// A sketch body as the part's feature list reads it.
using test_support::expect_refusals;
using test_support::expect_round_trips;
using test_support::read_ok;

// The plane is the one required member. A list may be absent, but an explicit null is refused, so
// a writer cannot use null to mean an empty list.
TEST(SketchRecord, DefaultsTheFourListsAndRefusesNullAndOtherKinds) {
  const Feature feature = read_ok<Feature>(R"({"id":"s1","type":"sketch","plane":{"base":"XY"}})");
  // This must be an ASSERT: the next line dereferences the same pointer, and a failed EXPECT would
  // go on into a null dereference.
  ASSERT_NE(feature_body<Sketch>(feature.kind), nullptr);
  const Sketch& sketch = *feature_body<Sketch>(feature.kind);
  EXPECT_TRUE(sketch.profiles.empty() && sketch.entities.empty() && sketch.constraints.empty() &&
              sketch.dimensions.empty());
  EXPECT_EQ(sketch.plane.base, BasePlane::kXY);

  // The "feature 's1'" prefix depends on the id being there: the row without one gives the bare
  // message. In the last row the entity type is given as a variant index: 1 is accepted with the
  // members of a line, while 11 is refused because the valid indices are 0 to 10.
  expect_refusals<Feature>({
      {R"({"id":"s1","type":"sketch"})", "feature 's1': missing field `plane`"},
      {R"({"type":"sketch","entities":[]})", "missing field `plane`"},
      {R"({"id":"s1","type":"sketch","plane":null})",
       "feature 's1': invalid type: null, expected struct Plane"},
      {R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":null})",
       "feature 's1': invalid type: null, expected a sequence"},
      {R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"entities":null})",
       "feature 's1': invalid type: null, expected a sequence"},
      {R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"constraints":5})",
       "feature 's1': invalid type: integer `5`, expected a sequence"},
      {R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"dimensions":{}})",
       "feature 's1': invalid type: map, expected a sequence"},
      {R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"shapes":[]})",
       "feature 's1': unknown field `shapes`, expected one of `plane`, `profiles`, `entities`, "
       "`constraints`, "
       "`dimensions`"},
      // the member that sorts first decides: "constraints" before "plane"
      {R"({"id":"s1","type":"sketch","plane":7,"constraints":7})",
       "feature 's1': invalid type: integer `7`, expected a sequence"},
      // an entity's refusal passes through unchanged
      {R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"entities":[{"type":"line","id":"l1"}]})",
       "feature 's1': missing field `start`"},
      {R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"entities":[{"type":1,"id":"l1","start":[0,0],"end":[1,0]},{"type":11}]})",
       "feature 's1': invalid value: integer `11`, expected variant index 0 <= i < 11"},
  });
}

TEST(SketchRecord, WritesThePlaneAlwaysAndEachListOnlyWhenItHoldsAnElement) {
  // In the second row the positional line comes back as an object, and its trailing false is
  // dropped. The empty plane stays as {}, since the plane is written even when it sets nothing.
  // Coordinates here keep their integer spelling, 60 and not 60.0.
  expect_round_trips<Feature>({
      {R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[],"entities":[],"constraints":[],"dimensions":[]})",
       R"({"id":"s1","type":"sketch","plane":{"base":"XY"}})"},
      {R"({"id":"s1","type":"sketch","plane":{},"entities":[["line","l1",[0,0],[60,0],false]]})",
       R"({"id":"s1","type":"sketch","plane":{},"entities":[{"type":"line","id":"l1","start":[0,0],"end":[60,0]}]})"},
      {R"({"id":"s1","type":"sketch","plane":{"base":"XZ","offset":2.5},"profiles":[{"kind":"circle","center":[0,0],"radius":5}],"entities":[{"type":"point","id":"p","at":[1,2]},{"type":"circle","id":"c","center":[0,0],"radius":3,"construction":true}],"constraints":[{"type":"horizontal","refs":["l1"]}],"dimensions":[{"type":"radius","refs":["c"],"value":"r"}]})"},
  });
}

// Each changed sketch starts as a copy of an earlier one and differs from it in one place, so a
// failure points to the comparison of that one member.
TEST(SketchRecord, EqualityTellsEveryListApart) {
  Sketch base;
  base.plane.base = BasePlane::kXY;
  EXPECT_EQ(Sketch(base), base);
  Sketch other_plane = base;
  other_plane.plane.base = BasePlane::kYZ;
  Sketch with_entity = base;
  PointEntity point;
  point.id = "p";
  with_entity.entities.emplace_back(point);
  Sketch moved_entity = with_entity;
  // The list keeps its length and only a coordinate inside the entity changes, so equality has to
  // look into the elements to notice it.
  std::get<PointEntity>(moved_entity.entities[0]).at[1] = 1;
  Sketch with_constraint = base;
  with_constraint.constraints.emplace_back();
  Sketch with_dimension = base;
  with_dimension.dimensions.emplace_back();
  for (const Sketch* changed : {&other_plane, &with_entity, &with_constraint, &with_dimension}) {
    EXPECT_NE(*changed, base);
  }
  // Compared with with_entity and not with base: against base the differing list lengths alone
  // would make the two unequal.
  EXPECT_NE(moved_entity, with_entity);
}

}  // namespace
}  // namespace vantorel::core::part
