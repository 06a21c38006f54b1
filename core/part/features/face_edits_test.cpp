// Face edits read from a feature's members (below "type", buffered) and
// written back in their canonical text.
#include "core/part/features/face_edits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

using test_support::expect_one_field_changes_unequal;
using test_support::expect_refusals;
using test_support::expect_round_trips;
using test_support::read_body;

// The kind passed to the helper must match the "type" in the text, since it is the only variant
// the reader knows and also the tag that is written back.
TEST(FaceEditBodies, CanonicalTextsAreFixedPointsAndOthersBecomeCanonical) {
  expect_round_trips<DeleteFace>(
      "delete_face", {
                         {R"({"type":"delete_face","faces":{"normal":"+Z"}})"},
                         {R"({"type":"delete_face","faces":{"ids":[3]},"target":"b1"})"},
                     });
  // An empty array for `faces` is the selector's array form with no elements, so it reads like {}
  // and is written that way. The same row shows that "type" may stand last, that a null `tangent`
  // is dropped and that 2.0 becomes 2.
  expect_round_trips<OffsetFace>(
      "offset_face",
      {
          {R"({"type":"offset_face","faces":{},"distance":2})"},
          {R"({"type":"offset_face","faces":{"surface":"cylinder"},"distance":-0.5,"tangent":false,"target":"b0"})"},
          {R"({"tangent":null,"distance":2.0,"faces":[],"type":"offset_face"})",
           R"({"type":"offset_face","faces":{},"distance":2})"},
      });
  // The repeated `direction` keeps its last value, [0,0,0], and is written in its record place
  // before `distance`. A zero vector reads because only the shape is checked here, three
  // expressions, of which one may be a text such as "h".
  expect_round_trips<MoveFace>(
      "move_face",
      {
          {R"({"type":"move_face","faces":{"ids":[3,4]},"direction":[0,0,1],"distance":-1.5,"tangent":true,"target":"b2"})"},
          {R"({"type":"move_face","faces":{"plane":"max_z"},"distance":"d"})"},
          {R"({"type":"move_face","faces":{},"direction":[1,0,"h"],"distance":5,"direction":[0,0,0]})",
           R"({"type":"move_face","faces":{},"direction":[0,0,0],"distance":5})"},
      });
  // The text "d+1" is written back unchanged: reading keeps the expression and does not evaluate
  // it.
  expect_round_trips<ResizeHole>(
      "resize_hole",
      {
          {R"({"type":"resize_hole","faces":{"surface":"cylinder","concave":true},"diameter":"d+1"})"},
          {R"({"type":"resize_hole","faces":{"radius":3},"diameter":8,"target":"b0"})"},
      });
}

// Missing keys are tested in record order: {"type":"move_face"} lacks both `faces` and `distance`,
// and the message names `faces`.
TEST(FaceEditBodies, RefusalsNameTheFirstFailingMemberOrTheFirstMissingKey) {
  // A null `faces` is a wrong type and not a missing field, because the key is present. `distance`
  // is unknown here although two of the other edits require it.
  expect_refusals<DeleteFace>("delete_face",
                              {
                                  {R"({"type":"delete_face"})", "missing field `faces`"},
                                  {R"({"type":"delete_face","faces":{},"distance":1})",
                                   "unknown field `distance`, expected `faces` or `target`"},
                                  {R"({"type":"delete_face","faces":null})",
                                   "invalid type: null, expected struct FaceSelector"},
                              });
  // A null `distance` gets the expression's own refusal, unlike a null `tangent`, which reads as
  // absent. `direction` belongs to the move alone, so an offset refuses it.
  expect_refusals<OffsetFace>(
      "offset_face",
      {
          {R"({"type":"offset_face","faces":{"normal":"+Z"}})", "missing field `distance`"},
          {R"({"type":"offset_face","distance":1})", "missing field `faces`"},
          {R"({"type":"offset_face","faces":{},"distance":null})",
           "data did not match any variant of untagged enum Expr"},
          {R"({"type":"offset_face","faces":{},"distance":1,"tangent":"no"})",
           "invalid type: string \"no\", expected a boolean"},
          {R"({"type":"offset_face","faces":{},"distance":1,"direction":[0,0,1]})",
           "unknown field `direction`, expected one of `faces`, `distance`, `tangent`, `target`"},
      });
  // "+Z" is a valid `normal` inside a face selector, but a move direction must be an array of
  // exactly three elements; neither the name nor a pair is accepted.
  expect_refusals<MoveFace>(
      "move_face", {
                       {R"({"type":"move_face","faces":{}})", "missing field `distance`"},
                       {R"({"type":"move_face"})", "missing field `faces`"},
                       {R"({"type":"move_face","faces":{},"direction":[1,0],"distance":1})",
                        "invalid length 2, expected an array of length 3"},
                       {R"({"type":"move_face","faces":{},"direction":"+Z","distance":1})",
                        "invalid type: string \"+Z\", expected an array of length 3"},
                       {R"({"type":"move_face","faces":{},"distance":1,"offset":1})",
                        "unknown field `offset`, expected one of `faces`, `direction`, `distance`, "
                        "`tangent`, `target`"},
                   });
  // With `faces` present, the next required key, `diameter`, is the one reported as missing.
  expect_refusals<ResizeHole>(
      "resize_hole", {
                         {R"({"type":"resize_hole","faces":{}})", "missing field `diameter`"},
                         {R"({"type":"resize_hole","faces":{},"diameter":4,"radius":2})",
                          "unknown field `radius`, expected one of `faces`, `diameter`, `target`"},
                     });
}

// Bodies are compared as written, before any default applies. A default filled in while reading
// would make some of these pairs equal.
TEST(FaceEditBodies, EqualityIsByValueAndAbsentIsNotFalse) {
  // The five variants touch each of the five fields once. A given `tangent` of true differs from
  // an absent one although both have the same effect, the number 1 differs from the text "1", and
  // a selector with an empty `ids` list differs from one without the key.
  expect_one_field_changes_unequal<MoveFace>(
      "move_face", R"({"type":"move_face","faces":{},"distance":1})",
      {
          R"({"type":"move_face","faces":{},"distance":1,"tangent":true})",
          R"({"type":"move_face","faces":{},"distance":1,"direction":[0,0,1]})",
          R"({"type":"move_face","faces":{},"distance":"1"})",
          R"({"type":"move_face","faces":{"ids":[]},"distance":1})",
          R"({"type":"move_face","faces":{},"distance":1,"target":"b0"})",
      });
  // This is the other half of the `tangent` check: a given false must differ from absent too.
  expect_one_field_changes_unequal<OffsetFace>(
      "offset_face", R"({"type":"offset_face","faces":{},"distance":1})",
      {R"({"type":"offset_face","faces":{},"distance":1,"tangent":false})"});
  expect_one_field_changes_unequal<ResizeHole>(
      "resize_hole", R"({"type":"resize_hole","faces":{},"diameter":4})",
      {R"({"type":"resize_hole","faces":{},"diameter":4.5})"});
  // `concave` set to false inside the selector is enough to make the whole body differ, so
  // equality reaches into nested records.
  expect_one_field_changes_unequal<DeleteFace>(
      "delete_face", R"({"type":"delete_face","faces":{}})",
      {R"({"type":"delete_face","faces":{"concave":false}})"});
}

}  // namespace
}  // namespace vantorel::core::part
