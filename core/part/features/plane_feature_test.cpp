// The reference plane feature: a plane reference's members read flat from
// the feature's members and written back flat.
#include "core/part/features/plane_feature.hpp"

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

// All members are optional, so the type alone makes a complete body.
TEST(PlaneFeatureBody, CarriesThePlaneReferenceMembersFlat) {
  // Base and ref may both be set, as reading does not make them exclude each other. The last row
  // gives base twice, first as null and then as {"YZ":{}}: the later one wins, and the keys are
  // written in record order.
  expect_round_trips<PlaneFeature>(
      "plane",
      {
          {R"({"type":"plane"})"},
          {R"({"type":"plane","base":"XY"})"},
          {R"({"type":"plane","face":{"plane":"max_z"},"body":"b0","offset":15})"},
          {R"({"type":"plane","origin":[0,0,"h"],"normal":[0,0,1],"xDir":[1,0,0]})"},
          {R"({"type":"plane","base":"XY","ref":"p1"})"},
          {R"({"offset":-2.50,"ref":"p1","base":null,"face":null,"type":"plane","base":{"YZ":{}}})",
           R"({"type":"plane","base":"YZ","ref":"p1","offset":-2.5})"},
      });
  // A nested plane object is refused, because the members belong directly in the feature. Base
  // names are case-sensitive, so "xy" is unknown.
  expect_refusals<PlaneFeature>(
      "plane",
      {
          {R"({"type":"plane","plane":{"base":"XY"}})",
           "unknown field `plane`, expected one of `base`, `face`, `body`, `origin`, `normal`, "
           "`xDir`, `ref`, `offset`"},
          {R"({"type":"plane","base":"xy"})",
           "unknown variant `xy`, expected one of `XY`, `XZ`, `YZ`"},
          {R"({"type":"plane","body":5})", "invalid type: integer `5`, expected a string"},
          {R"({"type":"plane","normal":[0,1]})", "invalid length 2, expected an array of length 3"},
          {R"({"type":"plane","offset":[]})",
           "data did not match any variant of untagged enum Expr"},
      });
}

// Equality here is that of the plane reference, since the feature is only an alias for it.
TEST(PlaneFeatureBody, EqualityIsByValue) {
  // An offset of 0 differs from none, though both leave the plane unshifted.
  expect_one_field_changes_unequal<PlaneFeature>("plane", R"({"type":"plane","base":"XY"})",
                                                 {
                                                     R"({"type":"plane","base":"XZ"})",
                                                     R"({"type":"plane","base":"XY","offset":0})",
                                                     R"({"type":"plane"})",
                                                 });
}

}  // namespace
}  // namespace vantorel::core::part
