// The part document: its defaults and refusals, byte-for-byte round trips
// in the compact and sorted pretty forms, canonical forms of non-canonical
// input, and value equality (exact, and allocating nothing).
#include "core/part/part_document.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "core/part/allocation_counter.hpp"
#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

using test_support::expect_refusals;
using test_support::expect_round_trips;
using test_support::read_ok;
namespace json = base::json;

// The canonical text of a part with nothing optional set. Tests below compare written output with
// it byte for byte, so its member order, its lack of spaces and its two empty lists all matter.
constexpr const char* kNewPart =
    R"({"schema":"vantorel.part/1","name":"Part 1","units":"mm","parameters":[],"features":[]})";

// The tail of the refusal for an unknown key. It lists eleven keys, the same count that the
// refusals of short arrays give below, so a new document member changes both texts.
constexpr const char* kDocumentKeys =
    "expected one of `schema`, `name`, `units`, `parameters`, `features`, `rollback`, "
    "`references`, `material`, "
    "`appearance`, `bodyStyles`, `faceNumbering`";

// A document touching every member and the main record families.
constexpr const char* kRich =
    R"({"schema":"vantorel.part/1","name":"Bracket","units":"mm",)"
    R"("parameters":[{"name":"w","value":40,"unit":"mm","min":0.0,"max":100.0},{"name":"h","value":"w/2"}],)"
    R"("features":[)"
    R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"entities":[{"type":"line","id":"l1","start":[0,0],"end":[10,5.5]}]},)"
    R"({"id":"e1","name":"Pad","suppressed":true,"type":"extrude","sketch":"s1","distance":"h"},)"
    R"({"id":"b1","type":"box","size":[10,20,30]}],)"
    R"("rollback":"e1",)"
    R"("references":[{"id":"r1","name":"Photo","image":{"path":"/img/a.png"},"plane":{"base":"XZ"},)"
    R"("placement":{"origin":[0.0,0.0],"width":120.0}}],)"
    R"("material":{"id":"al","name":"Aluminium","aliases":["alu"],"density":2.7},)"
    R"("appearance":{"color":"#2a5db0","opacity":0.5},)"
    R"("bodyStyles":{"b0":{"material":"steel","faces":[{"faces":{"normal":"+Z"},"appearance":{"finish":"glossy"}}]}}})";

// Members left out take their defaults, whichever of the two accepted forms the document comes in,
// an object or an array.
TEST(PartDocumentTest, OnlySchemaAndNameAreRequired) {
  const PartDocument d = read_ok<PartDocument>(R"({"schema":"x","name":""})");
  // Only the schema is set here, so equality with a text whose name is empty also shows that the
  // default name is empty.
  PartDocument expected;
  expected.schema = "x";
  EXPECT_EQ(d, expected);
  EXPECT_EQ(d.units, "mm");
  // The array form gives members by position. Two elements cover the two required members, and the
  // rest fall back to their defaults.
  EXPECT_EQ(read_ok<PartDocument>(R"(["x",""])"), expected);
  // For these three members null means absent. That is not general: null for units, parameters,
  // features or bodyStyles is refused in the next test.
  const PartDocument nulls = read_ok<PartDocument>(
      R"({"schema":"x","name":"","rollback":null,"material":null,"appearance":null})");
  EXPECT_EQ(nulls, expected);
  // The value is kept as written, although the document has no feature of that id: reading does
  // not look the rollback up.
  EXPECT_EQ(read_ok<PartDocument>(R"({"schema":"x","name":"","rollback":"@start"})").rollback,
            "@start");
}

