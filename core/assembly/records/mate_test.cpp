/*
 * Checks that mates read from object and array forms, take their defaults and write back in one
 * fixed member order. The tables go through the shared helpers, which read each text directly and
 * through a parsed value. A separate loop ties the type tags in the JSON to the names given by
 * mate_type_name. The refusal table pins the exact wording and column, so changing a field, its
 * order or a tag shows up here.
 */
#include "core/assembly/records/mate.hpp"

#include <gtest/gtest.h>

#include "core/assembly/records/testing/record_test_support.hpp"

namespace vantorel::core::assembly {
namespace {

using testing::expect_reads;
using testing::expect_refusals;

TEST(MateTest, ReadsEachFormWithItsDefaults) {
  // Type and a are the only members these rows always supply. An absent id is written as empty
  // text and the two flags as false, while unset optional members are left out, even if the input
  // gave them as null. The array row may stop after four elements because a is the last required
  // member. The final row lists the keys backwards and expects the declared order, with c and d
  // after the numbers.
  expect_reads<Mate>({
      {R"({"type":"fixed","a":{"component":"c1"}})",
       R"({"id":"","type":"fixed","a":{"component":"c1"},"flip":false,"suppressed":false})"},
      {R"(["m1",null,"distance",{"component":"c1","plane":"XY"}])",
       R"({"id":"m1","type":"distance","a":{"component":"c1","plane":"XY"},"flip":false,"suppressed":false})"},
      {R"({"type":{"gear":null},"a":["c1"],"b":["c2"],"ratio":"za/zb","value":null,"name":null})",
       R"({"id":"","type":"gear","a":{"component":"c1"},"b":{"component":"c2"},"ratio":"za/zb","flip":false,"suppressed":false})"},
      {R"({"suppressed":true,"flip":true,"d":["c4"],"c":["c3"],"max":2.5,"min":-1,"value":"w","b":["c2"],"a":["c1"],"type":"width","name":"slot","id":"m7"})",
       R"({"id":"m7","name":"slot","type":"width","a":{"component":"c1"},"b":{"component":"c2"},"value":"w","min":-1,"max":2.5,"c":{"component":"c3"},"d":{"component":"c4"},"flip":true,"suppressed":true})"},
  });
}

TEST(MateTest, EveryTypeTagReadsAndWritesItself) {
  // The list is kept by hand and nothing links it to the enum, so a new mate type needs its tag
  // added here to be covered.
  for (const char* tag : {"coincident", "concentric", "distance", "angle", "parallel", "perpendicular", "tangent",
                          "fixed", "lock", "gear", "rack_pinion", "cam", "symmetric", "width"}) {
    auto mate = base::json::from_text<Mate>(std::string(R"({"type":")") + tag + R"(","a":["c1"]})");
    ASSERT_TRUE(mate) << mate.error().text();
    // Compares the characters, as two C strings with equal text may have different addresses.
    EXPECT_STREQ(mate_type_name(mate.value().type), tag);
  }
}

// The tail shared by unknown-type refusals; the tags stand in the order in which the reader lists
// them.
constexpr const char* kTypes =
    "expected one of `coincident`, `concentric`, `distance`, `angle`, `parallel`, `perpendicular`, `tangent`, "
    "`fixed`, `lock`, `gear`, `rack_pinion`, `cam`, `symmetric`, `width`";

TEST(MateTest, RefusesWithTheReadersSentences) {
  // These strings must be named locals: the rows store bare pointers from c_str(), which have to
  // stay valid until the helper returns. Column 14 is the closing quote of "Gear", and the two
  // rows using the text begin alike up to there.
  const std::string gear = std::string("unknown variant `Gear`, ") + kTypes;
  const std::string gear_text = gear + " at line 1 column 14";
  // For a short array the reported length is the index of the first required element that is
  // missing, not the number of elements given. ["m1"] has one element but reports 2: name at index
  // 1 may be absent, type at index 2 may not. With three elements, a at index 3 is missing, hence
  // 3. For a long array the length is the real one, 14 against 13 members. Some malformed types
  // also give different sentences on the two paths, so both columns need updating together.
  expect_refusals<Mate>({
      {R"({"id":"m1"})", "missing field `type` at line 1 column 11", "missing field `type`"},
      {R"({"type":"lock"})", "missing field `a` at line 1 column 15", "missing field `a`"},
      {R"(["m1",null,"distance"])", "invalid length 3, expected struct Mate with 13 elements at line 1 column 22",
       "invalid length 3, expected struct Mate with 13 elements"},
      {R"(["m1"])", "invalid length 2, expected struct Mate with 13 elements at line 1 column 6",
       "invalid length 2, expected struct Mate with 13 elements"},
      {R"(["",null,"cam",["c1"],null,null,null,null,null,null,null,false,false,1])",
       "trailing characters at line 1 column 70", "invalid length 14, expected fewer elements in array"},
      {"true", "invalid type: boolean `true`, expected struct Mate at line 1 column 4",
       "invalid type: boolean `true`, expected struct Mate"},
      {R"({"type":"Gear","a":["c1"]})", gear_text.c_str(), gear.c_str()},
      {R"({"type":{"gear":1},"a":["c1"]})", "invalid type: integer `1`, expected unit at line 1 column 17",
       "invalid type: integer `1`, expected unit"},
      {R"({"type":{},"a":["c1"]})", "expected value at line 1 column 10",
       "invalid value: map, expected map with a single key"},
      {R"({"type":{"gear":null,"cam":null},"a":["c1"]})", "expected value at line 1 column 20",
       "invalid value: map, expected map with a single key"},
      {R"({"type":3,"a":["c1"]})", "expected value at line 1 column 9",
       "invalid type: integer `3`, expected string or map"},
      {R"({"type":"cam","a":5})", "invalid type: integer `5`, expected struct MateRef at line 1 column 19",
       "invalid type: integer `5`, expected struct MateRef"},
      {R"({"type":"cam","a":["c1"],"flip":null})", "invalid type: null, expected a boolean at line 1 column 36",
       "invalid type: null, expected a boolean"},
      {R"({"type":"cam","a":["c1"],"id":null})", "invalid type: null, expected a string at line 1 column 34",
       "invalid type: null, expected a string"},
      {R"({"type":"cam","a":["c1"],"value":true})",
       "data did not match any variant of untagged enum Expr at line 1 column 38",
       "data did not match any variant of untagged enum Expr"},
      {R"({"type":"cam","a":["c1"],"Ratio":1})",
       "unknown field `Ratio`, expected one of `id`, `name`, `type`, `a`, `b`, `value`, `min`, `max`, `ratio`, `c`, "
       "`d`, `flip`, `suppressed` at line 1 column 32",
       "unknown field `Ratio`, expected one of `id`, `name`, `type`, `a`, `b`, `value`, `min`, `max`, `ratio`, `c`, "
       "`d`, `flip`, `suppressed`"},
      {R"({"type":"cam","a":["c1"],"type":"lock"})", "duplicate field `type` at line 1 column 31", ""},
      // A value visits its keys in key order: `a` is refused before `type`.
      {R"({"type":"Gear","a":5})", gear_text.c_str(), "invalid type: integer `5`, expected struct MateRef"},
  });
}

}  // namespace
}  // namespace vantorel::core::assembly
