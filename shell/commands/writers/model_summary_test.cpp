/*
 * Pins the exact bytes of model summaries and checks that body records come out the same by three
 * routes. The builder functions give one summary each; dressed_part_summary starts from
 * part_summary, which like imported_summary takes its body from plain_body, so a changed value
 * there shifts several expected texts at once. The first test compares whole texts, alone and as a
 * list; the second cuts the bodies member out of a summary and looks for it inside a regeneration
 * answer and an assembly answer.
 */
#include "shell/commands/writers/model_summary.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "base/json/json.hpp"
#include "shell/commands/records/assembly_records.hpp"
#include "shell/commands/writers/part_results.hpp"

namespace vantorel::shell::commands::writers {
namespace {

namespace json = base::json;
namespace operation = core::operation;
using core::regen::ModelInfo;
using core::regen::ModelKind;

constexpr double kInf = std::numeric_limits<double>::infinity();

// The volume agrees with the box: 10 x 20 x 5.5 = 1100. These values are spelled out again in
// kPlainBody, so the two must change together.
operation::BodyReport plain_body() {
  operation::BodyReport b;
  b.body_id = "b1";
  b.name = "Body 1";
  b.mesh_path = "m1/b1";
  b.bbox = {{0, 0, 0}, {10, 20, 5.5}};
  b.face_count = 6;
  b.edge_count = 12;
  b.triangle_count = 12;
  b.volume = 1100.0;
  return b;
}

ModelInfo part_summary() {
  ModelInfo info;
  info.kind = ModelKind::kPart;
  info.model_id = "m1";
  info.name = "Bracket";
  info.source_path = "/d/bracket.vtpt";
  info.bodies = {plain_body()};
  info.bbox = info.bodies[0].bbox;
  info.load_ms = 12.0;
  info.revision = 3;
  info.dirty = false;
  return info;
}

ModelInfo dressed_part_summary() {
  ModelInfo info = part_summary();
  operation::BodyReport& b = info.bodies[0];
  b.component_id = "c1";
  b.transform = std::array<double, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
  // The empty id is left out of the expected text and custom is written because it is true; the
  // imported body shows the reverse, with an id and no custom member.
  b.material = operation::BodyMaterial{"", "Mine", 2.5, true, operation::MaterialSource::kBody};
  b.mass = 2.75;
  operation::ResolvedAppearance look{"#ff0000", 0.5, 0.25, 0, 0, 1, 0.125, core::part::Finish::kBrushed, "Red"};
  b.appearance = look;
  // With neither finish nor name set, this appearance ends at anisotropy in the expected text,
  // unlike the one above.
  operation::ResolvedAppearance green;
  green.color = "#00ff00";
  b.face_appearances = {operation::FaceAppearance{{1, 4}, green}};
  b.exact = false;
  b.warning = "mesh only";
  info.warnings = {"a \"quoted\" warning"};
  info.origin_path = "/d/origin.step";
  return info;
}

ModelInfo drawing_summary() {
  ModelInfo info;
  info.kind = ModelKind::kDrawing;
  info.model_id = "d1";
  info.name = "Sheet";
  // The expected text shows this box as six nulls, three for min and three for max.
  info.bbox = core::regen::empty_box();
  info.revision = 1;
  info.dirty = true;
  info.source_model_id = "m1";
  return info;
}

ModelInfo imported_summary() {
  ModelInfo info;
  info.kind = ModelKind::kImported;
  info.model_id = "i1";
  info.name = "bolt";
  info.source_path = "/d/bolt.step";
  operation::BodyReport b = plain_body();
  // An emptied volume and an infinite mass both still appear as null, whereas a mass that was
  // never set, as in plain_body, leaves no member at all.
  b.volume.reset();
  b.mass = kInf;
  b.material = operation::BodyMaterial{"steel", "Steel", 7.85, false, operation::MaterialSource::kPart};
  info.bodies = {b};
  info.bbox = b.bbox;
  // The last flag chooses the severity: true gives warning, false gives info. The empty list of
  // the second entry leaves out its bodies member.
  info.notices = {kernel::api::ImportReportEntry{"mesh_only_body", {"Shell #1", "Shell #2"}, "2 bodies are meshes", 2, true},
                  kernel::api::ImportReportEntry{"hidden_bodies", {}, "hidden bodies were skipped", 1, false}};
  info.load_ms = 0.5;
  return info;
}

// Ends without a closing brace so that a row can add further members; the plain part adds only
// exact and then closes the body. The imported row spells its body out because its volume is null.
constexpr std::string_view kPlainBody =
    R"({"bodyId":"b1","name":"Body 1","meshPath":"m1/b1","bbox":{"min":[0.0,0.0,0.0],"max":[10.0,20.0,5.5]},)"
    R"("faceCount":6,"edgeCount":12,"triangleCount":12,"volume":1100.0)";

TEST(ModelSummaryWriter, WritesDeclarationOrderByteExact) {
  struct Row {
    const char* what;
    ModelInfo info;
    std::string text;
  };
  const Row rows[] = {
      {"part", part_summary(),
       std::string(R"({"modelId":"m1","name":"Bracket","sourcePath":"/d/bracket.vtpt","units":"mm","bodies":[)") +
           std::string(kPlainBody) +
           R"(,"exact":true}],"bbox":{"min":[0.0,0.0,0.0],"max":[10.0,20.0,5.5]},"warnings":[],"loadMs":12.0,)"
           R"("kind":"part","revision":3,"dirty":false})"},
      {"every body member", dressed_part_summary(),
       std::string(R"({"modelId":"m1","name":"Bracket","sourcePath":"/d/bracket.vtpt","units":"mm","bodies":[)") +
           std::string(kPlainBody) +
           R"(,"componentId":"c1","transform":[1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,5.0,0.0,0.0,1.0],)"
           R"("material":{"name":"Mine","density":2.5,"custom":true,"source":"body"},"mass":2.75,)"
           R"("appearance":{"color":"#ff0000","metalness":0.5,"roughness":0.25,"clearcoat":0.0,"clearcoatRoughness":0.0,)"
           R"("opacity":1.0,"anisotropy":0.125,"finish":"brushed","name":"Red"},)"
           R"("faceAppearances":[{"faceIds":[1,4],"appearance":{"color":"#00ff00","metalness":0.0,"roughness":0.0,)"
           R"("clearcoat":0.0,"clearcoatRoughness":0.0,"opacity":1.0,"anisotropy":0.0}}],"exact":false,"warning":"mesh only"}],)"
           R"("bbox":{"min":[0.0,0.0,0.0],"max":[10.0,20.0,5.5]},"warnings":["a \"quoted\" warning"],"loadMs":12.0,)"
           R"("kind":"part","revision":3,"dirty":false,"originPath":"/d/origin.step"})"},
      {"drawing with an empty box", drawing_summary(),
       R"({"modelId":"d1","name":"Sheet","sourcePath":"","units":"mm","bodies":[],)"
       R"("bbox":{"min":[null,null,null],"max":[null,null,null]},"warnings":[],"loadMs":0.0,"kind":"drawing",)"
       R"("revision":1,"dirty":true,"sourceModelId":"m1"})"},
      {"imported with notices and a non-finite mass", imported_summary(),
       R"({"modelId":"i1","name":"bolt","sourcePath":"/d/bolt.step","units":"mm","bodies":[)"
       R"({"bodyId":"b1","name":"Body 1","meshPath":"m1/b1","bbox":{"min":[0.0,0.0,0.0],"max":[10.0,20.0,5.5]},)"
       R"("faceCount":6,"edgeCount":12,"triangleCount":12,"volume":null,)"
       R"("material":{"id":"steel","name":"Steel","density":7.85,"source":"part"},"mass":null,"exact":true}],)"
       R"("bbox":{"min":[0.0,0.0,0.0],"max":[10.0,20.0,5.5]},"warnings":[],"notices":[)"
       R"({"severity":"warning","kind":"mesh_only_body","count":2,"bodies":["Shell #1","Shell #2"],"message":"2 bodies are meshes"},)"
       R"({"severity":"info","kind":"hidden_bodies","count":1,"message":"hidden bodies were skipped"}],)"
       R"("loadMs":0.5,"kind":"imported"})"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(model_summary_text(row.info), row.text) << row.what;
  }
  // Reuses the row texts, so the list must hold the same bytes as the single summaries, joined by
  // one comma without spaces; no summaries give an empty array.
  const std::vector<ModelInfo> two = {rows[0].info, rows[1].info};
  EXPECT_EQ(model_summaries_text(two), "[" + rows[0].text + "," + rows[1].text + "]");
  EXPECT_EQ(model_summaries_text({}), "[]");
}

// Every answer that carries bodies writes each one with the same bytes: the
// model summary (get_model, open_file, list_models), the regeneration
// report (the part commands) and an assembly's report. A body with every
// member, a fit and a warning among them, shows a member order that one
// route kept and another did not.
TEST(ModelSummaryWriter, EveryAnswerWritesTheSameBodyBytes) {
  ModelInfo info = dressed_part_summary();
  // Expected below as 0.00002, in plain decimals instead of an exponent, between exact and
  // warning.
  info.bodies[0].fit = 2e-5;
  operation::BodyReport plain = plain_body();
  plain.body_id = "b2";
  plain.volume.reset();
  info.bodies.push_back(plain);
  core::regen::RegenReport report;
  report.bodies = info.bodies;
  core::assembly::AssemblyReport assembly;
  assembly.bodies = info.bodies;

  const std::string summary = model_summary_text(info);
  const std::size_t from = summary.find(R"("bodies":[)");
  // A body's own bbox follows meshPath, so only the end of the list has }] right before bbox. If
  // the start was not found, from is npos, this search fails too and the assertion stops the test.
  const std::size_t to = summary.find(R"(}],"bbox":)", from);
  ASSERT_NE(to, std::string::npos) << summary;
  // Adding 2 keeps the closing }] and drops the comma and the bbox key, which the other answers
  // need not have next.
  const std::string member = summary.substr(from, to + 2 - from);
  EXPECT_NE(member.find(R"("exact":false,"fit":0.00002,"warning":"mesh only"})"), std::string::npos)
      << member;
  const std::string answers[] = {regen_report_text(report),
                                 records::assembly_state_answer({}, assembly)};
  for (const std::string& answer : answers)
    EXPECT_NE(answer.find(member), std::string::npos) << answer;
}

}  // namespace
}  // namespace vantorel::shell::commands::writers
