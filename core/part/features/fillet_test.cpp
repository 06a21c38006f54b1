// Fillet and chamfer bodies: what reads, what is written back, what is
// refused.
#include "core/part/features/fillet.hpp"

#include <gtest/gtest.h>

#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

TEST(FilletAndChamferBodies, ReadAndWriteTheirCanonicalText) {
  // A row with one text must come back unchanged; a row with two gives the input and then the text
  // expected back. In the last fillet row the keys move into record order, 2.50 becomes 2.5, the
  // null target disappears, and the profile given as a single-key object is written as a plain
  // string.
  test_support::expect_round_trips<Fillet>(
      "fillet",
      {
          {R"({"type":"fillet","edges":{"parallel":"Z"},"radius":5})"},
          {R"({"type":"fillet","edges":{"all":true},"radius":"r","target":"b1","profile":"curvature"})"},
          {R"({"type":"fillet","profile":{"curvature":null},"radius":2.50,"target":null,"edges":{"all":true}})",
           R"({"type":"fillet","edges":{"all":true},"radius":2.5,"profile":"curvature"})"},
      });

  // An empty array for `edges` reads as a selector with nothing set and is written as {}. The
  // number 1.0 is written as 1.
  test_support::expect_round_trips<Chamfer>(
      "chamfer",
      {
          {R"({"type":"chamfer","edges":{"type":"line"},"distance":"thickness"})"},
          {R"({"type":"chamfer","edges":{"plane":"max_z"},"distance":0.5,"target":"b0"})"},
          {R"({"type":"chamfer","target":null,"distance":1.0,"edges":[]})",
           R"({"type":"chamfer","edges":{},"distance":1})"},
      });
}

TEST(FilletAndChamferBodies, RefuseWithUnknownKeysBeforeMissingOnes) {
  // Names are case-sensitive, so both `Curvature` and `Radius` are refused. The `Radius` row also
  // lacks `radius`, yet the unknown key is what gets reported. With both required keys missing,
  // `edges` is named because it comes first in the record.
  test_support::expect_refusals<Fillet>(
      "fillet",
      {
          {R"({"type":"fillet"})", "missing field `edges`"},
          {R"({"type":"fillet","edges":{}})", "missing field `radius`"},
          {R"({"type":"fillet","edges":{},"radius":1,"profile":"Curvature"})",
           "unknown variant `Curvature`, expected `circular` or `curvature`"},
          {R"({"type":"fillet","edges":{},"radius":1,"profile":"g2"})",
           "unknown variant `g2`, expected `circular` or `curvature`"},
          {R"({"type":"fillet","edges":{},"Radius":1})",
           "unknown field `Radius`, expected one of `edges`, `radius`, `target`, `profile`"},
          {R"({"type":"fillet","edges":{},"radius":[1]})",
           "data did not match any variant of untagged enum Expr"},
      });

  test_support::expect_refusals<Chamfer>(
      "chamfer", {
                     {R"({"type":"chamfer"})", "missing field `edges`"},
                     {R"({"type":"chamfer","edges":{}})", "missing field `distance`"},
                     // Keys are read before the required ones are tested: the fillet's
                     // key is refused, not the missing distance reported.
                     {R"({"type":"chamfer","edges":{},"radius":1})",
                      "unknown field `radius`, expected one of `edges`, `distance`, `target`"},
                     {R"({"type":"chamfer","edges":{},"distance":1,"target":3})",
                      "invalid type: integer `3`, expected a string"},
                 });
}

TEST(FilletAndChamferBodies, EqualityTellsEveryFieldApart) {
  // The base text sets all four keys and each variant alters or drops one. The radius 10 and the
  // radius "10" must stay unequal: an expression keeps the form it was written in. A profile of
  // "circular" also differs from an absent one, although both lead to a circular fillet at
  // regeneration.
  test_support::expect_one_field_changes_unequal<Fillet>(
      "fillet",
      R"({"type":"fillet","edges":{"all":true},"radius":10,"target":"b0","profile":"circular"})",
      {
          R"({"type":"fillet","edges":{"all":false},"radius":10,"target":"b0","profile":"circular"})",
          R"({"type":"fillet","edges":{"all":true},"radius":"10","target":"b0","profile":"circular"})",
          R"({"type":"fillet","edges":{"all":true},"radius":10,"profile":"circular"})",
          R"({"type":"fillet","edges":{"all":true},"radius":10,"target":"b0"})",
      });
  // A field added to Chamfer needs its own row here, since the defaulted comparison would cover it
  // without this test proving so.
  test_support::expect_one_field_changes_unequal<Chamfer>(
      "chamfer", R"({"type":"chamfer","edges":{"all":true},"distance":1,"target":"b0"})",
      {
          R"({"type":"chamfer","edges":{"ids":[1]},"distance":1,"target":"b0"})",
          R"({"type":"chamfer","edges":{"all":true},"distance":2,"target":"b0"})",
          R"({"type":"chamfer","edges":{"all":true},"distance":1})",
      });
}

}  // namespace
}  // namespace vantorel::core::part
