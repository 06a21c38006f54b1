#include "core/assembly/records/assembly_document.hpp"

#include <gtest/gtest.h>

#include "core/assembly/records/testing/record_test_support.hpp"

namespace vantorel::core::assembly {
namespace {

using testing::expect_reads;
using testing::expect_refusals;

constexpr const char* kEmpty =
    R"({"schema":"vantorel.assembly/1","name":"A","units":"mm","parameters":[],"components":[],"mates":[]})";

TEST(AssemblyDocumentTest, ReadsEachFormWithItsDefaults) {
  expect_reads<AssemblyDocument>({
      {R"({"schema":"vantorel.assembly/1","name":"A"})", kEmpty},
      {R"(["vantorel.assembly/1","A"])", kEmpty},
      {R"({"name":"A","explodedView":null,"schema":"vantorel.assembly/1"})", kEmpty},
      {"  \r\n\t{\"schema\":\"vantorel.assembly/1\",\"name\":\"A\"} \n", kEmpty},
      {R"({"schema":"other","name":"","units":"inch","explodedView":{"scale":"2*k"},"parameters":[{"name":"k","value":12}]})",
       R"({"schema":"other","name":"","units":"inch","parameters":[{"name":"k","value":12}],"components":[],"mates":[],"explodedView":{"scale":"2*k"}})"},
      {R"(["s","A","mm",[["w",10,"mm",1,20.5,"width"]],[],[],[1.5]])",
       R"({"schema":"s","name":"A","units":"mm","parameters":[{"name":"w","value":10,"unit":"mm","min":1.0,"max":20.5,"description":"width"}],"components":[],"mates":[],"explodedView":{"scale":1.5}})"},
  });
}

constexpr const char* kDocumentKeys =
    "expected one of `schema`, `name`, `units`, `parameters`, `components`, `mates`, `explodedView`";

TEST(AssemblyDocumentTest, RefusesWithTheReadersSentences) {
  const std::string eighth = std::string("unknown field `notes`, ") + kDocumentKeys;
  const std::string eighth_text = eighth + " at line 1 column 21";
  expect_refusals<AssemblyDocument>({
      {R"({"name":"A"})", "missing field `schema` at line 1 column 12", "missing field `schema`"},
      {R"({"schema":"s"})", "missing field `name` at line 1 column 14", "missing field `name`"},
      {"{}", "missing field `schema` at line 1 column 2", "missing field `schema`"},
      {R"(["s"])", "invalid length 1, expected struct AssemblyDocument with 7 elements at line 1 column 5",
       "invalid length 1, expected struct AssemblyDocument with 7 elements"},
      {R"(["s","A","mm",[],[],[],null,1])", "trailing characters at line 1 column 29",
       "invalid length 8, expected fewer elements in array"},
      {"7", "invalid type: integer `7`, expected struct AssemblyDocument at line 1 column 1",
       "invalid type: integer `7`, expected struct AssemblyDocument"},
      {R"("vantorel.assembly/1")",
       "invalid type: string \"vantorel.assembly/1\", expected struct AssemblyDocument at line 1 column 21",
       "invalid type: string \"vantorel.assembly/1\", expected struct AssemblyDocument"},
      {R"({"schema":"s","notes":1,"name":"A"})", eighth_text.c_str(), eighth.c_str()},
      {R"({"schema":"s","name":"A","name":"B"})", "duplicate field `name` at line 1 column 31", ""},
      {R"({"schema":"s","name":"A","units":null})", "invalid type: null, expected a string at line 1 column 37",
       "invalid type: null, expected a string"},
      {R"({"schema":"s","name":"A","parameters":null})",
       "invalid type: null, expected a sequence at line 1 column 42", "invalid type: null, expected a sequence"},
      {R"({"schema":"s","name":"A","components":{}})",
       "invalid type: map, expected a sequence at line 1 column 38", "invalid type: map, expected a sequence"},
      {R"({"schema":"s","name":"A","explodedView":{}})", "missing field `scale` at line 1 column 42",
       "missing field `scale`"},
      {R"({"schema":"s","name":"A","explodedView":[]})",
       "invalid length 0, expected struct ExplodedView with 1 element at line 1 column 42",
       "invalid length 0, expected struct ExplodedView with 1 element"},
      {R"({"schema":"s","name":"A","explodedView":[1,2]})", "trailing characters at line 1 column 44",
       "invalid length 2, expected fewer elements in array"},
      {R"({"schema":"s","name":"A","explodedView":{"scale":true}})",
       "data did not match any variant of untagged enum Expr at line 1 column 54",
       "data did not match any variant of untagged enum Expr"},
      {R"({"schema":"s","name":"A","explodedView":{"scale":1,"factor":2}})",
       "unknown field `factor`, expected `scale` at line 1 column 59", "unknown field `factor`, expected `scale`"},
      {R"({"schema":"s","name":"A","explodedView":5})",
       "invalid type: integer `5`, expected struct ExplodedView at line 1 column 41",
       "invalid type: integer `5`, expected struct ExplodedView"},
      {R"({"schema":"s","name":"A","parameters":[{"name":"k"}]})", "missing field `value` at line 1 column 51",
       "missing field `value`"},
      {R"({"schema":"s","name":"A","parameters":[["k"]]})",
       "invalid length 1, expected struct Parameter with 6 elements at line 1 column 44",
       "invalid length 1, expected struct Parameter with 6 elements"},
      {R"({"schema":"s","name":"A","parameters":[{"name":"k","value":1,"min":"0"}]})",
       "invalid type: string \"0\", expected f64 at line 1 column 70", "invalid type: string \"0\", expected f64"},
      // A list whose second element is faulty is refused whole.
      {R"({"schema":"s","name":"A","mates":[{"type":"fixed","a":["c1"]},{"type":"fixed"}]})",
       "missing field `a` at line 1 column 78", "missing field `a`"},
  });
}

TEST(AssemblyDocumentTest, TextRefusalsCarryTheirPositionInTheWholeText) {
  struct Row {
    const char* text;
    const char* error;
  };
  for (const Row& row : std::initializer_list<Row>{
           {"", "EOF while parsing a value at line 1 column 0"},
           {"{\"schema\":\"s\",\"name\":\"A\"}\n{}", "trailing characters at line 2 column 1"},
           {"{\"schema\":\"s\",\n\"name\":\"A\",\n\"components\":[{\"name\":\"a\",\n\"name\":\"b\"}]}",
            "duplicate field `name` at line 4 column 6"},
           {"{\"schema\":\"s\",\"name\":\"A\",\"components\":[{\"source\":\n{\"part\":{\"schema\":\"s\",\"name\":\"P\","
            "\"name\":\"Q\"}}}]}",
            "duplicate field `name` at line 2 column 39"},
       }) {
    SCOPED_TRACE(row.text);
    auto document = AssemblyDocument::deserialize(row.text);
    ASSERT_FALSE(document);
    EXPECT_EQ(document.error().text(), row.error);
  }
}

TEST(AssemblyDocumentTest, NestingDeeperThanTheReadersLimitIsRefused) {
  std::string deep = R"({"schema":"s","name":"A","components":[{"source":{"part":{"schema":"s","name":"P","features":)";
  deep += std::string(200, '[');
  auto document = AssemblyDocument::deserialize(deep);
  ASSERT_FALSE(document);
  EXPECT_NE(document.error().message.find("recursion limit exceeded"), std::string::npos) << document.error().text();
}

// A document with an embedded part, a file part, a STEP part, every kind of
// mate reference and number, written and read back.
constexpr const char* kFull = R"({
  "schema": "vantorel.assembly/1", "name": "Bench", "units": "mm",
  "parameters": [{"name": "gap", "value": 0.5, "unit": "mm"}],
  "components": [
    {"id": "c1", "name": "Plate", "fixed": true,
     "source": {"part": {"schema": "vantorel.part/1", "name": "Plate", "parameters": [{"name": "t", "value": 10}],
                         "material": "steel_1018"}}},
    {"id": "c2", "source": {"path": "pins/pin.vtpt"}, "color": "#ff0000",
     "transform": {"position": [10, -2.25, 1e-7], "rotation": [0, 90, 45.5]}},
    {"id": "c3", "source": {"step": "/data/motor.STEP"}, "suppressed": true,
     "transform": {"quaternion": [0, 0, 0.7071067811865476, 0.7071067811865476]},
     "material": {"name": "Foam", "density": 0.03}}
  ],
  "mates": [
    {"id": "m1", "type": "coincident", "a": {"component": "c1", "face": {"plane": "max_z"}},
     "b": {"component": "c2", "body": "b0", "face": {"plane": "min_z"}}, "flip": true},
    {"id": "m2", "type": "distance", "a": {"component": "c1", "plane": "XY"},
     "b": {"component": "c3", "point": [0, "gap", 1]}, "min": 0, "max": "gap*2"},
    {"id": "m3", "name": "axis", "type": "concentric", "a": {"component": "c1", "edge": {"type": "circle"}},
     "b": {"component": "c2", "axis": "Z"}, "suppressed": true},
    {"id": "m4", "type": "symmetric", "a": {"component": "c2", "vertex": [1, 2, 3]},
     "b": {"component": "c3", "point": "origin"}, "c": {"component": "c1", "plane": "YZ"}}
  ],
  "explodedView": {"scale": 2}
})";

