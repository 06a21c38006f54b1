// Revolve bodies: what reads, what is written back, what is refused.
#include "core/part/features/revolve.hpp"

#include <gtest/gtest.h>

#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

// The second row is two adjacent string literals that join into one text, so it is still a single
// text that must come back unchanged.
TEST(RevolveBody, ReadsAndWritesItsCanonicalText) {
  // In the third row the axis array fills `origin` and then `direction` by position, and writing
  // turns it into the object form. 360.0 becomes 360 and the null target disappears; a negative
  // angle such as -90 is kept as given.
  test_support::expect_round_trips<Revolve>(
      "revolve",
      {
          {R"({"type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]}})"},
          {R"({"type":"revolve","sketch":"s1","axis":{"origin":[0,"r"],"direction":[1,0]},"angle":-90,)"
           R"("operation":"new","target":"b2"})"},
          // The axis in its array form, a whole angle written with a fraction.
          {R"({"type":"revolve","angle":360.0,"axis":[[0,0],[0,1]],"sketch":"s1","target":null})",
           R"({"type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]},"angle":360})"},
      });
}

// Members are taken in sorted key order, whatever their order in the text, and required fields are
// checked for absence afterwards.
TEST(RevolveBody, RefusesWithTheFirstFailureInKeyOrder) {
  // The rows with "angle":true also lack `axis`, yet the message concerns a member that is
  // present. A null axis is a wrong type, not an absence. An axis array of one element gets the
  // struct's message, one of three the sequence message.
  test_support::expect_refusals<Revolve>(
      "revolve",
      {
          {R"({"type":"revolve"})", "missing field `sketch`"},
          {R"({"type":"revolve","sketch":"s1"})", "missing field `axis`"},
          {R"({"type":"revolve","sketch":"s1","axis":null})",
           "invalid type: null, expected struct Axis2"},
          // "angle" sorts before "zz"; "Axis" before everything in lower case.
          {R"({"type":"revolve","sketch":"s1","angle":true,"zz":1})",
           "data did not match any variant of untagged enum Expr"},
          {R"({"type":"revolve","sketch":"s1","angle":true,"Axis":1})",
           "unknown field `Axis`, expected one of `sketch`, `axis`, `angle`, `operation`, "
           "`target`"},
          // Below a feature's tag a record array that is too long names the
          // number of keys.
          {R"({"type":"revolve","sketch":"s1","axis":[[0,0],[0,1],5]})",
           "invalid length 3, expected 2 elements in sequence"},
          {R"({"type":"revolve","sketch":"s1","axis":[[0,0]]})",
           "invalid length 1, expected struct Axis2 with 2 elements"},
          {R"({"type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1,0]}})",
           "invalid length 3, expected 2 elements in sequence"},
      });
}

// One row for each field, in the order sketch, axis, angle, operation, target. Angle and operation
// are changed by removal, so an empty optional must not equal a set one.
TEST(RevolveBody, EqualityTellsEveryFieldApart) {
  test_support::expect_one_field_changes_unequal<Revolve>(
      "revolve",
      R"({"type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]},"angle":90,"operation":"add",)"
      R"("target":"b0"})",
      {
          R"({"type":"revolve","sketch":"s","axis":{"origin":[0,0],"direction":[0,1]},"angle":90,"operation":"add",)"
          R"("target":"b0"})",
          R"({"type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[1,1]},"angle":90,"operation":"add",)"
          R"("target":"b0"})",
          R"({"type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]},"operation":"add",)"
          R"("target":"b0"})",
          R"({"type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]},"angle":90,)"
          R"("target":"b0"})",
          R"({"type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]},"angle":90,"operation":"add",)"
          R"("target":"b1"})",
      });
}

}  // namespace
}  // namespace vantorel::core::part
