// Linear and circular patterns and mirrors read from a feature's members
// (below "type", buffered) and written back in their canonical text.
#include "core/part/features/patterns.hpp"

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

// The feature lists may be empty in this layer, and expressions come back as they were given: a
// name stays a name and a number is only respelled.
TEST(PatternBodies, CanonicalTextsAreFixedPointsAndOthersBecomeCanonical) {
  // The second row reverses the keys and loosens the numbers: -2.50 becomes -2.5, 3.0 becomes 3
  // and 1e16 becomes 1e+16. Numbers and names can mix within one direction, as in [0,"dy",1e16].
  expect_round_trips<LinearPattern>(
      "linear_pattern",
      {
          {R"({"type":"linear_pattern","features":["rib"],"direction":[1,0,0],"count":"n","spacing":12.5})"},
          {R"({"spacing":-2.50,"count":3.0,"direction":[0,"dy",1e16],"features":[],"type":"linear_pattern"})",
           R"({"type":"linear_pattern","features":[],"direction":[0,"dy",1e+16],"count":3,"spacing":-2.5})"},
      });
  // A null angle counts as absent and is dropped, and an axis given as [[0,0,0],[0,0,1]] is read
  // as origin and then direction. Negative angles are kept.
  expect_round_trips<CircularPattern>(
      "circular_pattern",
      {
          {R"({"type":"circular_pattern","features":["h1","h2"],"axis":{"origin":[0,0,0],"direction":[0,0,1]},"count":6})"},
          {R"({"type":"circular_pattern","features":["h1"],"axis":{"origin":[1,2,3],"direction":[0,1,0]},"count":3,"angle":-90})"},
          {R"({"type":"circular_pattern","angle":null,"count":6,"features":["h1"],"axis":[[0,0,0],[0,0,1]]})",
           R"({"type":"circular_pattern","features":["h1"],"axis":{"origin":[0,0,0],"direction":[0,0,1]},"count":6})"},
      });
  // An empty plane object is valid because all its members are optional. An offset of 0 is set, so
  // it is written back and not treated as a default.
  expect_round_trips<Mirror>(
      "mirror", {
                    {R"({"type":"mirror","features":["p1"],"plane":{"base":"YZ","offset":0}})"},
                    {R"({"type":"mirror","features":["p1"],"plane":{"ref":"datum1"}})"},
                    {R"({"type":"mirror","features":[],"plane":{}})"},
                    {R"({"type":"mirror","plane":{"base":{"XZ":null}},"features":["a"]})",
                     R"({"type":"mirror","features":["a"],"plane":{"base":"XZ"}})"},
                });
}

