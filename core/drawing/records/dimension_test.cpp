/*
 * Checks the JSON forms of dimensions and tolerances and the choice of the next free id. Two
 * tables drive most of it: one pairs accepted input with the canonical text it is written back as,
 * the other pairs refused input with the messages expected from text and from a parsed value. Both
 * go to shared helpers together with payload, which supplies the parsed-value route. The refusal
 * messages spell out key lists, variant names and columns, so a change to a record description
 * shows up here as well.
 */
#include "core/drawing/records/dimension.hpp"

#include <gtest/gtest.h>

#include "core/drawing/records/testing/record_test_support.hpp"

namespace vantorel::core::drawing {
namespace {

using testing::expect_reads;
using testing::expect_refusals;

// Gives the table helpers the parsed-value entry point as a plain function; its errors are strings
// that begin with "invalid dimension: " and carry no line or column.
base::Result<Dimension, std::string> payload(const json::Value& v) { return Dimension::from_json_value(v); }

// The keys stand in the order of the record's fields, so adding or moving a field there means
// editing this text too.
constexpr const char* kKeys =
    "expected one of `id`, `view`, `kind`, `refs`, `value`, `text`, `position`, `decimals`, `axis`, `tolerance`";

TEST(Dimension, ReadsEveryAcceptedFormAndWritesItsCanonicalForm) {
  // In each row the second text is what the first is written back as. Nulls for optional members
  // count as unset and disappear, integers for double members gain a decimal point (99 becomes
  // 99.0), keys return to record order, and a missing id comes out as an empty string. The fit "
  // h7 " keeps its spaces, and 255 is the largest decimals value a u8 holds.
  expect_reads<Dimension>(
      {
          {R"({"view":"front","kind":"horizontal","refs":["b0:e7.start","b0:e9.end"]})",
           R"({"id":"","view":"front","kind":"horizontal","refs":["b0:e7.start","b0:e9.end"]})"},
          {R"({"view":"v","kind":{"angle":null},"refs":[],"decimals":255,"position":[10,20]})",
           R"({"id":"","view":"v","kind":"angle","refs":[],"position":[10.0,20.0],"decimals":255})"},
          {R"({"view":"v","kind":"linear","refs":[],"value":null,"text":null,"decimals":null,"axis":null,"tolerance":null})",
           R"({"id":"","view":"v","kind":"linear","refs":[]})"},
          {R"(["d7","front","linear",["b0:e3"]])", R"({"id":"d7","view":"front","kind":"linear","refs":["b0:e3"]})"},
          {R"({"view":"v","kind":"ordinate","refs":["a","b"],"axis":"y","value":99})",
           R"({"id":"","view":"v","kind":"ordinate","refs":["a","b"],"value":99.0,"axis":"y"})"},
          {R"({"view":"v","kind":"linear","refs":[],"tolerance":["deviation",null,0.1,-0.05]})",
           R"({"id":"","view":"v","kind":"linear","refs":[],"tolerance":{"type":"deviation","upper":0.1,"lower":-0.05}})"},
          {R"({"view":"v","kind":"linear","refs":[],"tolerance":["basic"]})",
           R"({"id":"","view":"v","kind":"linear","refs":[],"tolerance":{"type":"basic"}})"},
          {R"({"view":"v","kind":"linear","refs":[],"tolerance":{"type":{"symmetric":null},"value":1}})",
           R"({"id":"","view":"v","kind":"linear","refs":[],"tolerance":{"type":"symmetric","value":1.0}})"},
          {R"({"view":"v","kind":"linear","refs":[],"tolerance":{"type":"fit","fit":" h7 ","show":null}})",
           R"({"id":"","view":"v","kind":"linear","refs":[],"tolerance":{"type":"fit","fit":" h7 "}})"},
          {R"({"view":"v","kind":"linear","refs":[],"tolerance":{"show":"limits","decimals":3,"lower":1e-3,"upper":2,"value":0.5,"fit":"H7","type":"limits"}})",
           R"({"id":"","view":"v","kind":"linear","refs":[],"tolerance":{"type":"limits","value":0.5,"upper":2.0,"lower":0.001,"fit":"H7","show":"limits","decimals":3}})"},
      },
      payload);
}

TEST(Dimension, RefusesMalformedValuesWithTheMappingsReasons) {
  // The unknown-key message is built once and then extended, since the text route adds a position
  // and the value route a prefix.
  const std::string label = std::string("unknown field `label`, ") + kKeys;
  // Column 8 is the closing quote of the key in {"label", so the position points at the key and
  // not at its value.
  const std::string label_text = label + " at line 1 column 8";
  const std::string label_value = "invalid dimension: " + label;
  const char* tol_keys = "expected one of `type`, `value`, `upper`, `lower`, `fit`, `show`, `decimals`";
  const std::string extra = std::string("unknown field `extra`, ") + tol_keys;
  // The column is counted in the whole text: 50 characters before the tolerance's value, 16 for
  // {"type":"basic", and 7 for "extra" with its quotes make 73.
  const std::string extra_text = extra + " at line 1 column 73";
  const std::string extra_value = "invalid dimension: " + extra;
  // Each row holds the input, the refusal from text and the one from a parsed value. The two may
  // differ in more than the position: eight tolerance elements give "trailing characters" at
  // column 80, where the eighth stands, but "invalid length 8" from a value. A u8 refuses 2.0
  // although it is whole, and 256 and -1 as out of range. An array form may stop early once its
  // required elements are there, so ["d7","front"] fails for lack of kind and refs.
  expect_refusals<Dimension>(
      {
          {R"({"label":"x","view":"v","kind":"linear","refs":[]})", label_text.c_str(), label_value.c_str()},
          {R"({"view":"v","kind":"linear","refs":[],"decimals":2.0})",
           "invalid type: floating point `2.0`, expected u8 at line 1 column 52",
           "invalid dimension: invalid type: floating point `2.0`, expected u8"},
          {R"({"view":"v","kind":"linear","refs":[],"decimals":256})",
           "invalid value: integer `256`, expected u8 at line 1 column 52",
           "invalid dimension: invalid value: integer `256`, expected u8"},
          {R"({"view":"v","kind":"linear","refs":[],"decimals":-1})",
           "invalid value: integer `-1`, expected u8 at line 1 column 51",
           "invalid dimension: invalid value: integer `-1`, expected u8"},
          {R"({"view":"v","kind":"Angle","refs":[]})",
           "unknown variant `Angle`, expected one of `linear`, `horizontal`, `vertical`, `radius`, `diameter`, `angle`, `ordinate` at line 1 column 26",
           "invalid dimension: unknown variant `Angle`, expected one of `linear`, `horizontal`, `vertical`, `radius`, `diameter`, `angle`, `ordinate`"},
          {R"({"view":"v","kind":{"angle":1},"refs":[]})", "invalid type: integer `1`, expected unit at line 1 column 29",
           "invalid dimension: invalid type: integer `1`, expected unit"},
          {R"({"view":"v","kind":"linear","refs":[],"position":[10]})",
           "invalid length 1, expected an array of length 2 at line 1 column 53",
           "invalid dimension: invalid length 1, expected an array of length 2"},
          {R"({"id":null,"view":"v","kind":"linear","refs":[]})", "invalid type: null, expected a string at line 1 column 10",
           "invalid dimension: invalid type: null, expected a string"},
          {R"({"view":"v","kind":"linear"})", "missing field `refs` at line 1 column 28",
           "invalid dimension: missing field `refs`"},
          {R"(["d7","front"])", "invalid length 2, expected struct Dimension with 10 elements at line 1 column 14",
           "invalid dimension: invalid length 2, expected struct Dimension with 10 elements"},
          {R"({"view":"v","kind":"linear","refs":[],"tolerance":[]})",
           "invalid length 0, expected struct Tolerance with 7 elements at line 1 column 52",
           "invalid dimension: invalid length 0, expected struct Tolerance with 7 elements"},
          {R"({"view":"v","kind":"linear","refs":[],"tolerance":["basic",1,2,3,"f","class",2,8]})",
           "trailing characters at line 1 column 80",
           "invalid dimension: invalid length 8, expected fewer elements in array"},
          {R"({"view":"v","kind":"linear","refs":[],"tolerance":{"type":"basic","extra":1}})", extra_text.c_str(),
           extra_value.c_str()},
          {R"({"view":"v","kind":"linear","refs":[],"tolerance":{"type":"Symmetric"}})",
           "unknown variant `Symmetric`, expected one of `symmetric`, `deviation`, `limits`, `fit`, `basic`, `reference` at line 1 column 69",
           "invalid dimension: unknown variant `Symmetric`, expected one of `symmetric`, `deviation`, `limits`, `fit`, `basic`, `reference`"},
          {R"({"view":"v","kind":"linear","refs":[],"tolerance":{"type":null}})", "expected value at line 1 column 59",
           "invalid dimension: invalid type: null, expected string or map"},
          {R"({"view":"v","kind":"linear","refs":[],"tolerance":{"value":1}})", "missing field `type` at line 1 column 61",
           "invalid dimension: missing field `type`"},
          {R"({"view":"v","kind":"linear","refs":[],"tolerance":5})",
           "invalid type: integer `5`, expected struct Tolerance at line 1 column 51",
           "invalid dimension: invalid type: integer `5`, expected struct Tolerance"},
          {R"({"view":"v","kind":"linear","refs":[],"tolerance":{"type":"basic","type":"fit"}})",
           "duplicate field `type` at line 1 column 72", ""},
      },
      payload);
}

TEST(Tolerance, ReadsNullAsNoneAndWritesItselfIntoItsDimension) {
  // Null is an accepted input, so the result succeeds while the optional inside stays empty.
  auto none = Tolerance::from_json_value(json::Value(nullptr));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none.value().has_value());
  auto text = Tolerance::deserialize(R"({"type":"reference"})");
  // Both layers are tested, the result and then the optional, because the dereference below needs
  // a value in each.
  ASSERT_TRUE(text && text.value());
  // The target has to start as an object, since to_json_value leaves any other value untouched.
  json::Value dimension = json::Map{};
  Tolerance::to_json_value(dimension, *text.value());
  EXPECT_EQ(json::to_text(dimension), R"({"tolerance":{"type":"reference"}})");
  // The bare name of a tolerance type is not a tolerance, although the array form ["basic"] is
  // one.
  EXPECT_FALSE(Tolerance::from_json_value(json::Value("basic")));
}

TEST(Dimension, DeserializeListRefusesTheWholeListForOneBadElement) {
  auto ok = Dimension::deserialize_list(R"([{"view":"v","kind":"radius","refs":["b0:e1"]}])");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok.value().size(), 1u);
  // The first element is valid, yet the result holds the error and no partial list.
  auto bad = Dimension::deserialize_list(R"([{"view":"v","kind":"radius","refs":[]},{"view":"v"}])");
  ASSERT_FALSE(bad);
  // Column 52 is the closing brace of the second element, where the lack of kind becomes certain:
  // 1 for the bracket, 38 for the first element, 1 for the comma and 12 for the second.
  EXPECT_EQ(bad.error().text(), "missing field `kind` at line 1 column 52");
  // No dimensions still give an array, not null or empty text.
  EXPECT_EQ(write_dimensions_json({}), "[]");
}

TEST(NextDimensionId, TakesTheSmallestFreeNumberAmongDimensionIdsOnly) {
  // Builds dimensions that differ in id alone; the other members stay at their defaults, as the id
  // search reads nothing else.
  const auto with_ids = [](std::initializer_list<const char*> ids) {
    std::vector<Dimension> out;
    for (const char* id : ids) {
      Dimension d;
      d.id = id;
      out.push_back(d);
    }
    return out;
  };
  EXPECT_EQ(next_dimension_id({}), "d1");
  // The gap is filled: 1 and 2 are taken and 3 is free, so the taken 4 does not push the answer to
  // 5.
  EXPECT_EQ(next_dimension_id(with_ids({"d1", "d2", "d4"})), "d3");
  // Ids are compared as whole texts, so a capital D, a leading zero or another letter leaves d1
  // free.
  EXPECT_EQ(next_dimension_id(with_ids({"D1", "d01", "v1"})), "d1");
  EXPECT_EQ(next_dimension_id(with_ids({"d2"})), "d1");
}

}  // namespace
}  // namespace vantorel::core::drawing
