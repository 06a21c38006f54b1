/*
 * Pins the JSON of body records in two forms: the value tree from to_json_value, whose text lists
 * members in key order, and the text write_body puts through a json::Writer, whose members keep
 * the order of writing. Two helpers build a small record and a grey look, and the tests set
 * further members on them to show when one is left out, null or written with its value. One test
 * ties the forms together by parsing the written text and comparing it with the tree.
 */
#include "core/operation/values/body_record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json/json.hpp"

namespace vantorel::core::operation {
namespace {

namespace json = base::json;

// Leaves volume, placement, material and mass unset, so the tests start from a small record. Its
// sides of 10, 20 and 2.5 give the volume 500 that other tests set.
BodyReport part_body() {
  BodyReport b;
  b.body_id = "b0";
  b.name = "Body";
  b.mesh_path = "mesh/m1/r3/b0";
  b.bbox = {{0, 0, 0}, {10, 20, 2.5}};
  b.face_count = 6;
  b.edge_count = 12;
  b.triangle_count = 12;
  return b;
}

// Sets two of the seven shading members; the other values in the expected texts, such as opacity
// 1.0, come from the defaults of ResolvedAppearance.
ResolvedAppearance grey() {
  ResolvedAppearance a;
  a.color = "#808080";
  a.roughness = 0.5;
  return a;
}

TEST(BodyRecordTest, PartBodyWithoutVolumeWritesNullVolumeAndNoPlacement) {
  // An unset volume still shows, as null, while an unset placement, material or mass has no key at
  // all. The true of exact is the record's default.
  EXPECT_EQ(json::to_text(to_json_value(part_body())),
            R"({"bbox":{"max":[10.0,20.0,2.5],"min":[0.0,0.0,0.0]},"bodyId":"b0","edgeCount":12,"exact":true,)"
            R"("faceCount":6,"meshPath":"mesh/m1/r3/b0","name":"Body","triangleCount":12,"volume":null})");
}

TEST(BodyRecordTest, EveryMemberAppearsInKeyOrder) {
  BodyReport b = part_body();
  b.volume = 500.0;
  b.component_id = "c1";
  // Read in rows of four this is the identity with 5 ending the first row, so a transposed matrix
  // would move the 5.0 from fourth place in the expected text to thirteenth.
  b.transform = std::array<double, 16>{1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // An empty id drops the id member, and the true flag adds custom, as the material text below
  // shows.
  b.material = BodyMaterial{"", "Mine", 2.7, true, MaterialSource::kComponent};
  b.mass = 1.35;
  b.appearance = grey();
  b.face_appearances = {{{4, 2}, grey()}};
  b.exact = false;
  b.warning = "mesh only";
  const json::Value v = to_json_value(b);
  std::vector<std::string> keys;
  for (const auto& m : v.as_object()) keys.push_back(m.key);
  const std::vector<std::string> expected = {"appearance", "bbox",    "bodyId",   "componentId",  "edgeCount", "exact",
                                             "faceAppearances", "faceCount", "mass", "material", "meshPath", "name",
                                             "transform", "triangleCount", "volume", "warning"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(json::to_text(*v.find("material")), R"({"custom":true,"density":2.7,"name":"Mine","source":"component"})");
  EXPECT_EQ(json::to_text(*v.find("faceAppearances")),
            R"([{"appearance":{"anisotropy":0.0,"clearcoat":0.0,"clearcoatRoughness":0.0,"color":"#808080",)"
            R"("metalness":0.0,"opacity":1.0,"roughness":0.5},"faceIds":[4,2]}])");
  EXPECT_EQ(json::to_text(*v.find("transform")),
            "[1.0,0.0,0.0,5.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0]");
}

TEST(BodyRecordTest, OptionalMembersFollowTheirConditions) {
  const double inf = std::numeric_limits<double>::infinity();
  ResolvedAppearance named = grey();
  named.finish = part::Finish::kBrushed;
  named.name = "Brushed steel";
  // NaN has no JSON number, so the member stays and its value becomes null.
  named.opacity = std::nan("");
  struct Case {
    const char* what;
    json::Value value;
    const char* text;
  } cases[] = {
      {"library material has an id and no custom flag",
       to_json_value(BodyMaterial{"al", "Aluminium", 2.7, false, MaterialSource::kPart}),
       R"({"density":2.7,"id":"al","name":"Aluminium","source":"part"})"},
      {"body-style material", to_json_value(BodyMaterial{"pla", "PLA", 1.0, false, MaterialSource::kBody}),
       R"({"density":1.0,"id":"pla","name":"PLA","source":"body"})"},
      {"finish and name after the seven shading members", to_json_value(named),
       R"({"anisotropy":0.0,"clearcoat":0.0,"clearcoatRoughness":0.0,"color":"#808080","finish":"brushed",)"
       R"("metalness":0.0,"name":"Brushed steel","opacity":null,"roughness":0.5})"},
      {"infinite quantity", quantity_value(inf), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(json::to_text(c.value), c.text) << c.what;

  BodyReport b = part_body();
  // An infinite volume reads the same as an unset one: the key is there and holds null.
  b.volume = inf;
  EXPECT_TRUE(to_json_value(b).find("volume")->is_null());
}

// The value tree of events and files and the text of answers come from the
// one writer: reading the text gives the tree, so both hold the same
// members and values (the tree in key order), however the record is set.
TEST(BodyRecordTest, TheTreeIsWhatReadingTheWrittenTextGives) {
  BodyReport dressed = part_body();
  dressed.volume = 500.0;
  dressed.component_id = "c1";
  dressed.transform = std::array<double, 16>{1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  dressed.material = BodyMaterial{"al", "Aluminium", 2.7, false, MaterialSource::kPart};
  dressed.mass = 1.35;
  dressed.appearance = grey();
  dressed.face_appearances = {{{4, 2}, grey()}};
  dressed.exact = false;
  // Expected below in plain decimals, as 0.00002, not with an exponent.
  dressed.fit = 2e-5;
  dressed.warning = "fitted \"faces\"";
  BodyReport odd = part_body();
  odd.volume = std::nan("");
  odd.mass = std::numeric_limits<double>::infinity();
  // Values that are hard to carry through text: a very small and a very large number, a negative
  // zero and a NaN. The NaN must be null in both forms, since NaN never equals itself and the
  // comparison would fail.
  odd.bbox = {{1e-7, -0.0, 1e16}, {std::nan(""), 2, 3}};
  odd.fit = 0.0;
  const BodyReport bodies[] = {part_body(), dressed, odd};
  for (const BodyReport& b : bodies) {
    json::Writer w;
    write_body(w, b);
    const std::string text = std::move(w).text();
    EXPECT_EQ(json::parse(text).value(), to_json_value(b)) << text;
  }
  json::Writer w;
  write_body(w, dressed);
  EXPECT_EQ(
      std::move(w).text(),
      R"({"bodyId":"b0","name":"Body","meshPath":"mesh/m1/r3/b0","bbox":{"min":[0.0,0.0,0.0],"max":[10.0,20.0,2.5]},)"
      R"("faceCount":6,"edgeCount":12,"triangleCount":12,"volume":500.0,"componentId":"c1",)"
      R"("transform":[1.0,0.0,0.0,5.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0],)"
      R"("material":{"id":"al","name":"Aluminium","density":2.7,"source":"part"},"mass":1.35,)"
      R"("appearance":{"color":"#808080","metalness":0.0,"roughness":0.5,"clearcoat":0.0,"clearcoatRoughness":0.0,)"
      R"("opacity":1.0,"anisotropy":0.0},"faceAppearances":[{"faceIds":[4,2],"appearance":{"color":"#808080",)"
      R"("metalness":0.0,"roughness":0.5,"clearcoat":0.0,"clearcoatRoughness":0.0,"opacity":1.0,"anisotropy":0.0}}],)"
      R"("exact":false,"fit":0.00002,"warning":"fitted \"faces\""})");
}

// The second id, a9, sorts before b0, so a list sorted by id would fail here.
TEST(BodyRecordTest, BodiesMemberKeepsListOrder) {
  BodyReport second = part_body();
  second.body_id = "a9";
  const BodyReport bodies[] = {part_body(), second};
  json::Map report;
  add_bodies_member(report, bodies);
  const auto& list = report.find("bodies")->as_array();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].find("bodyId")->as_string(), "b0");
  EXPECT_EQ(list[1].find("bodyId")->as_string(), "a9");
}

}  // namespace
}  // namespace vantorel::core::operation
