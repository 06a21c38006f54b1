/*
 * Pins down the JSON text that assembly and part documents turn into. Each test builds a record in
 * code or reads one from JSON, passes it through to_json_value or one of the member-adding
 * functions, and compares the printed text with a literal. Comparing text rather than values also
 * checks key order and number style, such as 10 against 10.0. Small helpers supply a minimal
 * component, a parsed mate and a printed reference, so a case states little more than what it
 * varies.
 */
#include "core/assembly/values/document_values.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "base/json/json.hpp"
#include "core/part/part_document.hpp"

namespace vantorel::core::assembly {
namespace {

namespace json = base::json;

// Sets just an id, a path source and the transform, so whatever else turns up in a printed text
// comes from the test itself.
Component component_at(Transform t) {
  Component c;
  c.id = "c1";
  c.source = ComponentSource::of_path("bracket.vtp");
  c.transform = t;
  return c;
}

// Goes through the JSON parser and then the mate's own reader, taking the value of both results,
// so the text must describe a valid mate.
Mate mate_from(const std::string& text) { return Mate::from_value(json::parse(text).value()).value(); }

// The braces give position, rotation and quaternion in that order. The quaternion (0, 0, 0, -1) is
// left out because only its first three numbers count, while a rotation of 90 brings the transform
// back without the zero position. Among the coordinates, 5 prints as an integer, 1e16 lies above
// the 9e15 limit and keeps its exponent, and NaN becomes null.
TEST(AssemblyDocumentValuesTest, ComponentTransformIsLeftOutOnlyAtTheIdentity) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    Transform transform;
    const char* text;
  } cases[] = {
      {"origin, nothing else", {}, R"({"id":"c1","source":{"path":"bracket.vtp"}})"},
      {"zero rotation", {{0, 0, 0}, std::array<double, 3>{0, 0, 0}, std::nullopt},
       R"({"id":"c1","source":{"path":"bracket.vtp"}})"},
      {"quaternion with zero vector part", {{0, 0, 0}, std::nullopt, std::array<double, 4>{0, 0, 0, -1}},
       R"({"id":"c1","source":{"path":"bracket.vtp"}})"},
      {"integral position", {{0, 0, 5}, std::nullopt, std::nullopt},
       R"({"id":"c1","source":{"path":"bracket.vtp"},"transform":{"position":[0,0,5]}})"},
      {"rotation only", {{0, 0, 0}, std::array<double, 3>{0, 0, 90}, std::nullopt},
       R"({"id":"c1","source":{"path":"bracket.vtp"},"transform":{"rotation":[0,0,90]}})"},
      {"fraction and large coordinate", {{0.5, 0, 1e16}, std::nullopt, std::nullopt},
       R"({"id":"c1","source":{"path":"bracket.vtp"},"transform":{"position":[0.5,0,1e16]}})"},
      {"NaN counts as set and is null", {{nan, 0, 0}, std::nullopt, std::nullopt},
       R"({"id":"c1","source":{"path":"bracket.vtp"},"transform":{"position":[null,0,0]}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(json::to_text(to_json_value(component_at(c.transform))), c.text) << c.what;

  // The report writes the transform even at the identity.
  json::Map entry;
  // The member is added but holds an empty object, because a zero position is also dropped on its
  // own inside the transform.
  add_transform_member(entry, Transform{});
  EXPECT_EQ(json::to_text(json::Value(std::move(entry))), R"({"transform":{}})");
}

TEST(AssemblyDocumentValuesTest, ComponentsAndMatesWriteFlagsOnlyWhenTrue) {
  Component c = component_at({});
  c.name = "Bracket";
  c.fixed = true;
  c.color = "#ff0000";
  // A material given by name alone is written as a plain string.
  c.material = part::MaterialSpec(std::string("steel"));
  EXPECT_EQ(json::to_text(to_json_value(c)),
            R"({"color":"#ff0000","fixed":true,"id":"c1","material":"steel","name":"Bracket","source":{"path":"bracket.vtp"}})");

  Component embedded = component_at({});
  // A part held inside the component is written out in full under "part", which takes the place of
  // "path".
  embedded.source = ComponentSource::of_part(part::PartDocument::create("Pin"));
  EXPECT_EQ(json::to_text(to_json_value(embedded)),
            R"({"id":"c1","source":{"part":{"features":[],"name":"Pin","parameters":[],"schema":"vantorel.part/1","units":"mm"}}})");

  // The inputs are not in key order, so the expected texts also show the sorting. The first mate
  // has no "b" and gets no such member, and its value stays the expression string instead of being
  // evaluated.
  struct Case {
    const char* what;
    const char* input;
    const char* text;
  } cases[] = {
      {"no second reference, expression value",
       R"({"id":"m1","type":"distance","a":{"component":"c1","point":"origin"},"value":"gap * 2"})",
       R"({"a":{"component":"c1","point":"origin"},"id":"m1","type":"distance","value":"gap * 2"})"},
      {"point by coordinates, flip and suppressed",
       R"({"id":"m2","type":"coincident","a":{"component":"c1","point":[0,1.5,2]},"b":{"component":"c2","axis":"Z"},)"
       R"("min":1,"flip":true,"suppressed":true})",
       R"({"a":{"component":"c1","point":[0,1.5,2]},"b":{"axis":"Z","component":"c2"},"flip":true,"id":"m2",)"
       R"("min":1,"suppressed":true,"type":"coincident"})"},
  };
  for (const Case& m : cases) EXPECT_EQ(json::to_text(to_json_value(mate_from(m.input))), m.text) << m.what;
}

TEST(AssemblyDocumentValuesTest, DocumentsWriteTheirListsByTheirRules) {
  // Empty components and mates are written as [], while empty parameters and a missing exploded
  // view leave no member at all.
  AssemblyDocument empty{std::string(kAssemblySchema), "Frame", "mm", {}, {}, {}, std::nullopt};
  EXPECT_EQ(json::to_text(to_json_value(empty)),
            R"({"components":[],"mates":[],"name":"Frame","schema":"vantorel.assembly/1","units":"mm"})");

  AssemblyDocument full = empty;
  part::Parameter gap;
  gap.name = "gap";
  gap.value = 10;
  // Value and minimum are both set from 10, yet the value prints as 10 and the minimum as 10.0.
  gap.min = 10;
  full.parameters = {gap};
  full.components = {component_at({})};
  full.exploded_view = ExplodedView{part::Expr(1.5)};
  // The function writes into the caller's map, adding the whole document under one key.
  json::Map state;
  add_document_member(state, full);
  EXPECT_EQ(json::to_text(json::Value(std::move(state))),
            R"({"document":{"components":[{"id":"c1","source":{"path":"bracket.vtp"}}],"explodedView":{"scale":1.5},)"
            R"("mates":[],"name":"Frame","parameters":[{"min":10.0,"name":"gap","value":10}],)"
            R"("schema":"vantorel.assembly/1","units":"mm"}})");
}

// The part's value is the part records' own; these are the rules the
// interface relies on.
TEST(PartDocumentValueTest, PartValueFollowsPresenceRules) {
  // Unlike an assembly, a part writes its parameters list even when it is empty.
  EXPECT_EQ(json::to_text(part::to_json_value(part::PartDocument::create("P"))),
            R"({"features":[],"name":"P","parameters":[],"schema":"vantorel.part/1","units":"mm"})");
  // The input has no features and no units, and the output supplies [] and "mm". The zero rotation
  // is dropped, b1 keeps its empty object, and b0 moves ahead of it by key order.
  const std::string text =
      R"({"schema":"vantorel.part/1","name":"P","parameters":[{"name":"w","value":10,"min":10}],)"
      R"("references":[{"id":"r1","name":"Photo","image":{"path":"a.png"},"plane":{"base":"XY"},)"
      R"("placement":{"origin":[0,0],"width":100,"rotation":0}}],"material":"steel",)"
      R"("bodyStyles":{"b1":{},"b0":{"appearance":{"color":"red"}}}})";
  const auto doc = part::read_part_document(json::parse(text).value()).value();
  EXPECT_EQ(json::to_text(part::to_json_value(doc)),
            R"({"bodyStyles":{"b0":{"appearance":{"color":"red"}},"b1":{}},"features":[],"material":"steel","name":"P",)"
            R"("parameters":[{"min":10.0,"name":"w","value":10}],"references":[{"id":"r1","image":{"path":"a.png"},)"
            R"("name":"Photo","placement":{"origin":[0.0,0.0],"width":100.0},"plane":{"base":"XY"}}],)"
            R"("schema":"vantorel.part/1","units":"mm"})");
}

TEST(PartDocumentValueTest, ReferenceImagesWriteOnlyWhatDiffersFromTheDefaults) {
  const std::string text =
      R"({"schema":"vantorel.part/1","name":"P","references":[{"id":"r1","name":"Photo","image":{},)"
      R"("plane":{"base":"XZ"},"placement":{"origin":[1,2],"width":50}}]})";
  // The text gives no rotation, opacity, visibility or mode, so these hold the reader's defaults,
  // and the copies below change only the fields under test.
  const part::Reference plain = part::read_part_document(json::parse(text).value()).value().references.at(0);
  // Prints one reference by wrapping it in a fresh part and taking element 0 of the written list.
  // The JSON value is a temporary that lasts to the end of the return expression, so the text has
  // to be made within it.
  const auto value_of = [](const part::Reference& r) {
    part::PartDocument doc = part::PartDocument::create("P");
    doc.references = {r};
    return json::to_text(part::to_json_value(doc).find("references")->as_array().at(0));
  };
  part::Reference faded = plain;
  faded.opacity = 0.5;
  faded.visible = false;
  faded.mode = part::ReferenceMode::kDepth;
  part::Reference calibrated = plain;
  // NaN equals no default, so rotation and opacity count as changed and are not left out.
  calibrated.placement.rotation = std::nan("");
  calibrated.opacity = std::nan("");
  calibrated.image.data_url = "data:image/png;base64,AA==";
  calibrated.calibration = part::Calibration{{0, 0}, {10, 0}, 25};
  struct Case {
    const char* what;
    part::Reference reference;
    const char* text;
  } cases[] = {
      {"defaults", plain,
       R"({"id":"r1","image":{},"name":"Photo","placement":{"origin":[1.0,2.0],"width":50.0},"plane":{"base":"XZ"}})"},
      {"faded, hidden, depth", faded,
       R"({"id":"r1","image":{},"mode":"depth","name":"Photo","opacity":0.5,"placement":{"origin":[1.0,2.0],"width":50.0},)"
       R"("plane":{"base":"XZ"},"visible":false})"},
      {"NaN rotation and opacity are written as null; calibration", calibrated,
       R"({"calibration":{"distance":25.0,"p1":[0.0,0.0],"p2":[10.0,0.0]},"id":"r1",)"
       R"("image":{"dataUrl":"data:image/png;base64,AA=="},"name":"Photo","opacity":null,)"
       R"("placement":{"origin":[1.0,2.0],"rotation":null,"width":50.0},"plane":{"base":"XZ"}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.reference), c.text) << c.what;
}

}  // namespace
}  // namespace vantorel::core::assembly