// Messages are compared whole. They come from reading a parsed value, so a message that carried a
// position would fail its row.
TEST(PartDocumentTest, Refusals) {
  // The rows also fix which of two problems is told. With both units and features set to 5, the
  // features are refused first although units is written first, so a parsed value does not give
  // its members in text order. A wrong parameters value is told before the missing name, because
  // missing members are looked for after the present ones are read.
  expect_refusals<PartDocument>({
      {"5", "invalid type: integer `5`, expected struct PartDocument"},
      {"null", "invalid type: null, expected struct PartDocument"},
      {R"("doc")", "invalid type: string \"doc\", expected struct PartDocument"},
      {"{}", "missing field `schema`"},
      {R"({"schema":"s"})", "missing field `name`"},
      {R"({"schema":"s","name":"n","embedded":{}})",
       std::string("unknown field `embedded`, ") + kDocumentKeys},
      {R"({"schema":"s","Name":"n"})", std::string("unknown field `Name`, ") + kDocumentKeys},
      {R"({"schema":"s","name":"n","comment":1,"features":5})",
       std::string("unknown field `comment`, ") + kDocumentKeys},
      {R"({"schema":"s","name":"n","units":null})", "invalid type: null, expected a string"},
      {R"({"schema":"s","name":"n","rollback":3})", "invalid type: integer `3`, expected a string"},
      {R"({"schema":"s","name":"n","bodyStyles":null})", "invalid type: null, expected a map"},
      {R"({"schema":"s","name":"n","bodyStyles":[]})", "invalid type: sequence, expected a map"},
      {R"({"schema":"s","name":"n","features":null})", "invalid type: null, expected a sequence"},
      {R"({"schema":"s","name":"n","parameters":null})", "invalid type: null, expected a sequence"},
      {R"({"schema":"s","name":"n","references":{}})", "invalid type: map, expected a sequence"},
      {R"({"schema":"s","name":"n","units":5,"features":5})",
       "invalid type: integer `5`, expected a sequence"},
      {R"({"schema":"s","parameters":5})", "invalid type: integer `5`, expected a sequence"},
      {R"({"schema":"s","name":"n","material":5})",
       "data did not match any variant of untagged enum MaterialSpec"},
      {R"({"schema":"s","name":"n","bodyStyles":{"b0":{"faces":null}}})",
       "invalid type: null, expected a sequence"},
      {"[]", "invalid length 0, expected struct PartDocument with 11 elements"},
      {R"(["s"])", "invalid length 1, expected struct PartDocument with 11 elements"},
      {R"(["s","n","mm",[],[],null,[],null,null,{},2,1])",
       "invalid length 12, expected fewer elements in array"},
      // The third of five features fails: its own sentence, nothing added.
      {R"({"schema":"s","name":"n","features":[{"type":"plane"},{"type":"plane"},{"id":"e3","type":"extrude"},)"
       R"({"type":"plane"},{"type":"plane"}]})",
       "feature 'e3': missing field `sketch`"},
      {R"({"schema":"s","name":"n","references":[{"id":"r"}]})", "missing field `image`"},
  });
}

// A document's features are bounded while it is read: a text of a million
// small features once took 1.9 GB. The body kinds that are large are boxed,
// so that a small feature costs about its own size.
TEST(PartDocumentTest, HoldsAtMostItsLimitOfFeaturesAndSmallOnesStaySmall) {
  // Builds a document of n smallest features, with a comma before each but the first. For n = 2
  // the list is [{"type":"plane"},{"type":"plane"}].
  const auto planes = [](std::size_t n) {
    std::string text = R"({"schema":"s","name":"n","features":[)";
    for (std::size_t i = 0; i < n; ++i) text += i == 0 ? R"({"type":"plane"})" : R"(,{"type":"plane"})";
    return text + "]}";
  };
  // The limit itself must still be accepted; the refusal starts at one feature more. Testing both
  // sides catches a comparison that is off by one.
  auto full = json::from_text<PartDocument>(planes(kMaxPartFeatures));
  ASSERT_TRUE(full) << full.error().text();
  EXPECT_EQ(full.value().features.size(), kMaxPartFeatures);
  auto over = json::from_text<PartDocument>(planes(kMaxPartFeatures + 1));
  ASSERT_FALSE(over);
  // Compares the bare message, without the position that a refusal read from text can carry.
  EXPECT_EQ(over.error().message, "a part document holds at most 100000 features");
  // With the limit of 100000 features this keeps the feature records themselves under 60 MB, not
  // counting what they hold on the heap. A new large body kind stored in place would break it.
  EXPECT_LT(sizeof(Feature), 600u);
}

