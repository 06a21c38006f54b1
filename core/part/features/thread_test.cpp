// Threads read from a feature's members (below "type", buffered) and
// written back in their canonical text.
#include "core/part/features/thread.hpp"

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

// A row with one text must come back from reading and writing unchanged; a row with two gives the
// input and the text it must turn into. In the last row the members arrive in another order, the
// null ones are dropped, and the standard given as an object with the key iso becomes a plain
// string.
TEST(ThreadBody, CanonicalTextsAreFixedPointsAndOthersBecomeCanonical) {
  expect_round_trips<Thread>(
      "thread",
      {
          {R"({"type":"thread","faces":{"surface":"cylinder"}})"},
          {R"({"type":"thread","faces":{"surface":"cylinder","concave":true},"standard":"iso","size":"M6","length":10,"offset":0.5,"reverse":false,"threadClass":"6H","modeled":true,"leftHand":false,"target":"b0"})"},
          {R"({"type":"thread","faces":{"diameter":6.35},"standard":"ansi","size":"1/4-20 UNC","length":"l"})"},
          {R"({"modeled":null,"leftHand":null,"standard":{"iso":{}},"faces":{},"type":"thread","size":null})",
           R"({"type":"thread","faces":{},"standard":"iso"})"},
      });
}

// Each row pairs a text with its error message. The unknown keys leftHanded and pitch check that
// the message lists the keys in record order and by their JSON names, such as threadClass. Variant
// names are case-sensitive: ISO is refused where iso is read.
TEST(ThreadBody, RefusalsNameTheFirstFailingMemberOrTheFirstMissingKey) {
  expect_refusals<Thread>(
      "thread",
      {
          {R"({"type":"thread","size":"M8","modeled":true})", "missing field `faces`"},
          {R"({"type":"thread","faces":{},"size":8})",
           "invalid type: integer `8`, expected a string"},
          {R"({"type":"thread","faces":{},"standard":"ISO"})",
           "unknown variant `ISO`, expected `iso` or `ansi`"},
          {R"({"type":"thread","faces":{},"leftHanded":true})",
           "unknown field `leftHanded`, expected one of `faces`, `standard`, `size`, `length`, "
           "`offset`, `reverse`, `threadClass`, `modeled`, `leftHand`, `target`"},
          {R"({"type":"thread","faces":{},"pitch":1})",
           "unknown field `pitch`, expected one of `faces`, `standard`, `size`, `length`, "
           "`offset`, `reverse`, `threadClass`, `modeled`, `leftHand`, `target`"},
          {R"({"type":"thread","faces":{},"modeled":1})",
           "invalid type: integer `1`, expected a boolean"},
          {R"({"type":"thread","faces":{},"offset":{}})",
           "data did not match any variant of untagged enum Expr"},
          // "length" sorts before "size": its error wins.
          {R"({"type":"thread","faces":{},"size":8,"length":true})",
           "data did not match any variant of untagged enum Expr"},
      });
}

// Every text sets one member that the base text leaves out, several of them to false or zero. The
// results must still differ from the base, since the defaulted comparison of Thread compares the
// optionals themselves, and an empty optional is not equal to one holding false.
TEST(ThreadBody, EqualityIsByValueAndAbsentIsNotFalse) {
  expect_one_field_changes_unequal<Thread>("thread", R"({"type":"thread","faces":{}})",
                                           {
                                               R"({"type":"thread","faces":{},"modeled":false})",
                                               R"({"type":"thread","faces":{},"reverse":false})",
                                               R"({"type":"thread","faces":{},"leftHand":false})",
                                               R"({"type":"thread","faces":{},"standard":"iso"})",
                                               R"({"type":"thread","faces":{},"offset":0})",
                                               R"({"type":"thread","faces":{},"threadClass":""})",
                                           });
}

}  // namespace
}  // namespace vantorel::core::part
