// End conditions of lofts and boundaries: the condition kind by the
// enumeration rule, the object and array forms, and the texts that name
// the condition record.
#include "core/part/features/conditions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "core/part/features/loft.hpp"
#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

using test_support::expect_one_field_changes_unequal;
using test_support::expect_refusals;
using test_support::expect_round_trips;
using test_support::read_body;

// Each row is read, written and read again, so the expected text must itself be a fixed point. A
// kind may be a bare string or an object with one key whose value is null or {}; both forms write
// back as the bare string.
TEST(EndConditions, ReadAsObjectsOrArraysWithTheirKindByTheEnumerationRule) {
  // The array form fills `type` and then `weight` by position: ["normal",1.50] becomes type normal
  // with weight 1.5, while ["tangent"] ends early and leaves the weight absent. A null weight also
  // counts as absent, so no `weight` key is written for it.
  expect_round_trips<Loft>(
      "loft",
      {
          {R"({"type":"loft","sections":["a","b"],"startCondition":{"type":"tangent"},"endCondition":{"type":"curvature","weight":"w"}})"},
          {R"({"type":"loft","sections":["a","b"],"startCondition":{"type":{"curvature":null}},"endCondition":{"type":{"none":{}},"weight":null}})",
           R"({"type":"loft","sections":["a","b"],"startCondition":{"type":"curvature"},"endCondition":{"type":"none"}})"},
          {R"({"type":"loft","sections":["a","b"],"startCondition":["normal",1.50],"endCondition":["tangent"]})",
           R"({"type":"loft","sections":["a","b"],"startCondition":{"type":"normal","weight":1.5},"endCondition":{"type":"tangent"}})"},
      });
  // A given weight of 0 must survive the trip: only an absent weight drops its key, never a falsy
  // one.
  expect_round_trips<Boundary>(
      "boundary",
      {
          {R"({"type":"boundary","sections":["a","b"],"startCondition":["curvature",2],"endCondition":{"type":"normal","weight":0}})",
           R"({"type":"boundary","sections":["a","b"],"startCondition":{"type":"curvature","weight":2},"endCondition":{"type":"normal","weight":0}})"},
      });
}

// The empty `sections` list reads without refusal, so the message that comes back belongs to the
// condition under test and not to the loft around it.
TEST(EndConditions, RefusalsNameTheConditionRecord) {
  // Kind names are case sensitive, and the object form needs exactly one key, so {} and a two-key
  // object share one message. An array is refused as a kind although it is accepted for the whole
  // condition. For that array form, length 0 lacks the required kind and length 3 exceeds the two
  // fields, which leaves lengths 1 and 2 as readable.
  expect_refusals<Loft>(
      "loft",
      {
          {R"({"type":"loft","sections":[],"startCondition":{"weight":2}})",
           "missing field `type`"},
          {R"({"type":"loft","sections":[],"startCondition":{"type":"smooth"}})",
           "unknown variant `smooth`, expected one of `none`, `normal`, `tangent`, `curvature`"},
          {R"({"type":"loft","sections":[],"startCondition":{"type":"Tangent"}})",
           "unknown variant `Tangent`, expected one of `none`, `normal`, `tangent`, `curvature`"},
          {R"({"type":"loft","sections":[],"startCondition":{"type":{}}})",
           "invalid value: map, expected map with a single key"},
          {R"({"type":"loft","sections":[],"startCondition":{"type":{"normal":null,"tangent":null}}})",
           "invalid value: map, expected map with a single key"},
          {R"({"type":"loft","sections":[],"startCondition":{"type":{"tangent":1}}})",
           "invalid type: integer `1`, expected unit"},
          {R"({"type":"loft","sections":[],"startCondition":{"type":["tangent"]}})",
           "invalid type: sequence, expected string or map"},
          {R"({"type":"loft","sections":[],"startCondition":{"type":"normal","w":1}})",
           "unknown field `w`, expected `type` or `weight`"},
          {R"({"type":"loft","sections":[],"startCondition":{"type":"normal","weight":false}})",
           "data did not match any variant of untagged enum Expr"},
          {R"({"type":"loft","sections":[],"startCondition":"tangent"})",
           "invalid type: string \"tangent\", expected struct LoftCondition"},
          {R"({"type":"loft","sections":[],"endCondition":[]})",
           "invalid length 0, expected struct LoftCondition with 2 elements"},
          {R"({"type":"loft","sections":[],"endCondition":["normal",1,2]})",
           "invalid length 3, expected 2 elements in sequence"},
      });
  // Only the record name differs from the loft's texts, which shows that each end record is
  // described under its own name.
  expect_refusals<Boundary>(
      "boundary", {
                      {R"({"type":"boundary","sections":[],"endCondition":[]})",
                       "invalid length 0, expected struct BoundaryCondition with 2 elements"},
                      {R"({"type":"boundary","sections":[],"startCondition":5})",
                       "invalid type: integer `5`, expected struct BoundaryCondition"},
                  });
}

// Reading straight from a value is a second path with its own rules. The array ["normal",1,2] is
// refused on both paths, but with a different text, and {"normal":{}} is refused here although the
// buffered path takes {} as the kind's empty content.
TEST(EndConditions, ReadFromAValueAConditionRefusesExtraElementsByThatMode) {
  // Returns "read" on success, so an input that is wrongly accepted fails the comparison with a
  // clear text. The JSON itself must parse, since value() is taken from the parse result without a
  // test.
  auto refusal = [](std::string_view text) {
    auto r = json::from_value<LoftCondition>(json::parse(text).value());
    return r ? std::string("read") : r.error().text();
  };
  EXPECT_EQ(refusal(R"(["normal",1,2])"), "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(refusal(R"([])"), "invalid length 0, expected struct LoftCondition with 2 elements");
  EXPECT_EQ(refusal(R"({"type":{"normal":{}}})"), "invalid type: map, expected unit");
  // The weight has to stay empty here: filling in 1 while reading would make the written text gain
  // a key.
  const LoftCondition c =
      json::from_value<LoftCondition>(json::parse(R"({"type":"tangent"})").value()).value();
  EXPECT_EQ(c.type, ConditionKind::kTangent);
  EXPECT_FALSE(c.weight.has_value());
}

// The last variant moves the same tangent condition from the start to the end, so equality must
// tell the two ends apart.
TEST(EndConditions, EqualityIsByValue) {
  // An absent weight means 1 at regeneration, but it is not the value 1.
  expect_one_field_changes_unequal<Loft>(
      "loft", R"({"type":"loft","sections":[],"startCondition":{"type":"tangent"}})",
      {
          R"({"type":"loft","sections":[],"startCondition":{"type":"tangent","weight":1}})",
          R"({"type":"loft","sections":[],"startCondition":{"type":"curvature"}})",
          R"({"type":"loft","sections":[],"endCondition":{"type":"tangent"}})",
      });
}

}  // namespace
}  // namespace vantorel::core::part
