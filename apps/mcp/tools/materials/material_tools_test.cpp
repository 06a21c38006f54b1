/*
 * Pins the texts and JSON of the material tools. accept_material and material_list are called
 * directly, while the two coroutine tools run through ToolHarness, which answers from scripted
 * replies and hands back the requests, the text and any refusal. Most comparisons take whole
 * strings, so a changed word, a changed number form or an extra member fails the test. JSON
 * members are expected in alphabetical order, whatever their order in the input.
 */
#include "apps/mcp/tools/materials/material_tools.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;
using testing::result;
using testing::ToolHarness;

// Each row folds both results into one string: label, a space and the sent JSON when accepted,
// otherwise the refusal's detail. The rows at 30, 30.0001, 0 and -1 hold the edges of the density
// range; those with 30 and 30.0 also show that a number keeps its written form.
TEST(SetMaterial, AcceptsLibraryIdsNullAndBoundedCustomMaterials) {
  const std::string custom =
      "a custom material needs `name` and `density` in g/cm³ (0..30), e.g. {\"name\": \"PU foam\", \"density\": 0.05}";
  const std::string wrong_type = "`material` must be a library id string, a custom material object or null";
  const struct {
    std::string_view material;
    std::string outcome;  // "<label> <sent>" or the refusal
  } rows[] = {
      {R"("  aluminium_6061 ")", R"(aluminium_6061 "aluminium_6061")"},
      {"null", "none null"},
      {R"({"name": "PU foam", "density": 0.05})", R"(PU foam {"density":0.05,"name":"PU foam"})"},
      {R"({"name": " PU ", "density": 0.05, "youngsModulus": 0.01, "note": "x"})",
       R"( PU  {"density":0.05,"name":" PU ","note":"x","youngsModulus":0.01})"},
      {R"({"name": "W", "density": 30})", R"(W {"density":30,"name":"W"})"},
      {R"({"name": "W", "density": 30.0})", R"(W {"density":30.0,"name":"W"})"},
      {R"({"name": "Steel", "density": 7})", R"(Steel {"density":7,"name":"Steel"})"},
      {R"({"name": "W", "density": 30.0001})", custom},
      {R"({"name": "W", "density": 0})", custom},
      {R"({"name": "W", "density": -1})", custom},
      {R"({"name": "W", "density": "0.05"})", custom},
      {R"({"density": 1.2})", custom},
      {R"({"name": "  ", "density": 1.2})", custom},
      {R"({"name": 5, "density": 1.2})", custom},
      {R"("   ")", "`material` is empty; give a library id such as \"aluminium_6061\" (list_materials) or null to remove"},
      {"true", wrong_type},
      {"42", wrong_type},
      {R"(["abs"])", wrong_type},
  };
  for (const auto& r : rows) {
    // value() is taken without a test, so each row's material has to be valid JSON.
    auto accepted = accept_material(json::parse(r.material).value());
    EXPECT_EQ(accepted ? accepted->label + " " + json::to_text(accepted->value) : accepted.error().detail, r.outcome)
        << r.material;
  }
}

// The rows cover the choice of road: no component, a blank component with a body, an empty body
// id, and a component given together with a body. In the last one the component wins and the body
// id does not appear in the request. They also show that `modelId` and `model_id` are both read.
TEST(SetMaterial, PartBodyAndComponentRoads) {
  // The revision in this reply is the one the expected first lines name.
  const std::string part_reply = R"({"document": {"name": "Block"}, "report": {"revision": 5, "bodies": []}})";
  const struct {
    std::string_view arguments;
    std::string request;
    std::string first_line;
  } rows[] = {
      {R"({"model_id": "p1", "material": " aluminium_6061 "})",
       R"(apply_operations {"modelId":"p1","ops":[{"material":"aluminium_6061","op":"set_material"}],"strict":true})",
       "Set material aluminium_6061 on part p1: now at revision 5 (one undo step; geometry unchanged)."},
      {R"({"modelId": "p1", "material": null, "bodyId": " b1 ", "component_id": "  "})",
       R"(apply_operations {"modelId":"p1","ops":[{"body":"b1","material":null,"op":"set_material"}],"strict":true})",
       "Set material none on body  b1  on part p1: now at revision 5 (one undo step; geometry unchanged)."},
      {R"({"model_id": "p1", "material": "abs", "body_id": ""})",
       R"(apply_operations {"modelId":"p1","ops":[{"material":"abs","op":"set_material"}],"strict":true})",
       "Set material abs on body  on part p1: now at revision 5 (one undo step; geometry unchanged)."},
      {R"({"model_id": "a1", "material": "pla", "component_id": " c2 ", "body_id": "b1"})",
       R"(apply_assembly_operations {"modelId":"a1","ops":[{"id":"c2","op":"update_component","patch":{"material":"pla"}}],"strict":true})",
       "Component c2 of assembly a1 now uses material pla (one undo step)."},
  };
  for (const auto& r : rows) {
    ToolHarness h;
    // Both methods are scripted for each row, so it is the recorded request that proves which road
    // was taken. The assembly reply mixes in another component's body and a bare number, both of
    // which the tool has to pass over.
    h.script({{"apply_operations", result(part_reply)},
              {"apply_assembly_operations",
               result(R"({"report": {"bodies": [{"componentId": "c1", "bodyId": "b0"}, 3,
                                                {"componentId": "c2", "bodyId": "b1", "mass": 120, "extra": 1}]}})")}});
    const auto a = h.call(&set_material_tool, r.arguments);
    EXPECT_EQ(a.requests, std::vector<std::string>{r.request}) << r.arguments;
    // Only the first line is compared here; the JSON below it is checked in full for the component
    // road further down.
    EXPECT_EQ(a.text.substr(0, a.text.find('\n')), r.first_line);
    EXPECT_FALSE(a.is_error) << a.text;
  }
  // Checks the whole answer of the component road: the body loses `componentId` and `extra`, and
  // its `mass` of 120 comes back as `mass_g` 120.0.
  ToolHarness h;
  h.script({{"apply_assembly_operations",
             result(R"({"report": {"bodies": [{"componentId": "c2", "bodyId": "b1", "mass": 120, "extra": 1}]}})")}});
  EXPECT_EQ(h.call(&set_material_tool, R"({"model_id": "a1", "material": "pla", "component_id": "c2"})").text,
            "Component c2 of assembly a1 now uses material pla (one undo step).\n{\n  \"bodies\": [\n    {\n"
            "      \"bodyId\": \"b1\",\n      \"mass_g\": 120.0\n    }\n  ]\n}");
  // A reply without a report is still a success and yields an empty list.
  h.script({{"apply_assembly_operations", result("{}")}});
  EXPECT_EQ(h.call(&set_material_tool, R"({"model_id": "a1", "material": "pla", "component_id": "c2"})").text,
            "Component c2 of assembly a1 now uses material pla (one undo step).\n{\n  \"bodies\": []\n}");
  // An empty material is an error result, and the empty request list shows that it is refused
  // before anything is sent.
  ToolHarness fresh;
  const auto blank = fresh.call(&set_material_tool, R"({"model_id": "p1", "material": ""})");
  EXPECT_TRUE(blank.is_error);
  EXPECT_TRUE(blank.requests.empty());
  // A missing argument takes the other way out: it arrives as a refusal of the call, not as an
  // error text.
  EXPECT_EQ(*h.call(&set_material_tool, "{}").refusal, "failed to deserialize parameters: missing field `model_id`");
}

