// Imports read from a feature's members (below "type", buffered) and
// written back in their canonical text; the source's path is only carried.
#include "core/part/features/import.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

using test_support::expect_one_field_changes_unequal;
using test_support::expect_refusals;
using test_support::expect_round_trips;
using test_support::read_body;

// A row with one text must come back from reading and writing unchanged. A row with two gives a
// looser spelling first and then the canonical text it must turn into.
TEST(ImportBody, CanonicalTextsAreFixedPointsAndOthersBecomeCanonical) {
  // The body list keeps its order and its repeats, as [2,0,2] shows, and an empty list is written
  // while a null one disappears. The nested arrays unwrap by position: the transform's first
  // element is the rotation, the rotation's are axis and angle, and the axis's are origin and
  // direction. Optional members missing from the end of an array stay unset, so [] is a valid
  // source and a valid transform. Numbers are normalised too: -45.0 is written as -45.
  expect_round_trips<ImportFeature>(
      "import",
      {
          {R"({"type":"import","source":{"embedded":"m1","name":"bracket.step"}})"},
          {R"({"type":"import","source":{}})"},
          {R"({"type":"import","source":{"path":"../parts/bracket.step","link":true},"bodies":[2,0,2],"transform":{"rotate":{"axis":{"origin":[0,0,0],"direction":[0,0,1]},"angle":90},"translate":[0,0,"h"]},"operation":"cut","target":"b0","skipHidden":false,"placed":true})"},
          {R"({"type":"import","source":{"embedded":"m1"},"bodies":[],"transform":{}})"},
          {R"({"type":"import","source":["m1",null,"b.stp"],"transform":[[[[0,0,0],[1,0,0]],-45.0]]})",
           R"({"type":"import","source":{"embedded":"m1","name":"b.stp"},"transform":{"rotate":{"axis":{"origin":[0,0,0],"direction":[1,0,0]},"angle":-45}}})"},
          {R"({"type":"import","source":[],"transform":[],"bodies":null,"skipHidden":null,"operation":{"new":null}})",
           R"({"type":"import","source":{},"transform":{},"operation":"new"})"},
          {R"({"type":"import","source":{"embedded":"m1"},"transform":{"rotate":[{"origin":[0,0,0],"direction":[0,0,1]},90]}})",
           R"({"type":"import","source":{"embedded":"m1"},"transform":{"rotate":{"axis":{"origin":[0,0,0],"direction":[0,0,1]},"angle":90}}})"},
      });
}

// Members are read in sorted key order, whatever their order in the text, and a missing key is
// reported only once the members present have been read. That is why a bad body list hides an
// absent source.
TEST(ImportBody, RefusalsNameTheFirstFailingMemberOrTheFirstMissingKey) {
  // Body indices must be written as integers within u32: 3.0 is refused although it is whole, 1e2
  // is reported as 100.0, and 4294967296 is one past the largest value. The source may be an empty
  // object but not null, as the member itself is required. Arrays of the wrong length give two
  // different messages: one that is too short names the struct, as for the rotation with 1 of 2
  // elements, while one that is too long gives the expected count, as for the transform with 3.
  expect_refusals<ImportFeature>(
      "import",
      {
          {R"({"type":"import"})", "missing field `source`"},
          {R"({"type":"import","bodies":[0]})", "missing field `source`"},
          // "bodies" sorts before "source": a bad list is reported, not the source.
          {R"({"type":"import","bodies":[1.5]})",
           "invalid type: floating point `1.5`, expected u32"},
          {R"({"type":"import","source":{},"bodies":[3.0]})",
           "invalid type: floating point `3.0`, expected u32"},
          {R"({"type":"import","source":{},"bodies":[-1]})",
           "invalid value: integer `-1`, expected u32"},
          {R"({"type":"import","source":{},"bodies":[4294967296]})",
           "invalid value: integer `4294967296`, expected u32"},
          {R"({"type":"import","source":{},"bodies":[1e2]})",
           "invalid type: floating point `100.0`, expected u32"},
          {R"({"type":"import","source":{},"bodies":2})",
           "invalid type: integer `2`, expected a sequence"},
          {R"({"type":"import","source":"bracket.step"})",
           "invalid type: string \"bracket.step\", expected struct ImportSource"},
          {R"({"type":"import","source":null})",
           "invalid type: null, expected struct ImportSource"},
          {R"({"type":"import","source":{"file":"bracket.step"}})",
           "unknown field `file`, expected one of `embedded`, `path`, `name`, `link`"},
          {R"({"type":"import","source":{"link":"yes"}})",
           "invalid type: string \"yes\", expected a boolean"},
          {R"({"type":"import","source":[null,null,null,null,null]})",
           "invalid length 5, expected 4 elements in sequence"},
          {R"({"type":"import","source":{},"transform":{"rotate":{"angle":90}}})",
           "missing field `axis`"},
          {R"({"type":"import","source":{},"transform":{"rotate":{"axis":{"origin":[0,0,0],"direction":[0,0,1]}}}})",
           "missing field `angle`"},
          {R"({"type":"import","source":{},"transform":{"rotate":[{"origin":[0,0,0],"direction":[0,0,1]}]}})",
           "invalid length 1, expected struct ImportRotate with 2 elements"},
          {R"({"type":"import","source":{},"transform":{"rotate":90}})",
           "invalid type: integer `90`, expected struct ImportRotate"},
          {R"({"type":"import","source":{},"transform":[null,[0,0,1],null]})",
           "invalid length 3, expected 2 elements in sequence"},
          {R"({"type":"import","source":{},"transform":{"scale":2}})",
           "unknown field `scale`, expected `rotate` or `translate`"},
          {R"({"type":"import","source":{},"transform":"none"})",
           "invalid type: string \"none\", expected struct ImportTransform"},
          {R"({"type":"import","source":{},"units":"mm"})",
           "unknown field `units`, expected one of `source`, `bodies`, `transform`, `operation`, "
           "`target`, `skipHidden`, `placed`"},
      });
}

// Comparison covers which members are set as well as their values, so a flag given as false
// differs from one left out.
TEST(ImportBody, EqualityIsByValueAndAbsentIsNotEmptyOrFalse) {
  // Each listed text must read as a value unequal to the first one. The path row holds the same
  // string "m1" as the base text but in another member, so matching strings alone do not make two
  // sources equal.
  expect_one_field_changes_unequal<ImportFeature>(
      "import", R"({"type":"import","source":{"embedded":"m1"}})",
      {
          R"({"type":"import","source":{"embedded":"m1"},"bodies":[]})",
          R"({"type":"import","source":{"embedded":"m1"},"skipHidden":false})",
          R"({"type":"import","source":{"embedded":"m1"},"placed":false})",
          R"({"type":"import","source":{"embedded":"m1"},"transform":{}})",
          R"({"type":"import","source":{"path":"m1"}})",
          R"({"type":"import","source":{"embedded":"m1","link":false}})",
      });
  // This list is checked directly, as a round trip compares only texts. The value must keep 3
  // before 1 and hold 3 twice.
  const auto read =
      read_body<ImportFeature>("import", R"({"type":"import","source":{},"bodies":[3,1,3]})");
  // std::get throws if the read ended in another alternative, which fails the test. The
  // parentheses around the expected value keep the macro from splitting it at the commas inside
  // the braces.
  EXPECT_EQ(std::get<ImportFeature>(read).bodies,
            (std::optional<std::vector<std::uint32_t>>{{3, 1, 3}}));
}

}  // namespace
}  // namespace vantorel::core::part