TEST(AssemblyDocumentTest, WrittenTextReadsBackEqualAndWritesAgainUnchanged) {
  auto document = AssemblyDocument::deserialize(kFull);
  ASSERT_TRUE(document) << document.error().text();
  const AssemblyDocument& d = document.value();
  ASSERT_EQ(d.components.size(), 3u);
  EXPECT_EQ(d.components[0].source.part_document().parameters.size(), 1u);
  EXPECT_EQ(d.components[1].transform.position[2], 1e-7);
  ASSERT_EQ(d.mates.size(), 4u);
  EXPECT_EQ(d.mates[1].max, part::Expr("gap*2"));

  const std::string text = AssemblyDocument::to_text(d);
  auto again = AssemblyDocument::deserialize(text);
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(again.value(), d);
  EXPECT_EQ(AssemblyDocument::to_text(again.value()), text);

  auto value = base::json::parse(kFull);
  ASSERT_TRUE(value);
  auto from_value = AssemblyDocument::from_value(value.value());
  ASSERT_TRUE(from_value) << from_value.error().text();
  EXPECT_EQ(from_value.value(), d);
}

TEST(AssemblyDocumentTest, EqualityNoticesAChangeAnywhereInTheTree) {
  const AssemblyDocument d = AssemblyDocument::deserialize(kFull).value();
  std::vector<std::function<void(AssemblyDocument&)>> edits = {
      [](AssemblyDocument& x) { x.units = "MM"; },
      [](AssemblyDocument& x) { x.parameters[0].unit.reset(); },
      [](AssemblyDocument& x) { std::get<1>(x.components[0].source.form).name = "plate"; },
      [](AssemblyDocument& x) { x.components[1].transform.rotation->at(2) = 45.50000000000001; },
      [](AssemblyDocument& x) { x.components[2].source = ComponentSource::of_path("/data/motor.STEP"); },
      [](AssemblyDocument& x) { x.mates[1].min = part::Expr("0"); },
      [](AssemblyDocument& x) { x.mates[3].c.reset(); },
      [](AssemblyDocument& x) { x.mates[0].flip = false; },
      [](AssemblyDocument& x) { x.exploded_view.reset(); },
      [](AssemblyDocument& x) { std::swap(x.mates[0], x.mates[1]); },
  };
  for (std::size_t i = 0; i < edits.size(); ++i) {
    AssemblyDocument changed = d;
    edits[i](changed);
    EXPECT_NE(changed, d) << "edit " << i;
  }
  AssemblyDocument copy = d;
  EXPECT_EQ(copy, d);
}

}  // namespace
}  // namespace vantorel::core::assembly

namespace vantorel::core::assembly {
namespace {

TEST(AssemblyLookups, ComponentsAndMatesByExactId) {
  std::vector<Component> components(2);
  components[0].id = "c1";
  components[1].id = "C1";
  EXPECT_EQ(find_component(components, "C1"), &components[1]);
  EXPECT_EQ(find_component(components, "c2"), nullptr);
  std::vector<Mate> mates(1);
  mates[0].id = "m1";
  EXPECT_TRUE(has_mate(mates, "m1"));
  EXPECT_FALSE(has_mate(mates, "m1 "));
  EXPECT_FALSE(has_mate({}, "m1"));
}

}  // namespace
}  // namespace vantorel::core::assembly