// As the members are read in sorted key order, a row with two faults shows which key comes first.
TEST(PatternBodies, RefusalsNameTheFirstFailingMemberOrTheFirstMissingKey) {
  // The row without features also lacks spacing, and the earlier of the two is named. A direction
  // needs exactly three elements, and the message for two differs from the one for four. In the
  // last row both count and direction are bad: null is no valid count, as that member is not
  // optional, and it is read before the short direction.
  expect_refusals<LinearPattern>(
      "linear_pattern",
      {
          {R"({"type":"linear_pattern","features":["h1"],"direction":[1,0,0],"count":3})",
           "missing field `spacing`"},
          {R"({"type":"linear_pattern","features":["h1"],"direction":[1,0,0],"spacing":2})",
           "missing field `count`"},
          {R"({"type":"linear_pattern","direction":[1,0,0],"count":3})",
           "missing field `features`"},
          {R"({"type":"linear_pattern","features":["h1"],"axis":[0,0,1],"count":3,"spacing":1,"direction":[1,0,0]})",
           "unknown field `axis`, expected one of `features`, `direction`, `count`, `spacing`"},
          {R"({"type":"linear_pattern","features":[],"direction":[1,0],"count":3,"spacing":1})",
           "invalid length 2, expected an array of length 3"},
          {R"({"type":"linear_pattern","features":[],"direction":[1,0,0,0],"count":3,"spacing":1})",
           "invalid length 4, expected 3 elements in sequence"},
          {R"({"type":"linear_pattern","features":"rib","direction":[1,0,0],"count":3,"spacing":1})",
           "invalid type: string \"rib\", expected a sequence"},
          {R"({"type":"linear_pattern","features":null,"direction":[1,0,0],"count":3,"spacing":1})",
           "invalid type: null, expected a sequence"},
          {R"({"type":"linear_pattern","features":["a",7],"direction":[1,0,0],"count":3,"spacing":1})",
           "invalid type: integer `7`, expected a string"},
          // "count" sorts before "direction": its error is the one reported.
          {R"({"type":"linear_pattern","features":[],"direction":[1],"count":null,"spacing":1})",
           "data did not match any variant of untagged enum Expr"},
      });
  // The missing direction lies inside the axis, yet the message gives only the inner key, without
  // a path to it. An angle may be null but not true: an expression that matches neither a number
  // nor a string gets one general message, which does not say what was found.
  expect_refusals<CircularPattern>(
      "circular_pattern",
      {
          {R"({"type":"circular_pattern","features":[],"axis":{"origin":[0,0,0]},"count":2})",
           "missing field `direction`"},
          {R"({"type":"circular_pattern","features":[],"count":2})", "missing field `axis`"},
          {R"({"type":"circular_pattern","features":[],"axis":{"origin":[0,0,0],"direction":[0,0,1]},"count":2,"step":1})",
           "unknown field `step`, expected one of `features`, `axis`, `count`, `angle`"},
          {R"({"type":"circular_pattern","features":[],"axis":{"origin":[0,0,0],"direction":[0,0,1]},"count":2,"angle":true})",
           "data did not match any variant of untagged enum Expr"},
      });
  // The offset in the first row stands beside the plane instead of inside it, so the mirror
  // refuses it as its own unknown field. A plane must be an object here; the bare name "YZ" works
  // only as the value of its base. The messages call the struct Plane, although the type is
  // PlaneRef.
  expect_refusals<Mirror>(
      "mirror", {
                    {R"({"type":"mirror","features":["a"],"plane":{"base":"YZ"},"offset":5})",
                     "unknown field `offset`, expected `features` or `plane`"},
                    {R"({"type":"mirror","features":["a"]})", "missing field `plane`"},
                    {R"({"type":"mirror","features":["a"],"plane":"YZ"})",
                     "invalid type: string \"YZ\", expected struct Plane"},
                    {R"({"type":"mirror","features":["a"],"plane":null})",
                     "invalid type: null, expected struct Plane"},
                });
}

// Expressions compare as written and are not evaluated first.
TEST(PatternBodies, EqualityIsByValue) {
  // The string "6" and the number 6 are therefore different counts, and an explicit angle of 360
  // differs from no angle, although an absent angle means a full turn. Listing a feature twice
  // also counts as a change, as does reversing the axis.
  expect_one_field_changes_unequal<CircularPattern>(
      "circular_pattern",
      R"({"type":"circular_pattern","features":["h1"],"axis":{"origin":[0,0,0],"direction":[0,0,1]},"count":6})",
      {
          R"({"type":"circular_pattern","features":["h1"],"axis":{"origin":[0,0,0],"direction":[0,0,1]},"count":"6"})",
          R"({"type":"circular_pattern","features":["h1"],"axis":{"origin":[0,0,0],"direction":[0,0,1]},"count":6,"angle":360})",
          R"({"type":"circular_pattern","features":["h1","h1"],"axis":{"origin":[0,0,0],"direction":[0,0,1]},"count":6})",
          R"({"type":"circular_pattern","features":["h1"],"axis":{"origin":[0,0,0],"direction":[0,0,-1]},"count":6})",
      });
  // A zero spacing can be read like any other number; only the changed value or the emptied list
  // makes these rows unequal.
  expect_one_field_changes_unequal<LinearPattern>(
      "linear_pattern",
      R"({"type":"linear_pattern","features":["a"],"direction":[1,0,0],"count":2,"spacing":0})",
      {
          R"({"type":"linear_pattern","features":["a"],"direction":[1,0,0],"count":2,"spacing":-0.5})",
          R"({"type":"linear_pattern","features":[],"direction":[1,0,0],"count":2,"spacing":0})",
      });
  // An empty plane is not equal to one that names the XY base, since one has its base unset and
  // the other has it set.
  expect_one_field_changes_unequal<Mirror>(
      "mirror", R"({"type":"mirror","features":["a"],"plane":{}})",
      {R"({"type":"mirror","features":["a"],"plane":{"base":"XY"}})"});
}

}  // namespace
}  // namespace vantorel::core::part
