// Edge selectors as they stand in a fillet body: what reads, what is
// written back, what is refused.
#include "core/part/features/edge_selector.hpp"

#include <gtest/gtest.h>

#include "core/part/features/fillet.hpp"
#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

// The selector is read inside a fillet because the helpers work on a tagged feature body. The
// outer `radius` of 1 belongs to the fillet and is separate from the selector's own `radius`
// filter.
TEST(EdgeSelectorInAFillet, ReadsAndWritesItsCanonicalText) {
  // In the array form [null,"X",null,"min_x"], the nulls skip `all` and `type`, "X" lands in
  // `parallel` and "min_x" in `plane`; `radius`, `near` and `ids` have no element and stay absent.
  // The id 4294967295 is 2^32 - 1, the largest a 32-bit unsigned id can hold.
  test_support::expect_round_trips<Fillet>(
      "fillet",
      {
          {R"({"type":"fillet","edges":{},"radius":1})"},
          // A given false, and a given empty list, are kept as written.
          {R"({"type":"fillet","edges":{"all":false},"radius":1})"},
          {R"({"type":"fillet","edges":{"near":[]},"radius":1})"},
          {R"({"type":"fillet","edges":{"all":true,"parallel":"Z","type":"circle","plane":"max_z","radius":2.5,)"
           R"("near":[[0,0,10],[1,"y",2]],"ids":[0,7,4294967295]},"radius":1})"},
          // The array form: values in key order, nulls and missing tails absent.
          {R"({"type":"fillet","edges":[true],"radius":1})",
           R"({"type":"fillet","edges":{"all":true},"radius":1})"},
          {R"({"type":"fillet","edges":[null,"X",null,"min_x"],"radius":1})",
           R"({"type":"fillet","edges":{"parallel":"X","plane":"min_x"},"radius":1})"},
          {R"({"type":"fillet","edges":[],"radius":1})",
           R"({"type":"fillet","edges":{},"radius":1})"},
          {R"({"type":"fillet","edges":{"type":{"line":{}},"radius":3.0,"ids":null},"radius":1})",
           R"({"type":"fillet","edges":{"type":"line","radius":3},"radius":1})"},
      });
}

// Null is accepted for the selector's members, where it means absent, but not for `edges` itself:
// the fillet needs an object or an array there, and {} is the way to write a selector that sets
// nothing.
TEST(EdgeSelectorInAFillet, RefusesWithTheRecordsTexts) {
  // The id rows mark the borders of the range: -1 lies below it, 4294967296 is one past the top,
  // and 3.0 is refused for being a floating point number although its value is whole. In the
  // eight-element array the surplus element is a null, and it still counts towards the length, so
  // it is refused against the seven fields.
  test_support::expect_refusals<Fillet>(
      "fillet",
      {
          {R"({"type":"fillet","edges":{"type":"arc"},"radius":1})",
           "unknown variant `arc`, expected one of `line`, `circle`, `curve`"},
          {R"({"type":"fillet","edges":{"plane":"top"},"radius":1})",
           "unknown variant `top`, expected one of `max_x`, `min_x`, `max_y`, `min_y`, `max_z`, "
           "`min_z`"},
          {R"({"type":"fillet","edges":{"parallel":"x"},"radius":1})",
           "unknown variant `x`, expected one of `X`, `Y`, `Z`"},
          {R"({"type":"fillet","edges":{"ids":[-1]},"radius":1})",
           "invalid value: integer `-1`, expected u32"},
          {R"({"type":"fillet","edges":{"ids":[4294967296]},"radius":1})",
           "invalid value: integer `4294967296`, expected u32"},
          {R"({"type":"fillet","edges":{"ids":[3.0]},"radius":1})",
           "invalid type: floating point `3.0`, expected u32"},
          {R"({"type":"fillet","edges":{"all":1},"radius":1})",
           "invalid type: integer `1`, expected a boolean"},
          {R"({"type":"fillet","edges":{"near":[[1,2]]},"radius":1})",
           "invalid length 2, expected an array of length 3"},
          {R"({"type":"fillet","edges":{"edge":1},"radius":1})",
           "unknown field `edge`, expected one of `all`, `parallel`, `type`, `plane`, `radius`, "
           "`near`, `ids`"},
          {R"({"type":"fillet","edges":[true,null,null,null,null,null,null,null],"radius":1})",
           "invalid length 8, expected 7 elements in sequence"},
          {R"({"type":"fillet","edges":null,"radius":1})",
           "invalid type: null, expected struct EdgeSelector"},
          {R"({"type":"fillet","edges":"all","radius":1})",
           "invalid type: string \"all\", expected struct EdgeSelector"},
          {R"({"type":"fillet","edges":5,"radius":1})",
           "invalid type: integer `5`, expected struct EdgeSelector"},
      });
}

// The first group sets each of the seven fields alone against an empty selector, mostly to values
// such as false, 0 or [] that could be mistaken for absent. A new selector field needs a variant
// here, or a comparison that skips it would go unnoticed.
TEST(EdgeSelectorInAFillet, EqualityTellsGivenFromAbsent) {
  test_support::expect_one_field_changes_unequal<Fillet>(
      "fillet", R"({"type":"fillet","edges":{},"radius":1})",
      {
          R"({"type":"fillet","edges":{"all":false},"radius":1})",
          R"({"type":"fillet","edges":{"parallel":"X"},"radius":1})",
          R"({"type":"fillet","edges":{"type":"curve"},"radius":1})",
          R"({"type":"fillet","edges":{"plane":"min_z"},"radius":1})",
          R"({"type":"fillet","edges":{"radius":0},"radius":1})",
          R"({"type":"fillet","edges":{"near":[]},"radius":1})",
          R"({"type":"fillet","edges":{"ids":[]},"radius":1})",
      });
  // Lists compare element by element: a repeated point makes `near` different, and [1,2] differs
  // from [2,1] although both name the same edges. Code that compares selectors must not expect set
  // semantics.
  test_support::expect_one_field_changes_unequal<Fillet>(
      "fillet", R"({"type":"fillet","edges":{"near":[[0,0,0]],"ids":[1,2]},"radius":1})",
      {
          R"({"type":"fillet","edges":{"near":[[0,0,0],[0,0,0]],"ids":[1,2]},"radius":1})",
          R"({"type":"fillet","edges":{"near":[[0,0,0]],"ids":[2,1]},"radius":1})",
      });
}

}  // namespace
}  // namespace vantorel::core::part
