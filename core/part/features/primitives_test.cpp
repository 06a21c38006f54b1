// Box, cylinder and sphere bodies: what reads, what is written back, what
// is refused.
#include "core/part/features/primitives.hpp"

#include <gtest/gtest.h>

#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

// A row with one text must be written back exactly as read, which pins key order and number form;
// a row with two gives the input and then the text expected from it.
TEST(PrimitiveBodies, ReadAndWriteTheirCanonicalText) {
  // In the last row 10.0, 2.50 and -0.0 come back as 10, 2.5 and 0, and the null `center` reads as
  // absent. The size "h" stays an expression text, as nothing is evaluated here.
  test_support::expect_round_trips<BoxFeature>(
      "box",
      {
          {R"({"type":"box","size":[10,20,5.5]})"},
          // Both placements are kept: choosing between them is regeneration's.
          {R"({"type":"box","size":[10,20,"h"],"center":[0,0,0],"corner":[1,-2,3],"operation":"new","target":"b0"})"},
          {R"({"type":"box","size":[10.0,2.50,-0.0],"center":null})",
           R"({"type":"box","size":[10,2.5,0]})"},
      });

  // The third row has its keys out of order and the axis as a one-entry object. Writing follows
  // the record's field order and uses the plain name "Y".
  test_support::expect_round_trips<Cylinder>(
      "cylinder",
      {
          {R"({"type":"cylinder","radius":5,"height":"h"})"},
          {R"({"type":"cylinder","radius":5,"height":12.5,"base":[0,0,1],"axis":"X","operation":"add","target":"b1"})"},
          {R"({"type":"cylinder","axis":{"Y":{}},"height":2,"radius":1})",
           R"({"type":"cylinder","radius":1,"height":2,"axis":"Y"})"},
      });

  test_support::expect_round_trips<Sphere>(
      "sphere",
      {
          {R"({"type":"sphere","radius":2.5})"},
          {R"({"type":"sphere","radius":"d/2","center":[1,-2,3],"operation":"intersect","target":"b3"})"},
          {R"({"type":"sphere","radius":1,"center":null,"operation":null})",
           R"({"type":"sphere","radius":1})"},
      });
}

// Messages are compared as exact text. Missing required fields are reported only after the members
// that are present have been read.
TEST(PrimitiveBodies, RefuseWithTheFirstFailureInKeyOrder) {
  // Too few and too many elements have different messages: two give "an array of length 3", four
  // give "3 elements in sequence". Null is refused because `size` is required, while the optional
  // `center` accepts it.
  test_support::expect_refusals<BoxFeature>(
      "box",
      {
          {R"({"type":"box"})", "missing field `size`"},
          {R"({"type":"box","size":[10,20]})", "invalid length 2, expected an array of length 3"},
          {R"({"type":"box","size":[10,20,30,40]})",
           "invalid length 4, expected 3 elements in sequence"},
          {R"({"type":"box","size":null})", "invalid type: null, expected an array of length 3"},
          {R"({"type":"box","size":[1,2,true]})",
           "data did not match any variant of untagged enum Expr"},
          // The unknown key is reported even though `size` is missing too.
          {R"({"type":"box","color":"red"})",
           "unknown field `color`, expected one of `size`, `center`, `corner`, `operation`, "
           "`target`"},
      });

  // With both required fields absent the earlier one, `radius`, is named. Axis names are
  // case-sensitive, so "z" is not "Z".
  test_support::expect_refusals<Cylinder>(
      "cylinder",
      {
          {R"({"type":"cylinder"})", "missing field `radius`"},
          {R"({"type":"cylinder","radius":1})", "missing field `height`"},
          {R"({"type":"cylinder","radius":1,"height":2,"axis":"z"})",
           "unknown variant `z`, expected one of `X`, `Y`, `Z`"},
          {R"({"type":"cylinder","radius":1,"height":2,"top":[0,0,1]})",
           "unknown field `top`, expected one of `radius`, `height`, `base`, `axis`, `operation`, "
           "`target`"},
      });

  // A null radius gets the Expr message and not the missing-field one, because the key is present
  // and Expr has no null form.
  test_support::expect_refusals<Sphere>(
      "sphere",
      {
          {R"({"type":"sphere","radius":null})",
           "data did not match any variant of untagged enum Expr"},
          {R"({"type":"sphere","radius":1,"diameter":2})",
           "unknown field `diameter`, expected one of `radius`, `center`, `operation`, `target`"},
      });
}

// Each listed text differs from the reference in one member, and that must make the values
// unequal. A member added to a struct enters the defaulted operator== by itself, but is tested
// only once it has a row here.
TEST(PrimitiveBodies, EqualityTellsEveryFieldApart) {
  // The third row changes a corner coordinate from the number 0 to the text "0". An Expr keeps
  // which form it was given, so the two differ.
  test_support::expect_one_field_changes_unequal<BoxFeature>(
      "box",
      R"({"type":"box","size":[1,2,3],"center":[0,0,0],"corner":[0,0,0],"operation":"new","target":"b0"})",
      {
          R"({"type":"box","size":[1,2,4],"center":[0,0,0],"corner":[0,0,0],"operation":"new","target":"b0"})",
          R"({"type":"box","size":[1,2,3],"corner":[0,0,0],"operation":"new","target":"b0"})",
          R"({"type":"box","size":[1,2,3],"center":[0,0,0],"corner":[0,0,"0"],"operation":"new","target":"b0"})",
          R"({"type":"box","size":[1,2,3],"center":[0,0,0],"corner":[0,0,0],"operation":"add","target":"b0"})",
          R"({"type":"box","size":[1,2,3],"center":[0,0,0],"corner":[0,0,0],"operation":"new"})",
      });
  // Removing `base` counts as a change although it was [0,0,0], where regeneration would place the
  // cylinder anyway: the record does not fill in defaults.
  test_support::expect_one_field_changes_unequal<Cylinder>(
      "cylinder",
      R"({"type":"cylinder","radius":1,"height":2,"base":[0,0,0],"axis":"Z","operation":"new","target":"b"})",
      {
          R"({"type":"cylinder","radius":1.5,"height":2,"base":[0,0,0],"axis":"Z","operation":"new","target":"b"})",
          R"({"type":"cylinder","radius":1,"height":3,"base":[0,0,0],"axis":"Z","operation":"new","target":"b"})",
          R"({"type":"cylinder","radius":1,"height":2,"axis":"Z","operation":"new","target":"b"})",
          R"({"type":"cylinder","radius":1,"height":2,"base":[0,0,0],"axis":"X","operation":"new","target":"b"})",
          R"({"type":"cylinder","radius":1,"height":2,"base":[0,0,0],"axis":"Z","target":"b"})",
          R"({"type":"cylinder","radius":1,"height":2,"base":[0,0,0],"axis":"Z","operation":"new","target":"c"})",
      });
  // Only the middle coordinate of `center` moves, from 0 to 1, so the comparison has to reach
  // inside the point.
  test_support::expect_one_field_changes_unequal<Sphere>(
      "sphere", R"({"type":"sphere","radius":1,"center":[0,0,0],"operation":"cut","target":"b0"})",
      {
          R"({"type":"sphere","radius":"1","center":[0,0,0],"operation":"cut","target":"b0"})",
          R"({"type":"sphere","radius":1,"center":[0,1,0],"operation":"cut","target":"b0"})",
          R"({"type":"sphere","radius":1,"center":[0,0,0],"operation":"intersect","target":"b0"})",
          R"({"type":"sphere","radius":1,"center":[0,0,0],"operation":"cut"})",
      });
}

}  // namespace
}  // namespace vantorel::core::part