// Read from text, members come in text order, a repeated key is refused,
// and refusals carry the position where reading stopped.
TEST(PartDocumentTest, FromTextRefusalsCarryTheirPosition) {
  // Columns count from 1 and name the last character read. In the first row the 5 is the 11th
  // character; in the second, column 33 is the closing quote of the repeated key, so the refusal
  // comes before its value is read. In the third, a new line starts the count again and column 12
  // is the last letter of null.
  test_support::expect_text_refusals<PartDocument>({
      {R"({"schema":5})", "invalid type: integer `5`, expected a string at line 1 column 11"},
      {R"({"schema":"s","name":"n","schema":"t"})", "duplicate field `schema` at line 1 column 33"},
      {"{\"schema\":\"s\",\n\"name\":\"n\",\n\"units\":null}",
       "invalid type: null, expected a string at line 3 column 12"},
      {R"({"name":"n","schema":"s","bodyStyles":{"b0":{"faces":7}}})",
       "invalid type: integer `7`, expected a sequence at line 1 column 54"},
  });
}

// Each row gives one text, which must come back unchanged, so these rows pin the writer's choices
// and not only what the reader accepts.
TEST(PartDocumentTest, CanonicalTextsAreFixedPoints) {
  // Numbers keep their spelling: 9000000000000000.0 stays plain while 1e+16 has an exponent. Body
  // style keys are in byte order, so B1 comes before b1, and b10 before b2. In strings the control
  // character stays escaped, while the accented letter and the slash are written as they are.
  expect_round_trips<PartDocument>({
      {kNewPart},
      {kRich},
      {R"({"schema":"s","name":"n","units":"mm","parameters":[{"name":"a","value":5},{"name":"b","value":-3},)"
       R"({"name":"c","value":2.5},{"name":"d","value":9000000000000000.0},{"name":"e","value":1e+16,"min":0.0}],)"
       R"("features":[]})"},
      {R"({"schema":"s","name":"n","units":"mm","parameters":[],"features":[],)"
       R"("bodyStyles":{"B1":{},"b1":{},"b10":{},"b2":{}}})"},
      {R"({"schema":"s","name":"a\"b\\c\nd\u0001é/","units":"in","parameters":[],"features":[],"material":"steel"})"},
  });
}

// Each row pairs an accepted spelling with the one text it is written as.
TEST(PartDocumentTest, NonCanonicalInputGivesTheCanonicalText) {
  // Empty references and bodyStyles are dropped, but empty parameters and features are written. In
  // the parameter row the value 10.0 becomes 10 while the bound 10 becomes 10.0: an expression
  // number loses a zero fraction and a plain number gains one. In the last row the selector's
  // one-key map becomes a string, the appearance given as an array becomes an object, and b10
  // moves before b2.
  expect_round_trips<PartDocument>({
      {R"({"name":"Part 1","schema":"vantorel.part/1"})", kNewPart},
      {R"(["vantorel.part/1","Part 1"])", kNewPart},
      {R"({"schema":"s","name":"n","rollback":null,"material":null,"appearance":null,"references":[],"bodyStyles":{}})",
       R"({"schema":"s","name":"n","units":"mm","parameters":[],"features":[]})"},
      {R"({"schema":"s","name":"n","parameters":[{"name":"p","value":10.0,"max":10}]})",
       R"({"schema":"s","name":"n","units":"mm","parameters":[{"name":"p","value":10,"max":10.0}],"features":[]})"},
      {R"({"schema":"s","name":"n","bodyStyles":{"b2":{},"b10":{"faces":[{"faces":{"normal":{"+Z":null}},"appearance":[]}]}}})",
       R"({"schema":"s","name":"n","units":"mm","parameters":[],"features":[],)"
       R"("bodyStyles":{"b10":{"faces":[{"faces":{"normal":"+Z"},"appearance":{}}]},"b2":{}}})"},
  });
}

