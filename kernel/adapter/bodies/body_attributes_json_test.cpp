/*
 * Checks the JSON text of attribute tables from three sides: the exact text written for each kind
 * of payload, input forms that are accepted and rewritten in the standard form, and malformed
 * input with the exact message it must produce. Most cases fill only the face table and leave the
 * other four empty through a shared helper. Since whole strings are compared, a change in number
 * formatting, member order or error wording shows up here.
 */
#include "kernel/adapter/bodies/body_attributes_json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantorel::kernel::adapter::bodies {
namespace {

namespace json = base::json;
using topology::Attribute;
using topology::AttributeValue;
using topology::SolidAttributes;

// Even when empty, each of the five tables is written with its "attrs" member.
constexpr const char* kEmptyTables =
    R"({"vertices":{"attrs":{}},"edges":{"attrs":{}},"faces":{"attrs":{}},"trim_curves":{"attrs":{}},)"
    R"("iso_parameters":{"attrs":{}}})";

// Puts the given text in as the face table, unchecked, so a case can also pass malformed text.
std::string with_faces(const std::string& faces) {
  return R"({"vertices":{"attrs":{}},"edges":{"attrs":{}},"faces":)" + faces +
         R"(,"trim_curves":{"attrs":{}},"iso_parameters":{"attrs":{}}})";
}

// Names and identifiers are inserted out of order on purpose: "b" before "a", and 10 before 9. The
// expected text therefore shows that the order comes from the maps and not from insertion.
TEST(BodyAttributesText, WritesNamesInByteOrderIdsInNumericOrderAndEveryPayload) {
  SolidAttributes a;
  Attribute& b = a.faces.attrs["b"];
  b.values[10] = AttributeValue(std::in_place_index<0>, 0.1f);
  b.values[9] = AttributeValue(std::in_place_index<1>, 0.1);
  Attribute& first = a.faces.attrs["a"];
  // The negative zero must keep its sign in the text. The comparison of objects at the end could
  // not detect its loss, because -0.0 equals 0.0.
  first.values[0] = AttributeValue(std::in_place_index<2>, std::array<double, 3>{1, -0.0, 2.5});
  first.values[1] = AttributeValue(std::in_place_index<3>, std::array<float, 4>{0.1f, 0.2f, 1.0f, 0.0f});
  first.values[2] = AttributeValue(std::in_place_index<4>, true);
  first.values[3] = AttributeValue(std::in_place_index<5>, std::string("q\"\\\n"));
  // This is 2^64 − 1, the largest identifier the parser accepts.
  first.values[18446744073709551615u] = AttributeValue(std::in_place_index<6>, std::vector<std::uint64_t>{3, 1, 3});
  // Indexing alone creates an attribute without values. It must still be written, and its name
  // sorts between "a" and "b".
  a.faces.attrs["ab"];
  const std::string text = json::to_text(a);
  EXPECT_EQ(text, with_faces(R"({"attrs":{"a":{"values":{"0":{"Vec3":[1.0,-0.0,2.5]},"1":{"Color":[0.1,0.2,1.0,0.0]},)"
                             R"("2":{"Bool":true},"3":{"String":"q\"\\\n"},"18446744073709551615":{"IdSet":[3,1,3]}}},)"
                             R"("ab":{"values":{}},"b":{"values":{"9":{"F64":0.1},"10":{"F32":0.1}}}}})"));
  auto back = json::from_text<SolidAttributes>(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(back.value(), a);
  EXPECT_FALSE(a.empty());
}

