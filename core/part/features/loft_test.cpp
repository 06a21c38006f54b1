// Lofts and boundaries read from a feature's members (below "type",
// buffered) and written back in their canonical text.
#include "core/part/features/loft.hpp"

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

// Both features share the same rules for operations and conditions, but differ in how they treat
// an empty or null list, so each type has its own rows.
TEST(LoftAndBoundaryBodies, CanonicalTextsAreFixedPointsAndOthersBecomeCanonical) {
  // An empty section list is a valid body at this level, and the same section may appear twice,
  // with its place in the list kept. The last row has its keys out of order, three null members
  // that vanish, and the operation spelled as an object: {"cut":{}} is written back as "cut".
  expect_round_trips<Loft>(
      "loft",
      {
          {R"({"type":"loft","sections":["s1","s2"]})"},
          {R"({"type":"loft","sections":[]})"},
          {R"({"type":"loft","sections":["s1","s2","s1"],"ruled":false,"operation":"add","target":"b1","startCondition":{"type":"normal"},"endCondition":{"type":"curvature","weight":"w"}})"},
          {R"({"ruled":null,"operation":{"cut":{}},"target":null,"endCondition":null,"type":"loft","sections":["s1"]})",
           R"({"type":"loft","sections":["s1"],"operation":"cut"})"},
      });
  // The empty guides list in the last row is dropped from the output, unlike an empty sections
  // list, which is kept. The object form of an operation also takes null as its content, so
  // {"intersect":null} becomes "intersect".
  expect_round_trips<Boundary>(
      "boundary",
      {
          {R"({"type":"boundary","sections":["s1","s2"]})"},
          {R"({"type":"boundary","sections":["s1","s2"],"guides":["g1","g2"],"startCondition":{"type":"tangent","weight":2},"endCondition":{"type":"none"},"operation":"new","target":"b0"})"},
          {R"({"type":"boundary","guides":[],"sections":["s1","s2"],"operation":{"intersect":null}})",
           R"({"type":"boundary","sections":["s1","s2"],"operation":"intersect"})"},
      });
}

// Each row expects one message, even where several members are wrong, so the rows also fix the
// order in which members are read.
TEST(LoftAndBoundaryBodies, RefusalsNameTheFirstFailingMemberOrTheFirstMissingKey) {
  // Names of operations are case-sensitive, so "Cut" is unknown. The last row has three bad
  // members: endCondition is read first and its empty array is too short for a condition, so the
  // number among the sections and the numeric target are not reported.
  expect_refusals<Loft>(
      "loft", {
                  {R"({"type":"loft","ruled":true})", "missing field `sections`"},
                  {R"({"type":"loft","sections":["a","b"],"guides":["g"]})",
                   "unknown field `guides`, expected one of `sections`, `ruled`, `operation`, "
                   "`target`, `startCondition`, `endCondition`"},
                  {R"({"type":"loft","sections":["a"],"ruled":"yes"})",
                   "invalid type: string \"yes\", expected a boolean"},
                  {R"({"type":"loft","sections":null})", "invalid type: null, expected a sequence"},
                  {R"({"type":"loft","sections":["a"],"operation":"Cut"})",
                   "unknown variant `Cut`, expected one of `new`, `add`, `cut`, `intersect`"},
                  {R"({"type":"loft","sections":["a"],"target":0})",
                   "invalid type: integer `0`, expected a string"},
                  // "endCondition" sorts before "sections" and "target".
                  {R"({"type":"loft","sections":[1],"target":0,"endCondition":[]})",
                   "invalid length 0, expected struct LoftCondition with 2 elements"},
              });
  // Guides may be left out but not set to null, since the member is a list and not an optional. A
  // single id is not taken as a list of one, and ruled belongs to lofts only.
  expect_refusals<Boundary>(
      "boundary", {
                      {R"({"type":"boundary","guides":["g"]})", "missing field `sections`"},
                      {R"({"type":"boundary","sections":["a","b"],"guides":null})",
                       "invalid type: null, expected a sequence"},
                      {R"({"type":"boundary","sections":"s1"})",
                       "invalid type: string \"s1\", expected a sequence"},
                      {R"({"type":"boundary","sections":["a"],"guides":[true]})",
                       "invalid type: boolean `true`, expected a string"},
                      {R"({"type":"boundary","sections":["a"],"ruled":true})",
                       "unknown field `ruled`, expected one of `sections`, `guides`, "
                       "`startCondition`, `endCondition`, `operation`, `target`"},
                  });
}

// A member left out stays distinct from one that spells out a value, even where both might build
// the same solid.
TEST(LoftAndBoundaryBodies, EqualityIsByValueAndAbsentIsNotFalse) {
  // Swapping two sections gives a different loft, because lists compare element by element. An
  // empty target string is still a set target, and an explicit "new" differs from no operation.
  expect_one_field_changes_unequal<Loft>(
      "loft", R"({"type":"loft","sections":["s1","s2"]})",
      {
          R"({"type":"loft","sections":["s1","s2"],"ruled":false})",
          R"({"type":"loft","sections":["s2","s1"]})",
          R"({"type":"loft","sections":["s1","s2"],"endCondition":{"type":"none"}})",
          R"({"type":"loft","sections":["s1","s2"],"target":""})",
          R"({"type":"loft","sections":["s1","s2"],"operation":"new"})",
      });
  // An empty guides list would equal the base text here, so the row needs a guide in it to make a
  // difference.
  expect_one_field_changes_unequal<Boundary>(
      "boundary", R"({"type":"boundary","sections":["s1"]})",
      {
          R"({"type":"boundary","sections":["s1"],"guides":["g"]})",
          R"({"type":"boundary","sections":["s1"],"startCondition":{"type":"none"}})",
      });
}

}  // namespace
}  // namespace vantorel::core::part
