/*
 * Pins the JSON text of components, mates and the solve, then the error count and the set of keys
 * of a whole report. The first test compares complete texts, so an added, missing or renamed
 * member fails it. The second looks up single members of a report that was stored in a caller's
 * object.
 */
#include "core/assembly/values/assembly_report.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "base/json/json.hpp"

namespace vantorel::core::assembly {
namespace {

namespace json = base::json;
using refs::ComponentLoadState;
using refs::MateStatus;

// The matrix is set explicitly because a default ComponentReport holds sixteen zeros, whereas a
// default Placement gives the identity.
ComponentReport component(std::string id, ComponentLoadState status) {
  ComponentReport c;
  c.id = std::move(id);
  c.name = "Bracket";
  c.status = status;
  c.matrix = placement_matrix(Placement{});
  return c;
}

refs::MateReport mate(std::string id, MateStatus status) {
  refs::MateReport m;
  m.id = std::move(id);
  m.status = status;
  return m;
}

TEST(AssemblyReportTest, EntriesWriteTheirMembersInKeyOrder) {
  ComponentReport placed = component("c2", ComponentLoadState::kOk);
  placed.source_kind = ComponentSourceKind::kStep;
  placed.fixed = true;
  placed.dof = 6;
  placed.transform.position = {1, 2, 3.5};
  Placement moved;
  // The transform and the matrix are independent members and the writer derives neither from the
  // other, so the test has to move both.
  moved.translation = {1, 2, 3.5};
  placed.matrix = placement_matrix(moved);
  placed.bbox = operation::BodyBox{{0, 0, 0}, {1, 1, 1}};
  placed.volume = 1.0;
  placed.definition = "step:/in/a.step";
  refs::MateReport infinite = mate("m1", MateStatus::kRedundant);
  infinite.residual = std::numeric_limits<double>::infinity();
  infinite.geometry = {"plane", "plane"};
  SolveReport solve;
  solve.status = solver::MateSolveStatus::kOverConstrained;
  solve.dof = 0;
  solve.iterations = 4;
  solve.max_residual = 0.5;
  solve.conflicting = {"m2"};
  solve.message = "mates conflict";

  // The expected keys stand in alphabetical order, not in the order of insertion: id is inserted
  // first, yet dof or bbox leads. Position reads 1,2,3.5 while the matrix has 1.0, because the
  // transform is written through expressions and the matrix through quantity_value.
  struct Case {
    const char* what;
    json::Value value;
    const char* text;
  } cases[] = {
      {"identity placement keeps its transform and matrix", to_json_value(component("c1", ComponentLoadState::kOk)),
       R"({"dof":0,"fixed":false,"id":"c1","matrix":[1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0],)"
       R"("name":"Bracket","status":"ok","transform":{}})"},
      {"every member", to_json_value(placed),
       R"({"bbox":{"max":[1.0,1.0,1.0],"min":[0.0,0.0,0.0]},"definition":"step:/in/a.step","dof":6,"fixed":true,"id":"c2",)"
       R"("matrix":[1.0,0.0,0.0,1.0,0.0,1.0,0.0,2.0,0.0,0.0,1.0,3.5,0.0,0.0,0.0,1.0],"name":"Bracket",)"
       R"("sourceKind":"step","status":"ok","transform":{"position":[1,2,3.5]},"volume":1.0})"},
      {"mate without residual", to_json_value(mate("m3", MateStatus::kSuppressed)), R"({"id":"m3","status":"suppressed"})"},
      {"mate with an infinite residual", to_json_value(infinite),
       R"({"geometry":["plane","plane"],"id":"m1","residual":null,"status":"redundant"})"},
      {"solve section", to_json_value(solve),
       R"({"conflicting":["m2"],"dof":0,"iterations":4,"maxResidual":0.5,"message":"mates conflict","solved":false,)"
       R"("status":"over_constrained"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(json::to_text(c.value), c.text) << c.what;
}

TEST(AssemblyReportTest, ErrorsCountFailedComponentsAndConflictingOrFailedMates) {
  AssemblyReport report;
  report.revision = 9;
  report.components = {component("c1", ComponentLoadState::kError), component("c2", ComponentLoadState::kOk),
                       component("c3", ComponentLoadState::kError), component("c4", ComponentLoadState::kSuppressed)};
  report.mates = {mate("m1", MateStatus::kConflicting), mate("m2", MateStatus::kRedundant)};
  report.parameter_values = {{"gap", 2.0}};
  // JSON has no NaN, so this time has to come out as null instead of spoiling the text.
  report.regen_ms = std::numeric_limits<double>::quiet_NaN();
  // The components c1 and c3 and the mate m1 make three; the suppressed c4 and the redundant m2
  // add nothing.
  EXPECT_EQ(assembly_error_count(report), 3u);
  // Added before the conversion below, so the written count must be 4 and not the 3 computed
  // earlier.
  report.mates.push_back(mate("m3", MateStatus::kError));
  json::Map state;
  add_report_member(state, report);
  const json::Value v(std::move(state));
  const json::Value* r = v.find("report");
  ASSERT_NE(r, nullptr);
  std::vector<std::string> keys;
  for (const auto& m : r->as_object()) keys.push_back(m.key);
  // No parameter errors were set, hence no parameterErrors key, while bodies and solve are there
  // although the test never filled them.
  EXPECT_EQ(keys, (std::vector<std::string>{"bodies", "components", "errors", "mates", "parameterValues", "regenMs",
                                            "revision", "solve"}));
  EXPECT_EQ(json::to_text(*r->find("errors")), "4");
  EXPECT_EQ(json::to_text(*r->find("regenMs")), "null");
  EXPECT_EQ(json::to_text(*r->find("parameterValues")), R"({"gap":2.0})");
}

}  // namespace
}  // namespace vantorel::core::assembly
