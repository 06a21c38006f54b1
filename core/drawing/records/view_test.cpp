/*
 * Fixes the JSON form of a view from both sides: which inputs are accepted and what they are
 * written back as, and the exact wording of each refusal. The tables run every row through the
 * record's text form and through a parsed value, which is why a refusal row carries two messages.
 * The remaining tests cover the place name in refusals and the two key orders of the writers.
 */
#include "core/drawing/records/view.hpp"

#include <gtest/gtest.h>

#include "core/drawing/records/testing/record_test_support.hpp"

namespace vantorel::core::drawing {
namespace {

using testing::expect_reads;
using testing::expect_refusals;

// Binds the place name, because the row helpers call a function of the value alone. This is where
// "invalid view: " in the tables below comes from.
base::Result<View, std::string> view_payload(const json::Value& v) { return View::from_json_value(v, "view"); }

TEST(View, ReadsEveryAcceptedFormAndWritesItsCanonicalForm) {
  // Reading checks form only, so a standard view with a plane passes. A scale may be a number, a
  // ratio with blanks around its parts, or a number in a string: " 2 : 1 " gives 2.0 and "0.25"
  // gives 0.25. The value 1000 is still accepted. Null leaves an optional field unset, yet a given
  // false or 0 is kept and written. In the array form elements follow the declared order, and
  // those left off stay unset.
  expect_reads<View>(
      {
          {"{}", R"({"id":"","type":"standard"})"},
          {R"({"id":"v1","orientation":"front"})", R"({"id":"v1","type":"standard","orientation":"front"})"},
          {R"({"type":{"detail":null}})", R"({"id":"","type":"detail"})"},
          {R"({"orientation":null,"label":null,"scale":null})", R"({"id":"","type":"standard"})"},
          {R"(["a","standard","front"])", R"({"id":"a","type":"standard","orientation":"front"})"},
          {R"({"scale":2})", R"({"id":"","type":"standard","scale":2.0})"},
          {R"({"scale":"1:2"})", R"({"id":"","type":"standard","scale":0.5})"},
          {R"({"scale":" 2 : 1 "})", R"({"id":"","type":"standard","scale":2.0})"},
          {R"({"scale":"0.25"})", R"({"id":"","type":"standard","scale":0.25})"},
          {R"({"scale":1000})", R"({"id":"","type":"standard","scale":1000.0})"},
          {R"({"position":[-10,2.5]})", R"({"id":"","type":"standard","position":[-10.0,2.5]})"},
          {R"({"plane":{"point":[1,2]}})", R"({"id":"","type":"standard","plane":{"point":[1.0,2.0],"direction":"vertical"}})"},
          {R"({"plane":{"point":[1,2],"flip":false,"direction":{"horizontal":null}}})",
           R"({"id":"","type":"standard","plane":{"point":[1.0,2.0],"direction":"horizontal"}})"},
          {R"({"plane":[[0,0],"vertical",true]})",
           R"({"id":"","type":"standard","plane":{"point":[0.0,0.0],"direction":"vertical","flip":true}})"},
          {R"({"showHidden":false,"showTangent":true,"explode":0})",
           R"({"id":"","type":"standard","showHidden":false,"showTangent":true,"explode":0.0})"},
      },
      view_payload);
}

TEST(View, RefusesMalformedValuesWithTheMappingsReasons) {
  // The sixteen keys in declaration order, as the refusal lists them. A field added to the record
  // changes this text too.
  const char* keys =
      "expected one of `id`, `type`, `orientation`, `position`, `scale`, `showHidden`, `showTangent`, "
      "`showCenterlines`, `label`, `parent`, `center`, `radius`, `plane`, `name`, `sheet`, `explode`";
  // Keys are matched with their case, so `Type` and `showhidden` are unknown keys, not variants of
  // known ones.
  const std::string type_key = std::string("unknown field `Type`, ") + keys;
  const std::string lower_key = std::string("unknown field `showhidden`, ") + keys;
  // The column is that of the key's closing quote: after the brace in column 1, "Type" with its
  // quotes fills columns 2 to 7.
  const std::string type_key_text = type_key + " at line 1 column 7";
  const std::string type_key_value = "invalid view: " + type_key;
  // Counted the same way, the twelve characters of "showhidden" with its quotes end in column 13.
  const std::string lower_key_text = lower_key + " at line 1 column 13";
  const std::string lower_key_value = "invalid view: " + lower_key;
  // The rows hold plain character pointers, so the strings built above must outlive this call. The
  // object form of an enum needs exactly one member, with null as its value. One scale message
  // covers 0, 5000 and the infinity that "1:0" divides out to, while text that is no ratio at all
  // is a "bad scale". An array that is too long is reported at its first surplus element in text,
  // but by its full length for a value: a seventeenth element exceeds the sixteen fields.
  expect_refusals<View>(
      {
          {R"({"Type":"standard"})", type_key_text.c_str(), type_key_value.c_str()},
          {R"({"showhidden":true})", lower_key_text.c_str(), lower_key_value.c_str()},
          {R"({"type":{"detail":1}})", "invalid type: integer `1`, expected unit at line 1 column 19",
           "invalid view: invalid type: integer `1`, expected unit"},
          {R"({"type":{}})", "expected value at line 1 column 10",
           "invalid view: invalid value: map, expected map with a single key"},
          {R"({"type":{"detail":null,"section":null}})", "expected value at line 1 column 22",
           "invalid view: invalid value: map, expected map with a single key"},
          {R"({"type":null})", "expected value at line 1 column 9",
           "invalid view: invalid type: null, expected string or map"},
          {R"({"type":"Detail"})", "unknown variant `Detail`, expected one of `standard`, `detail`, `section` at line 1 column 16",
           "invalid view: unknown variant `Detail`, expected one of `standard`, `detail`, `section`"},
          {R"({"orientation":"isometric"})",
           "unknown variant `isometric`, expected one of `front`, `back`, `left`, `right`, `top`, `bottom`, `iso` at line 1 column 26",
           "invalid view: unknown variant `isometric`, expected one of `front`, `back`, `left`, `right`, `top`, `bottom`, `iso`"},
          {R"({"scale":5000})", "scale must be positive (got 5000) at line 1 column 13",
           "invalid view: scale must be positive (got 5000)"},
          {R"({"scale":0})", "scale must be positive (got 0) at line 1 column 10", "invalid view: scale must be positive (got 0)"},
          {R"({"scale":"1:0"})", "scale must be positive (got inf) at line 1 column 14",
           "invalid view: scale must be positive (got inf)"},
          {R"({"scale":"abc"})", "bad scale 'abc' at line 1 column 14", "invalid view: bad scale 'abc'"},
          {R"({"scale":"1:2:3"})", "bad scale '1:2:3' at line 1 column 16", "invalid view: bad scale '1:2:3'"},
          {R"({"scale":true})", "scale must be a number or a string like \"1:2\" at line 1 column 13",
           "invalid view: scale must be a number or a string like \"1:2\""},
          {R"({"position":[1,2,3]})", "trailing characters at line 1 column 18",
           "invalid view: invalid length 3, expected fewer elements in array"},
          {R"({"position":[1]})", "invalid length 1, expected an array of length 2 at line 1 column 15",
           "invalid view: invalid length 1, expected an array of length 2"},
          {R"({"position":["1","2"]})", "invalid type: string \"1\", expected f64 at line 1 column 16",
           "invalid view: invalid type: string \"1\", expected f64"},
          {R"({"position":{"x":1,"y":2}})", "invalid type: map, expected an array of length 2 at line 1 column 12",
           "invalid view: invalid type: map, expected an array of length 2"},
          {R"({"plane":{"direction":"vertical"}})", "missing field `point` at line 1 column 33",
           "invalid view: missing field `point`"},
          {R"({"plane":{"point":[1,2],"flip":null}})", "invalid type: null, expected a boolean at line 1 column 35",
           "invalid view: invalid type: null, expected a boolean"},
          {R"({"plane":{"point":[1,2],"depth":1}})",
           "unknown field `depth`, expected one of `point`, `direction`, `flip` at line 1 column 31",
           "invalid view: unknown field `depth`, expected one of `point`, `direction`, `flip`"},
          {R"({"plane":[]})", "invalid length 0, expected struct SectionPlane with 3 elements at line 1 column 11",
           "invalid view: invalid length 0, expected struct SectionPlane with 3 elements"},
          {R"(["a","standard","front",null,null,null,null,null,null,null,null,null,null,null,null,null,null])",
           "trailing characters at line 1 column 90", "invalid view: invalid length 17, expected fewer elements in array"},
          {R"({"id":null})", "invalid type: null, expected a string at line 1 column 10",
           "invalid view: invalid type: null, expected a string"},
          {"7", "invalid type: integer `7`, expected struct View at line 1 column 1",
           "invalid view: invalid type: integer `7`, expected struct View"},
          // A Value holds a key once, the last one given.
          {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14", ""},
      },
      view_payload);
}

// A caller reading a list of views can pass the element's index in the place, and it replaces the
// word "view" in the message.
TEST(View, PlaceNamesTheValueInRefusals) {
  auto r = View::from_json_value(json::parse(R"({"scale":5000})").value(), "views[2]");
  // Stops the test if the read succeeded, since there would then be no error to look at below.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid views[2]: scale must be positive (got 5000)");
}

TEST(View, WritesPlaneFlipOnlyWhenTrueAndKeysInDeclarationOrder) {
  // The members are set out of declaration order on purpose of the check: `explode` comes before
  // `parent` here but after it in the direct text, so the order comes from the record and not from
  // the assignments.
  View v;
  v.id = "s";
  v.type = ViewKind::kSection;
  v.explode = 2;
  v.parent = "v1";
  // The plane is given with `flip` false, so neither text below may contain that key.
  v.plane = SectionPlane{{1, 2}, SectionDirection::kVertical, false};
  // Through a Value the keys are sorted at every level: `explode` comes first, and inside the
  // plane `direction` comes before `point`.
  EXPECT_EQ(json::to_text(View::to_json_value(v)),
            R"({"explode":2.0,"id":"s","parent":"v1","plane":{"direction":"vertical","point":[1.0,2.0]},"type":"section"})");
  // Written directly, the same view follows the record's table, so `explode` is last and `point`
  // leads the plane. Unset fields leave no trace in either form.
  EXPECT_EQ(json::to_text(v),
            R"({"id":"s","type":"section","parent":"v1","plane":{"point":[1.0,2.0],"direction":"vertical"},"explode":2.0})");
}

}  // namespace
}  // namespace vantorel::core::drawing
