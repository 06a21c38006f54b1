/*
 * Feeds the drag reader a table of JSON texts in object and array form and compares each refusal
 * word for word. A last block checks that the values land in the right fields, which the table
 * does not look at.
 */
#include "shell/commands/sketches/drag_spec.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::shell::commands::sketches {
namespace {

TEST(DragSpecReader, BothFormsAndTheirRefusals) {
  struct Case {
    const char* text;
    const char* refusal;  // nullptr: reads
  };
  // The array form may leave out grab, yet one element is too few and four are too many, even when
  // the third is null. A point needs exactly two numbers.
  const Case cases[] = {
      {"null", nullptr},
      {R"({"entityId":"l1.start","point":[1,2]})", nullptr},
      {R"({"point":[1,2.5],"entityId":"l1","grab":[0,0]})", nullptr},
      {R"({"entityId":"l1","point":[1,2],"grab":null})", nullptr},
      {R"(["l1",[1,2]])", nullptr},
      {R"(["l1",[1,2],[3,4]])", nullptr},
      {R"(["l1"])", "invalid length 1, expected struct DragSpec with 3 elements"},
      {R"(["l1",[1,2],null,4])", "invalid length 4, expected fewer elements in array"},
      {R"({"entityId":"l1","point":[1,2],"speed":3})", "unknown field `speed`, expected one of `entityId`, `point`, `grab`"},
      {R"({"entityId":"l1"})", "missing field `point`"},
      {R"({"entityId":"l1","point":[1,2,3]})", "invalid length 3, expected fewer elements in array"},
      {R"({"entityId":"l1","point":[1]})", "invalid length 1, expected an array of length 2"},
      {R"({"entityId":7,"point":[1,2]})", "invalid type: integer `7`, expected a string"},
      {"\"l1\"", "invalid type: string \"l1\", expected struct DragSpec"},
  };
  for (const Case& c : cases) {
    const auto value = base::json::parse(c.text);
    ASSERT_TRUE(value) << c.text;
    const auto read = read_drag_spec(*value);
    if (c.refusal == nullptr) {
      // The streamed text is evaluated only when the check fails, so error() is not called on a
      // successful read.
      EXPECT_TRUE(read) << c.text << ": " << read.error();
    } else {
      // Stops the test here, since the next line needs an error to read.
      ASSERT_FALSE(read) << c.text;
      EXPECT_EQ(read.error(), c.refusal) << c.text;
    }
  }
  // The first value() after the reader opens the result, the second the optional drag inside.
  const auto full = read_drag_spec(base::json::parse(R"(["l1",[1,2],[3,4]])").value()).value().value();
  EXPECT_EQ(full.entity_id, "l1");
  EXPECT_EQ(full.point, (std::array<double, 2>{1, 2}));
  EXPECT_EQ(full.grab, (std::array<double, 2>{3, 4}));
  EXPECT_FALSE(read_drag_spec(base::json::Value()).value().has_value());
}

}  // namespace
}  // namespace vantorel::shell::commands::sketches
