/*
 * Pins the exact JSON text that the assembly record writers produce for documents, reports,
 * batches, solves, interference checks and bills of materials. Most tests build a record by hand,
 * write it, and compare the result with a literal, which fixes member order, number form and which
 * members are left out. They then parse the same text and compare it with the record's
 * to_json_value tree, so a change to one form without the other fails here. Member writers need an
 * open object, so document_text and report_text wrap them in one before taking the text.
 */
#include "shell/commands/records/assembly_records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json/json.hpp"
#include "core/assembly/values/document_values.hpp"
#include "core/document/assemblies/testing/assemblies_test_support.hpp"

namespace vantorel::shell::commands::records {
namespace {

namespace json = base::json;
namespace assembly = core::assembly;

// Non-finite inputs for the tests below. JSON has no number for them, so the expected texts show
// null wherever one is stored.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

json::Value parsed(const std::string& text) { return json::parse(text).value(); }

// The member `key` of a one-member answer object, as text.
std::string document_text(const assembly::AssemblyDocument& d) {
  // The writer under test adds one member to an object that is already open, so the braces have to
  // come from here. The text is moved out of the writer last, and the writer is not used again.
  JsonOut out;
  out.begin_object();
  write_assembly_document_member(out, d);
  out.end_object();
  return std::move(out).text();
}

// The source path is fixed so that the rows of the placement test differ in their transform alone.
assembly::Component component_at(std::string id, assembly::Transform t) {
  assembly::Component c;
  c.id = std::move(id);
  c.source = assembly::ComponentSource::of_path("p.vtpt");
  c.transform = std::move(t);
  return c;
}

// Checks two rules at once: how each number of a placement is spelled, and when a placement is
// left out of the component entry altogether.
TEST(AssemblyDocumentRecord, PlacementsByTheExpressionRuleAndIdentityLeftOut) {
  struct Row {
    assembly::Transform transform;
    std::string component;  // the component entry as written
  };
  using A3 = std::array<double, 3>;
  // The first three rows are the same identity placement given as nothing, as a unit quaternion
  // and as zero angles, and none of them leaves a transform member. In the fifth, -0.0 loses its
  // sign and 1e16, being above 9e15, is not spelled out as an integer. A NaN coordinate is not
  // zero, so its position stays, with null in that place. In the last, the zero position is
  // dropped but the quaternion is kept as given, although it is not of unit length.
  const Row rows[] = {
      {{}, R"({"id":"c","source":{"path":"p.vtpt"}})"},
      {{A3{0, 0, 0}, std::nullopt, std::array<double, 4>{0, 0, 0, 1}}, R"({"id":"c","source":{"path":"p.vtpt"}})"},
      {{A3{0, 0, 0}, A3{0, 0, 0}, std::nullopt}, R"({"id":"c","source":{"path":"p.vtpt"}})"},
      {{A3{0, 0, 30}, std::nullopt, std::nullopt},
       R"({"id":"c","source":{"path":"p.vtpt"},"transform":{"position":[0,0,30]}})"},
      {{A3{1.5, -0.0, 1e16}, A3{0, 90, 0}, std::nullopt},
       R"({"id":"c","source":{"path":"p.vtpt"},"transform":{"position":[1.5,0,1e16],"rotation":[0,90,0]}})"},
      {{A3{kNaN, 0, 0}, std::nullopt, std::nullopt},
       R"({"id":"c","source":{"path":"p.vtpt"},"transform":{"position":[null,0,0]}})"},
      {{A3{0, 0, 0}, std::nullopt, std::array<double, 4>{0, 0, 0.5, 0.75}},
       R"({"id":"c","source":{"path":"p.vtpt"},"transform":{"quaternion":[0,0,0.5,0.75]}})"},
  };
  for (const Row& row : rows) {
    assembly::AssemblyDocument d;
    d.schema = "vantorel.assembly/1";
    d.name = "A";
    d.components.push_back(component_at("c", row.transform));
    const std::string text = document_text(d);
    // Units and the empty mates list are expected although the test sets neither, so a reader can
    // count on both members being there.
    EXPECT_EQ(text, R"({"document":{"schema":"vantorel.assembly/1","name":"A","units":"mm","components":[)" +
                        row.component + R"(],"mates":[]}})");
    // The value tree keeps its members in key order while the text does not, so this line checks
    // content and the literal above checks order.
    EXPECT_EQ(*parsed(text).find("document"), assembly::to_json_value(d)) << text;
  }
}

// Reads a document from its file form, adds what the source text lacks, and follows it through
// both output forms and back to a record.
TEST(AssemblyDocumentRecord, MatesAndEmbeddedPartsAgreeWithTheValueFormAndReadBack) {
  // The two mates cover the different reference forms: an axis, a face given by its surface, a
  // named point and a point by coordinates. Their values cover both kinds of expression, the text
  // "d*2" and the plain number 5.
  const json::Value source = core::document::testing::assembly_value(
      core::document::testing::embedded_box("c1", 10, R"(,"fixed":true,"color":"#ff0000")") + "," +
          R"({"id":"c2","source":{"path":"b.vtpt"},"transform":{"position":[0,0,30]},"suppressed":true})",
      R"({"id":"m1","type":"coincident","a":{"component":"c1","axis":"Z"},"b":{"component":"c2","face":{"surface":"plane"}},"value":"d*2","flip":true},)"
      R"({"id":"m2","type":"distance","a":{"component":"c1","point":"origin"},"b":{"component":"c2","point":[1,2.5,3]},"value":5})");
  assembly::AssemblyDocument d = assembly::AssemblyDocument::from_value(source).value();
  // Set on the record directly, after reading, so that the written text has to carry members the
  // source did not have.
  d.parameters.push_back({"d", core::part::Expr(4.0), std::string("mm"), 1.0, std::nullopt, std::nullopt});
  d.exploded_view = assembly::ExplodedView{core::part::Expr(2.0)};
  const std::string text = document_text(d);
  EXPECT_NE(text.find(R"("mates":[{"id":"m1","type":"coincident","a":{"component":"c1","axis":"Z"},"b":{"component":"c2","face":{"surface":"plane"}},"value":"d*2","flip":true},)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("a":{"component":"c1","point":"origin"},"b":{"component":"c2","point":[1,2.5,3]},"value":5})"),
            std::string::npos)
      << text;
  // The three closing braces end the exploded view, the document and the outer object, which
  // proves that this member comes last. The scale 2.0 is written as 2 by the expression rule.
  EXPECT_TRUE(text.ends_with(R"(,"explodedView":{"scale":2}}})")) << text;
  EXPECT_NE(text.find(R"("fixed":true,"color":"#ff0000"})"), std::string::npos);
  EXPECT_EQ(*parsed(text).find("document"), assembly::to_json_value(d));
  // The page sends the document back as a file-form document: it reads to
  // the same record.
  EXPECT_EQ(assembly::AssemblyDocument::from_value(*parsed(text).find("document")).value(), d);
}

// One entry is kept sparse and the next is filled in, both for components and for mates, so a
// single expected text shows unset members left out and set ones written.
assembly::AssemblyReport sample_report() {
  assembly::AssemblyReport r;
  r.revision = 3;
  assembly::ComponentReport at_identity;
  at_identity.id = "c1";
  at_identity.name = "Box";
  at_identity.fixed = true;
  at_identity.matrix = assembly::placement_matrix({});
  r.components.push_back(at_identity);
  assembly::ComponentReport moved;
  moved.id = "c2";
  moved.name = "Lid";
  moved.status = assembly::refs::ComponentLoadState::kError;
  moved.message = "cannot read b.vtpt";
  moved.source_kind = assembly::ComponentSourceKind::kPart;
  moved.dof = 6;
  moved.transform.position = {0, 0, 30};
  // The matrix is the identity although the transform moves the component 30 along z. The expected
  // text repeats both as they stand, so the writer must not derive one from the other.
  moved.matrix = assembly::placement_matrix({});
  moved.bbox = core::operation::BodyBox{{0, 0, 0}, {10, 10, 10}};
  moved.volume = kInf;
  moved.definition = "def";
  r.components.push_back(moved);
  // An infinite residual is set and comes out as null, while the unset one of m2 leaves no member
  // at all. The empty geometry list of m2 is left out too.
  r.mates.push_back({"m1", assembly::refs::MateStatus::kConflicting, std::string("apart"), {"plane", "axis"}, kInf});
  r.mates.push_back({"m2", assembly::refs::MateStatus::kOk, std::nullopt, {}, std::nullopt});
  r.solve.status = assembly::solver::MateSolveStatus::kOverConstrained;
  r.solve.max_residual = kNaN;
  r.solve.conflicting = {"m1"};
  r.regen_ms = 12.0;
  return r;
}

std::string report_text(const assembly::AssemblyReport& r) {
  JsonOut out;
  out.begin_object();
  write_assembly_report_member(out, r);
  out.end_object();
  return std::move(out).text();
}

// The sample never sets an error count, yet 2 is expected, which matches its one failed component
// and its one conflicting mate. Empty bodies and parameter values are still written, as [] and {}.
TEST(AssemblyReportRecord, WritesTheTableOrderAndMatchesTheValueForm) {
  assembly::AssemblyReport r = sample_report();
  const std::string text = report_text(r);
  EXPECT_EQ(text,
            R"({"report":{"revision":3,"components":[)"
            R"({"id":"c1","name":"Box","status":"ok","fixed":true,"dof":0,"transform":{},)"
            R"("matrix":[1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0]},)"
            R"({"id":"c2","name":"Lid","status":"error","message":"cannot read b.vtpt","sourceKind":"part","fixed":false,)"
            R"("dof":6,"transform":{"position":[0,0,30]},)"
            R"("matrix":[1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0],)"
            R"("bbox":{"min":[0.0,0.0,0.0],"max":[10.0,10.0,10.0]},"volume":null,"definition":"def"}],)"
            R"("mates":[{"id":"m1","status":"conflicting","message":"apart","geometry":["plane","axis"],"residual":null},)"
            R"({"id":"m2","status":"ok"}],)"
            R"("solve":{"status":"over_constrained","solved":false,"dof":0,"iterations":0,"maxResidual":null,)"
            R"("conflicting":["m1"]},"bodies":[],"errors":2,"parameterValues":{},"regenMs":12.0}})");
  EXPECT_EQ(*parsed(text).find("report"), assembly::to_json_value(r));
  // The values are given with w before d but are expected in key order. They use the float form,
  // so 2.0 keeps its fraction, unlike the 30 of a placement. The parameterErrors member appears
  // only now that there is an error to list.
  r.parameter_values = {{"w", 2.0}, {"d", 1e16}};
  r.parameter_errors = {{"z", "unknown name"}};
  const std::string with_parameters = report_text(r);
  EXPECT_NE(with_parameters.find(R"("parameterValues":{"d":1e16,"w":2.0},"parameterErrors":{"z":"unknown name"},"regenMs")"),
            std::string::npos);
  EXPECT_EQ(*parsed(with_parameters).find("report"), assembly::to_json_value(r));
}

TEST(AssemblyBatchRecord, OpErrorsAlwaysPresentAndFeatureIdOnlyWhenSet) {
  core::document::AssemblyBatchResult result;
  result.document.schema = "vantorel.assembly/1";
  result.document.name = "A";
  result.report = sample_report();
  const std::string empty = assembly_batch_answer(result);
  // An empty failure list must still be written as [], so the page can read its length without
  // testing for the member.
  EXPECT_TRUE(empty.ends_with(R"(,"applied":0,"opErrors":[],"committed":false,"dryRun":false})")) << empty;
  // The second failure has no id, so its entry goes straight from opIndex to message. The
  // initializer order (message, id, index) differs from the written order.
  result.op_errors = {{"invalid op: x", std::string("m9"), 1}, {"invalid op: y", std::nullopt, 2}};
  result.applied = 2;
  result.committed = true;
  const std::string text = assembly_batch_answer(result);
  EXPECT_TRUE(text.ends_with(R"(,"applied":2,"opErrors":[{"opIndex":1,"featureId":"m9","message":"invalid op: x"},)"
                             R"({"opIndex":2,"message":"invalid op: y"}],"committed":true,"dryRun":false})"))
      << text;
  // The suffix check covers only the tail of the answer; this comparison covers the document and
  // report in front of it.
  EXPECT_EQ(parsed(text), core::document::to_json_value(result));
}

// Here an identity placement is written as an empty transform object, where the document record
// leaves the member out.
TEST(AssemblySolveRecord, TransformsSolveAndMoved) {
  core::document::AssemblySolve solve;
  solve.transforms.push_back({"c1", {}, assembly::placement_matrix({})});
  // The identity quaternion is kept because the position next to it is not zero. The matrix is
  // left zero-filled and must come out as sixteen 0.0 entries, not as an identity.
  solve.transforms.push_back({"c2", {{5, 0, 0}, std::nullopt, std::array<double, 4>{0, 0, 0, 1}}, {}});
  solve.solve.status = assembly::solver::MateSolveStatus::kUnderConstrained;
  solve.solve.solved = true;
  solve.solve.dof = 5;
  solve.solve.iterations = 4;
  solve.solve.max_residual = 1e-12;
  solve.solve.under_constrained = {"c2"};
  solve.moved = {"c2"};
  const std::string text = solve_answer(solve);
  EXPECT_EQ(text, R"({"transforms":[{"componentId":"c1","transform":{},)"
                  R"("matrix":[1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0]},)"
                  R"({"componentId":"c2","transform":{"position":[5,0,0],"quaternion":[0,0,0,1]},)"
                  R"("matrix":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0]}],)"
                  R"("solve":{"status":"under_constrained","solved":true,"dof":5,"iterations":4,"maxResidual":1e-12,)"
                  R"("underConstrained":["c2"]},"moved":["c2"]})");
  EXPECT_EQ(parsed(text), core::document::to_json_value(solve));
  // A solve that moves nothing still answers with the list, while the empty conflicting list above
  // is left out of the solve status.
  solve.moved.clear();
  EXPECT_TRUE(solve_answer(solve).ends_with(R"("moved":[]})"));
}

TEST(InterferenceRecord, PairsInTableOrderAndNonFiniteAsNull) {
  assembly::InterferenceReport report;
  // The ids use a slash for nesting and the second name holds a non-ASCII character, which must
  // pass through without being escaped. The NaN is the span, expected as null beside a finite
  // volume and depth.
  assembly::InterferencePair pair{"c1", "s1/c2", "A", "S › B", 99.5, 1.0, kNaN,
                                  assembly::PairClassification::kMarginal, true, {{0, 0, 0}, {1, 10, 10}}};
  report.pairs.push_back(pair);
  report.checked_pairs = 3;
  report.ms = 2.0;
  report.method = "mesh+exact";
  report.tolerance = 1e-4;
  const std::string text = interference_answer(report);
  // The tolerance 1e-4 is expected as 0.0001, whereas the solve test expects 1e-12 in exponent
  // form. The contacts list is written even when empty.
  EXPECT_EQ(text, R"({"pairs":[{"a":"c1","b":"s1/c2","aName":"A","bName":"S › B","volume":99.5,"depth":1.0,)"
                  R"("span":null,"classification":"marginal","exact":true,)"
                  R"("bbox":{"min":[0.0,0.0,0.0],"max":[1.0,10.0,10.0]}}],"contacts":[],"checkedPairs":3,)"
                  R"("ms":2.0,"method":"mesh+exact","tolerance":0.0001})");
  EXPECT_EQ(parsed(text), assembly::to_json_value(report));
}

TEST(BomRecord, OptionalMembersLeftOutAndLevelOnlyWhenNested) {
  // An untouched record shows the members that are there regardless: structure, items and the
  // total. Density and excluded are absent until they are set.
  assembly::BillOfMaterials empty;
  EXPECT_EQ(bom_answer(empty), R"({"structure":"top","items":[],"totalComponents":0})");
  assembly::BillOfMaterials bom;
  bom.structure = assembly::BomStructure::kIndented;
  // Level 0 is not written, so a missing level means a top row; the nested row 1.1 writes level 1.
  // The two rows also take turns in lacking path, mass and material, so each optional member is
  // seen both present and absent.
  bom.items.push_back({1, "1", 0, "Frame", "assembly", std::string("/d/f.vtasm"), 2, {"c3", "c4"}, 2000.0,
                       std::nullopt, std::string("mixed")});
  bom.items.push_back({1, "1.1", 1, "Pin", "path", std::nullopt, 1, {"c3/c1", "c4/c1"}, 100.0, 0.785, std::nullopt});
  bom.total_components = 2;
  bom.density = 2.0;
  bom.excluded = {"c9"};
  const std::string text = bom_answer(bom);
  EXPECT_EQ(text, R"({"structure":"indented","items":[)"
                  R"({"item":1,"number":"1","name":"Frame","source":"assembly","path":"/d/f.vtasm","quantity":2,)"
                  R"("components":["c3","c4"],"volume":2000.0,"material":"mixed"},)"
                  R"({"item":1,"number":"1.1","level":1,"name":"Pin","source":"path","quantity":1,)"
                  R"("components":["c3/c1","c4/c1"],"volume":100.0,"mass":0.785}],)"
                  R"("totalComponents":2,"density":2.0,"excluded":["c9"]})");
  EXPECT_EQ(parsed(text), assembly::to_json_value(bom));
}

}  // namespace
}  // namespace vantorel::shell::commands::records
