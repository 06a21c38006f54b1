/*
 * Checks the lookup helpers against a one-parameter scope, a two-entry index and a mate filled in
 * step by step, comparing error texts word for word.
 */
#include "core/assembly/refs/mate_inputs.hpp"

#include <gtest/gtest.h>

namespace vantorel::core::assembly::refs {
namespace {

TEST(MateInputsTest, MateNumbersAreOptionalAndFailuresNameTheField) {
  part::Parameter w;
  w.name = "w";
  w.value = 8;
  // With w = 8 the expression w/2 gives 4.0, while v is not in the scope and must fail.
  const part::ParameterScope scope = part::resolve_parameters({w});
  EXPECT_EQ(evaluate_mate_field(scope, std::nullopt, "min").value(), std::nullopt);
  EXPECT_EQ(evaluate_mate_field(scope, part::Expr("w/2"), "min").value(), 4.0);
  EXPECT_EQ(evaluate_mate_field(scope, part::Expr("v"), "max").error(), "max: in expression \"v\": unknown name 'v'");
}

TEST(MateInputsTest, LookupsAndTheReferencesBeyondAAndB) {
  const SolverIndex index = {{"c1", 0}, {"c2", 1}};
  EXPECT_EQ(find_loaded_component(index, "c2").value(), 1u);
  EXPECT_EQ(find_loaded_component(index, "c3").error(), "component 'c3' is not loaded");

  Mate m;
  m.b = MateRef{};
  EXPECT_TRUE(present_mate_refs(m).empty());
  // d is set before c, so the later check on element 0 shows that the order follows the fields,
  // not the assignments.
  m.d = MateRef{};
  m.d->component = "d";
  ASSERT_EQ(present_mate_refs(m).size(), 1u);
  m.c = MateRef{};
  m.c->component = "c";
  ASSERT_EQ(present_mate_refs(m).size(), 2u);
  EXPECT_EQ(present_mate_refs(m)[0]->component, "c");
  EXPECT_EQ(with_prefix("a (cam face)", "x"), "a (cam face): x");
}

}  // namespace
}  // namespace vantorel::core::assembly::refs
