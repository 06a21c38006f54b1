// Extrude bodies: what reads, what is written back, what is refused.
#include "core/part/features/extrude.hpp"

#include <gtest/gtest.h>

#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

// Reading checks the shape of each member, not whether the members make sense together: a body
// with a sketch and no distance reads, and a distance such as "thickness" is kept as an expression
// text.
TEST(ExtrudeBody, ReadsAndWritesItsCanonicalText) {
  // Written order comes from the record, not from the input: target, operation, type, distance,
  // sketch comes back as type, sketch, distance, operation, target. In the null row `distance`,
  // `through` and `target` vanish and 10.0 becomes 10, whereas a given `through` of false is kept
  // because it was set.
  test_support::expect_round_trips<Extrude>(
      "extrude",
      {
          {R"({"type":"extrude","sketch":"s1"})"},
          {R"({"type":"extrude","sketch":"s1","distance":"thickness","direction":"symmetric"})"},
          {R"({"type":"extrude","sketch":"s1","distance":10,"direction":"reverse","through":false,"draftAngle":-2.5,)"
           R"("operation":"cut","target":"b0"})"},
          // Members in any order, enumerations as single-key objects, numbers
          // with needless digits, null optionals: all give the canonical text.
          {R"({"target":"b1","operation":{"cut":{}},"type":"extrude","distance":2.50,"sketch":"s1"})",
           R"({"type":"extrude","sketch":"s1","distance":2.5,"operation":"cut","target":"b1"})"},
          {R"({"type":"extrude","sketch":"s1","distance":null,"through":null,"target":null,"direction":{"reverse":null},)"
           R"("draftAngle":10.0})",
           R"({"type":"extrude","sketch":"s1","direction":"reverse","draftAngle":10})"},
          // A member repeated in the text holds its last value.
          {R"({"type":"extrude","sketch":"s1","distance":1,"distance":7})",
           R"({"type":"extrude","sketch":"s1","distance":7})"},
      });
}

// Members are visited by sorted name, not in the order of the text or of the record. When a row
// holds more than one fault, the expected message is that of the name that sorts first, so adding
// a second fault to a row can change its text.
TEST(ExtrudeBody, RefusesWithTheFirstFailureInKeyOrder) {
  // The body with `draftAngle` and `Zz` has three faults: a wrong type, an unknown key and no
  // `sketch`. "Z" sorts before "d", so `Zz` is met first and the other two are not reported. A
  // null `sketch` is refused as a non-string because the member is required, while null for an
  // optional member reads as absent.
  test_support::expect_refusals<Extrude>(
      "extrude",
      {
          {R"({"type":"extrude","sketch":"s1","depth":5})",
           "unknown field `depth`, expected one of `sketch`, `distance`, `direction`, `through`, "
           "`draftAngle`, "
           "`operation`, `target`"},
          {R"({"type":"extrude"})", "missing field `sketch`"},
          // Unknown keys are refused before required keys are tested; upper
          // case sorts first.
          {R"({"type":"extrude","draftAngle":true,"Zz":1})",
           "unknown field `Zz`, expected one of `sketch`, `distance`, `direction`, `through`, "
           "`draftAngle`, "
           "`operation`, `target`"},
          // "direction" sorts before "distance".
          {R"({"type":"extrude","sketch":"s1","distance":true,"direction":"Normal"})",
           "unknown variant `Normal`, expected one of `normal`, `reverse`, `symmetric`"},
          {R"({"type":"extrude","sketch":"s1","distance":true})",
           "data did not match any variant of untagged enum Expr"},
          {R"({"type":"extrude","sketch":5})", "invalid type: integer `5`, expected a string"},
          {R"({"type":"extrude","sketch":null})", "invalid type: null, expected a string"},
          {R"({"type":"extrude","sketch":"s1","through":1})",
           "invalid type: integer `1`, expected a boolean"},
          {R"({"type":"extrude","sketch":"s1","operation":{"cut":1}})",
           "invalid type: integer `1`, expected unit"},
          {R"({"type":"extrude","sketch":"s1","operation":{}})",
           "invalid value: map, expected map with a single key"},
          {R"({"type":"extrude","sketch":"s1","operation":["cut"]})",
           "invalid type: sequence, expected string or map"},
          {R"({"type":"extrude","sketch":"s1","operation":"Cut"})",
           "unknown variant `Cut`, expected one of `new`, `add`, `cut`, `intersect`"},
      });
}

// The base text sets all seven fields, and each variant changes or drops exactly one. A field
// added to the record belongs in the base text and in a variant of its own.
TEST(ExtrudeBody, EqualityTellsEveryFieldApart) {
  // Equality compares what was written, not what it means. The number 10 differs from the text
  // "10", and dropping the direction "normal" gives an unequal body although regeneration treats
  // an absent direction as normal.
  test_support::expect_one_field_changes_unequal<Extrude>(
      "extrude",
      R"({"type":"extrude","sketch":"s1","distance":10,"direction":"normal","through":false,"draftAngle":1,)"
      R"("operation":"add","target":"b0"})",
      {
          R"({"type":"extrude","sketch":"s2","distance":10,"direction":"normal","through":false,"draftAngle":1,)"
          R"("operation":"add","target":"b0"})",
          R"({"type":"extrude","sketch":"s1","distance":"10","direction":"normal","through":false,"draftAngle":1,)"
          R"("operation":"add","target":"b0"})",
          R"({"type":"extrude","sketch":"s1","distance":10,"through":false,"draftAngle":1,)"
          R"("operation":"add","target":"b0"})",
          R"({"type":"extrude","sketch":"s1","distance":10,"direction":"normal","draftAngle":1,)"
          R"("operation":"add","target":"b0"})",
          R"({"type":"extrude","sketch":"s1","distance":10,"direction":"normal","through":false,"draftAngle":-1,)"
          R"("operation":"add","target":"b0"})",
          R"({"type":"extrude","sketch":"s1","distance":10,"direction":"normal","through":false,"draftAngle":1,)"
          R"("operation":"new","target":"b0"})",
          R"({"type":"extrude","sketch":"s1","distance":10,"direction":"normal","through":false,"draftAngle":1,)"
          R"("operation":"add"})",
      });
}

}  // namespace
}  // namespace vantorel::core::part