TEST(PartDocumentTest, WritesThePrettyAndSortedForms) {
  const PartDocument d = read_ok<PartDocument>(kNewPart);
  // The leading x shows that the writer appends to the string it is given and does not clear it
  // first.
  std::string out = "x";
  PartDocument::write_compact_json(d, out);
  EXPECT_EQ(out, std::string("x") + kNewPart);
  // The pretty form keeps the member order of the compact text and leaves empty lists on one line;
  // the sorted form below orders the keys by name instead.
  EXPECT_EQ(to_pretty_json(d),
            "{\n  \"schema\": \"vantorel.part/1\",\n  \"name\": \"Part 1\",\n  \"units\": \"mm\",\n"
            "  \"parameters\": [],\n  \"features\": []\n}");
  EXPECT_EQ(to_sorted_pretty_json(d),
            "{\n  \"features\": [],\n  \"name\": \"Part 1\",\n  \"parameters\": [],\n"
            "  \"schema\": \"vantorel.part/1\",\n  \"units\": \"mm\"\n}");

  // The sorted form keeps the compact text's numbers: integers stay
  // integers, plain numbers keep their fraction.
  const PartDocument p = read_ok<PartDocument>(
      R"({"schema":"s","name":"n","parameters":[{"name":"p","value":2,"min":0,"max":1e16}]})");
  // The value 2 stays an integer, while the bound given as 0 is written 0.0 and 1e16 as 1e+16. The
  // keys of the nested parameter are sorted too, not just those of the document.
  EXPECT_EQ(to_sorted_pretty_json(p),
            "{\n  \"features\": [],\n  \"name\": \"n\",\n  \"parameters\": [\n    {\n      "
            "\"max\": 1e+16,\n"
            "      \"min\": 0.0,\n      \"name\": \"p\",\n      \"value\": 2\n    }\n  ],\n"
            "  \"schema\": \"s\",\n  \"units\": \"mm\"\n}");
  const PartDocument rich = read_ok<PartDocument>(kRich);
  // The layout must lose nothing: a document with most members set reads back equal from both
  // pretty forms.
  EXPECT_EQ(read_ok<PartDocument>(to_sorted_pretty_json(rich)), rich);
  EXPECT_EQ(read_ok<PartDocument>(to_pretty_json(rich)), rich);
  // The value tree made from the record must equal the one parsed from text. This works because
  // kRich is already canonical, as the fixed-point test shows.
  EXPECT_EQ(to_json_value(rich), base::json::parse(kRich).value());
}

TEST(PartDocumentEqualityTest, CopiesAreEqualAndEveryOneFieldChangeIsNot) {
  // The changes below reach into this document by index: feature 0 is the sketch, 1 the extrude
  // and 2 the box. Reordering kRich would make their std::get calls throw.
  const PartDocument base = read_ok<PartDocument>(kRich);
  ASSERT_EQ(PartDocument(base), base);
  // Each row makes one change, often a near miss: a letter's case, a trailing space, or a material
  // given as the id "al" instead of the record with that id. An absent unit and an empty unit are
  // separate rows, since they are different values.
  const std::pair<const char*, std::function<void(PartDocument&)>> changes[] = {
      {"document name", [](PartDocument& d) { d.name = "bracket"; }},
      {"trailing space", [](PartDocument& d) { d.name += " "; }},
      {"rollback", [](PartDocument& d) { d.rollback.reset(); }},
      {"feature name", [](PartDocument& d) { d.features[1].name = "pad"; }},
      {"suppressed", [](PartDocument& d) { d.features[1].suppressed = false; }},
      {"feature order", [](PartDocument& d) { std::swap(d.features[0], d.features[2]); }},
      {"expr number for text",
       [](PartDocument& d) { std::get<Extrude>(d.features[1].kind).distance = Expr(20.0); }},
      {"sketch coordinate",
       [](PartDocument& d) {
         // Moves the line's end from 5.5 to 5.0. The sketch body is reached through feature_body,
         // which gives a pointer, while the extrude and the box are taken straight from the
         // variant.
         std::get<LineEntity>(feature_body<Sketch>(d.features[0].kind)->entities[0]).end[1] = 5.0;
       }},
      {"box size",
       [](PartDocument& d) { std::get<BoxFeature>(d.features[2].kind).size[2] = Expr(31.0); }},
      {"parameter unit absent", [](PartDocument& d) { d.parameters[0].unit.reset(); }},
      {"parameter unit empty", [](PartDocument& d) { d.parameters[0].unit = ""; }},
      {"reference visible", [](PartDocument& d) { d.references[0].visible = false; }},
      {"reference width", [](PartDocument& d) { d.references[0].placement.width = 121.0; }},
      {"material as id", [](PartDocument& d) { d.material = MaterialSpec(std::string("al")); }},
      {"alias order",
       [](PartDocument& d) {
         std::get<1>(*d.material)->aliases.insert(std::get<1>(*d.material)->aliases.begin(), "x");
       }},
      {"appearance colour", [](PartDocument& d) { d.appearance->color = "#2A5DB0"; }},
      {"body style colour",
       [](PartDocument& d) { d.body_styles["b0"].faces[0].appearance.color = "red"; }},
      {"body style key",
       [](PartDocument& d) {
         // Moves the same style from b0 to b1, so just the key differs and the number of entries
         // stays one.
         d.body_styles["b1"] = d.body_styles["b0"];
         d.body_styles.erase("b0");
       }},
      {"face selector ids",
       [](PartDocument& d) { d.body_styles["b0"].faces[0].faces.ids.emplace(); }},
  };
  for (const auto& [what, change] : changes) {
    // A fresh copy for each row keeps the changes apart. It also tests that copies are deep: if a
    // copy shared its boxed sketch or material with the base, the change would show in both and
    // they would compare equal.
    PartDocument copy = base;
    change(copy);
    // Both orders are compared, so that inequality cannot depend on which side holds the change.
    EXPECT_NE(copy, base) << what;
    EXPECT_NE(base, copy) << what;
  }
}