TEST(ListMaterials, KeepsTheRowFieldsAndSummarizesTheLook) {
  // A blank or null filter is left out of the request, and `limit` is not passed on. A category is
  // read both as a word and as an object with a single null member.
  const struct {
    std::string_view arguments;
    std::string request;
  } rows[] = {
      {"{}", "list_materials {}"},
      {R"({"query": "  steel ", "category": "plastic", "limit": 3})", R"(list_materials {"category":"plastic","query":"steel"})"},
      {R"({"query": "   ", "category": {"metal": null}})", R"(list_materials {"category":"metal"})"},
      {R"({"query": null, "category": null})", "list_materials {}"},
  };
  for (const auto& r : rows) {
    ToolHarness h;
    // A null reply has neither materials nor finishes, so the answer falls back to a count of 0
    // and two empty lists.
    h.script({{"list_materials", result("null")}});
    const auto a = h.call(&list_materials_tool, r.arguments);
    EXPECT_EQ(a.requests, std::vector<std::string>{r.request});
    EXPECT_EQ(a.text,
              "{\n  \"count\": 0,\n  \"units\": \"density g/cm³, youngsModulus GPa, yieldStrength / tensileStrength "
              "MPa\",\n  \"finishes\": [],\n  \"materials\": [],\n  \"next\": \"set_material with an id (or a custom "
              "{name, density}); set_appearance for colour and finish; render_views quality \\\"render\\\" for a "
              "product shot\"\n}");
  }
  // The first entry has an extra `aliases` to drop and a null strength to keep. The next ones have
  // a finish without a colour, an appearance that is no object, an entry that is plain text, and a
  // density small enough to round to 0.0. All five count.
  const json::Value list = material_list(json::parse(R"({"finishes": ["satin"], "materials": [
      {"id": "aluminium_6061", "name": "Aluminium 6061", "category": "metal", "density": 2.7, "yieldStrength": 275.123456,
       "youngsModulus": 69, "tensileStrength": null, "aliases": ["alu"], "appearance": {"color": "#c3ccd6", "finish": "brushed"}},
      {"id": "x", "appearance": {"finish": "brushed"}}, {"appearance": 5}, "abs", {"density": 0.00001}]})").value());
  EXPECT_EQ(json::to_text(list),
            R"({"count":5,"finishes":["satin"],"materials":[{"category":"metal","density":2.7,"id":"aluminium_6061",)"
            R"("look":"#c3ccd6 brushed","name":"Aluminium 6061","tensileStrength":null,"yieldStrength":275.1235,)"
            R"("youngsModulus":69},{"id":"x","look":"brushed"},{"look":""},{},{"density":0.0}],)"
            R"("next":"set_material with an id (or a custom {name, density}); set_appearance for colour and finish; )"
            R"(render_views quality \"render\" for a product shot","units":"density g/cm³, youngsModulus GPa, )"
            R"(yieldStrength / tensileStrength MPa"})");
  // Category words are matched by case, so "Metal" is refused and the refusal lists the accepted
  // words.
  ToolHarness h;
  EXPECT_EQ(*h.call(&list_materials_tool, R"({"category": "Metal"})").refusal,
            "failed to deserialize parameters: unknown variant `Metal`, expected one of `metal`, `plastic`, `other`");
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
