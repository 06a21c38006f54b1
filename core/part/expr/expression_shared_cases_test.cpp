/*
 * Reads a JSON table of expressions from the source tree and checks that parsing and evaluating
 * each text gives the tabled value. The table's parameters are loaded into a map first, and one
 * lookup over that map supplies names to every case. An entry with a tolerance is compared within
 * it; one without must match exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "base/json/json.hpp"
#include "core/part/expr/expression.hpp"

// The table of expression values that the web interface's evaluator is
// tested against too, so that the page and the core agree on what a field
// evaluates to.
namespace vantorel::core::part {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ExpressionSharedCases, CoreAndPageAgreeOnEveryValue) {
  const std::string text = read_file(std::string(VANTOREL_SOURCE_DIR) + "/web/testdata/expression_values.json");
  // A file that cannot be opened reads as an empty string, so a missing table stops here and not
  // as a parse error.
  ASSERT_FALSE(text.empty());
  auto doc = base::json::parse(text);
  ASSERT_TRUE(doc.has_value());
  std::map<std::string, double> parameters;
  for (const auto& [name, value] : doc.value().find("parameters")->as_object()) {
    parameters[name] = value.as_number().as_f64();
  }
  const NameLookup lookup = [&](const std::string& name) -> std::optional<double> {
    auto it = parameters.find(name);
    if (it == parameters.end()) return std::nullopt;
    return it->second;
  };
  const auto& cases = doc.value().find("cases")->as_array();
  // An empty array would let the test pass without evaluating anything.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const std::string expr = c.find("text")->as_string();
    const double want = c.find("value")->as_number().as_f64();
    const auto* tolerance = c.find("tolerance");
    auto tree = parse_expression(expr);
    ASSERT_TRUE(tree.has_value()) << expr << ": " << tree.error();
    auto got = call_expression_function(tree.value(), lookup);
    ASSERT_TRUE(got.has_value()) << expr << ": " << got.error();
    if (tolerance) {
      EXPECT_NEAR(got.value(), want, tolerance->as_number().as_f64()) << expr;
    } else {
      EXPECT_EQ(got.value(), want) << expr;
    }
  }
}

}  // namespace
}  // namespace vantorel::core::part