TEST(PartDocumentEqualityTest, NumbersCompareByIeeeAndMapsByContent) {
  // A number never equals a text, even one that spells it, and texts are compared as written, not
  // by value: "10" and "10.0" differ. Numbers follow IEEE, where the two zeros are equal.
  EXPECT_NE(Expr(10.0), Expr(std::string("10")));
  EXPECT_NE(Expr(std::string("10")), Expr(std::string("10.0")));
  EXPECT_EQ(Expr(-0.0), Expr(0.0));

  PartDocument a = read_ok<PartDocument>(kNewPart);
  // The fourth value is the lower bound, set to negative zero so that b can hold the positive one
  // and still be equal.
  a.parameters.push_back(Parameter{"p", Expr(1.0), std::nullopt, -0.0, std::nullopt, std::nullopt});
  PartDocument b = a;
  b.parameters[0].min = 0.0;
  EXPECT_EQ(a, b);
  // NaN is unequal to itself, so comparing a document with itself must give false here. An early
  // return for equal addresses in the comparison would break this.
  b.parameters[0].min = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(b, b) << "a document holding NaN never equals itself";

  PartDocument forward = read_ok<PartDocument>(kNewPart);
  PartDocument backward = forward;
  // The two loops fill the same keys in opposite orders, so equality must rest on the entries and
  // not on the order they were added.
  for (const char* id : {"b0", "b1", "b2"}) forward.body_styles[id] = BodyStyle{};
  for (const char* id : {"b2", "b1", "b0"}) backward.body_styles[id] = BodyStyle{};
  EXPECT_EQ(forward, backward);
}

TEST(PartDocumentEqualityTest, ComparingAllocatesNothing) {
  const PartDocument a = read_ok<PartDocument>(kRich);
  const PartDocument b = a;
  PartDocument c = a;
  // The one difference lies deep in a body style, so the comparison has to go down to the nested
  // records to find it.
  c.body_styles["b0"].faces[0].appearance.finish = Finish::kMatte;
  const long before = test_support::allocation_count();
  // The results are kept in plain variables and checked after the second count, so that
  // allocations made by the test macros are not charged to the comparisons.
  const bool same = a == b;
  const bool differs = a == c;
  const long after = test_support::allocation_count();
  EXPECT_TRUE(same);
  EXPECT_FALSE(differs);
  EXPECT_EQ(after - before, 0);
  // The counter does see the allocations of a copy.
  const PartDocument copy = a;
  EXPECT_GT(test_support::allocation_count() - after, 0);
}

}  // namespace
}  // namespace vantorel::core::part
