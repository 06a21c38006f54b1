#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "core/part/part_document.hpp"
#include "core/sketch/solver/sketch_solver.hpp"

// The table of sketches that the web interface's page solver is tested
// against too, so that a sketch the page shows as fully constrained is one
// the core solves the same way.
namespace vantorel::core::sketch {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> texts(const base::json::Value* list) {
  std::vector<std::string> out;
  if (list != nullptr)
    for (const auto& v : list->as_array()) out.emplace_back(v.as_string());
  return out;
}

TEST(SolverSharedCases, CoreAndPageSolverAgreeOnEveryCase) {
  const std::string text = read_file(std::string(VANTOREL_SOURCE_DIR) + "/web/testdata/sketch_solve_cases.json");
  ASSERT_FALSE(text.empty());
  auto doc = base::json::parse(text);
  ASSERT_TRUE(doc.has_value());
  const auto& cases = doc.value().find("cases")->as_array();
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.find("name")->as_string()));
    // The sketch as the first feature of a part document, read by the
    // document's own reader.
    const std::string sketch_text = base::json::to_text(*c.find("sketch"));
    const std::string part_text = R"({"schema":"vantorel.part/1","name":"p","features":[{"id":"s1","type":"sketch",)"
                                  R"("plane":{"base":"XY"},)" + sketch_text.substr(1) + "]}";
    auto document = part::read_part_document(base::json::parse(part_text).value());
    ASSERT_TRUE(document) << document.error();
    const part::Sketch& sketch = *part::feature_body<part::Sketch>(document.value().features.at(0).kind);

    auto solved = SketchSolver::solve(sketch, literal_dimension_values());
    ASSERT_TRUE(solved) << solved.error();
    const SketchSolveResult& r = solved.value();
    const base::json::Value& expect = *c.find("expect");
    EXPECT_EQ(sketch_solve_status_name(r.status), expect.find("status")->as_string());
    EXPECT_EQ(r.solved, expect.find("solved")->as_bool());
    if (const auto* dof = expect.find("dof")) {
      EXPECT_EQ(static_cast<double>(r.dof), dof->as_number().as_f64());
    }
    EXPECT_EQ(r.redundant, texts(expect.find("redundant")));
    EXPECT_EQ(r.conflicting, texts(expect.find("conflicting")));
    EXPECT_EQ(r.under_constrained, texts(expect.find("underConstrained")));
    if (const auto* message = expect.find("message")) {
      ASSERT_TRUE(r.message);
      EXPECT_EQ(*r.message, message->as_string());
    }
  }
}

}  // namespace
}  // namespace vantorel::core::sketch