// Each row is read and written again, and the result is compared as text, so the input may differ
// in form from the output.
TEST(BodyAttributesText, ReadsEitherFormAndKeepsTheLaterOfTwoEntries) {
  struct Case {
    std::string text;
    std::string written;
  };
  // The second row gives records as arrays in field order, has an unknown "note" member that is
  // skipped, and repeats identifier 7, of which the later value 2 stays. In the third row the
  // second "n" replaces the first entirely, so identifier 0 is gone instead of being merged. The
  // fourth shows that 1e39 is fine as a double and that the largest float is still accepted.
  const Case cases[] = {
      {kEmptyTables, kEmptyTables},
      {R"([[{}],[{}],[{"n":[{"7":{"F64":1},"7":{"F64":2}}]}],[{}],{"attrs":{},"note":[1,{"x":2}]}])",
       with_faces(R"({"attrs":{"n":{"values":{"7":{"F64":2.0}}}}})")},
      {with_faces(R"({"attrs":{"n":{"values":{"0":{"F32":1}}},"n":{"values":{}}}})"),
       with_faces(R"({"attrs":{"n":{"values":{}}}})")},
      {with_faces(R"({"attrs":{"n":{"values":{"1":{"F64":1e39},"2":{"F32":3.4028235e38}}}}})"),
       with_faces(R"({"attrs":{"n":{"values":{"1":{"F64":1e39},"2":{"F32":3.4028235e38}}}}})")},
      // Singles keep their own digits and their own switch to an exponent.
      {with_faces(R"({"attrs":{"n":{"values":{"1":{"F32":1e13},"2":{"F32":0.000005},"3":{"F32":1e15}}}}})"),
       with_faces(R"({"attrs":{"n":{"values":{"1":{"F32":1e13},"2":{"F32":0.000005},"3":{"F32":1e15}}}}})")},
  };
  for (const Case& c : cases) {
    auto read = json::from_text<SolidAttributes>(c.text);
    ASSERT_TRUE(read) << c.text << "\n" << read.error().text();
    EXPECT_EQ(json::to_text(read.value()), c.written) << c.text;
  }
}

// The rows move inward from missing or repeated members, through bad identifiers, to bad kinds and
// payloads.
TEST(BodyAttributesText, RefusesMalformedTablesNamingWhatWasExpected) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The identifier rows cover a sign, a leading zero, an exponent and 2^64, one more than the
  // largest value that fits. Kind names are case-sensitive, so "bool" is unknown. The
  // single-precision row expects 1e39 spelled out as a 1 with 39 zeros, because the message prints
  // the number without an exponent.
  const Case cases[] = {
      {"{}", "missing field `vertices`"},
      {"[[{}],[{}],[{}],[{}]]", "invalid length 4, expected struct SolidAttributes with 5 elements"},
      {R"([{"attrs":{}},{"attrs":{}},{"attrs":{},"attrs":{}},{"attrs":{}},{"attrs":{}}])", "duplicate field `attrs`"},
      {with_faces("{}"), "missing field `attrs`"},
      {with_faces(R"({"attrs":[]})"), "invalid type: sequence, expected a map"},
      {with_faces(R"({"attrs":{"n":{"values":{"+1":{"Bool":true}}}}})"),
       R"(invalid value: string "+1", expected an element identifier (a decimal u64))"},
      {with_faces(R"({"attrs":{"n":{"values":{"01":{"Bool":true}}}}})"),
       R"(invalid value: string "01", expected an element identifier (a decimal u64))"},
      {with_faces(R"({"attrs":{"n":{"values":{"1e0":{"Bool":true}}}}})"),
       R"(invalid value: string "1e0", expected an element identifier (a decimal u64))"},
      {with_faces(R"({"attrs":{"n":{"values":{"18446744073709551616":{"Bool":true}}}}})"),
       R"(invalid value: string "18446744073709551616", expected an element identifier (a decimal u64))"},
      {with_faces(R"({"attrs":{"n":{"values":{"1":"Bool"}}}})"), "invalid type: unit variant, expected newtype variant"},
      {with_faces(R"({"attrs":{"n":{"values":{"1":{"bool":true}}}}})"),
       "unknown variant `bool`, expected one of `F32`, `F64`, `Vec3`, `Color`, `Bool`, `String`, `IdSet`"},
      {with_faces(R"({"attrs":{"n":{"values":{"1":{"Vec3":[1,2]}}}}})"), "invalid length 2, expected an array of length 3"},
      {with_faces(R"({"attrs":{"n":{"values":{"1":{"F32":1e39}}}}})"), "invalid value: floating point `1" + std::string(39, '0') + ".0`, expected f32"},
      {with_faces(R"({"attrs":{"n":{"values":{"1":{"F64":"1"}}}}})"), R"(invalid type: string "1", expected f64)"},
      {with_faces(R"({"attrs":{"n":{"values":{"1":{"IdSet":[1.0]}}}}})"), "invalid type: floating point `1.0`, expected u64"},
  };
  for (const Case& c : cases) {
    auto read = json::from_text<SolidAttributes>(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message, c.error) << c.text;
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter::bodies
