/*
 * Checks that the compact text has its pieces filled in and that the combined call is valid JSON
 * with the expected operations, then that chosen sentences of the full text are present word for
 * word. The expected pieces come from the same accessors the builder's constants are exposed
 * through, so the counts follow a change to the example.
 */
#include "apps/mcp/reference/instructions.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::apps::mcp::reference {
namespace {

std::size_t count(std::string_view text, std::string_view piece) {
  std::size_t n = 0;
  // Advances by one character, so overlapping matches count too.
  for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST(CompactInstructions, EveryPlaceholderFilledWithTheSamePieces) {
  const std::string text = compact_instructions();
  EXPECT_EQ(text.find("{PARAMS}"), std::string::npos);
  EXPECT_EQ(text.find("{ONE_CALL}"), std::string::npos);
  // Each piece in its own call and once more inside the one-call example.
  EXPECT_EQ(count(text, example_sketch_feature()), 2u);
  EXPECT_EQ(count(text, example_extrude_feature()), 2u);
  EXPECT_EQ(count(text, example_hole_feature()), 2u);
  EXPECT_EQ(count(text, example_parameter_values()), 1u);
  // Parsing proves that the joined text is well-formed, including the closing bracket put in place
  // of the last comma.
  auto one_call = base::json::parse(example_one_call());
  ASSERT_TRUE(one_call);
  const auto& ops = one_call.value().find("operations")->as_array();
  // Five parameters plus three features.
  ASSERT_EQ(ops.size(), 8u);
  // The printed members are in sorted order, although the builder writes "op" first.
  EXPECT_EQ(base::json::to_text(ops[0]), R"({"name":"width","op":"set_parameter","value":80})");
  // Both sides go through parse and print, so member order and spacing cannot cause a difference.
  EXPECT_EQ(base::json::to_text(*ops[7].find("feature")),
            base::json::to_text(base::json::parse(example_hole_feature()).value()));
  EXPECT_TRUE(text.starts_with("Vantorel tools (compact set). They control the user's open Vantorel window."));
}

TEST(FullInstructions, QuotedPhrasesStandAsWritten) {
  const std::string_view text = full_instructions();
  for (std::string_view phrase : {
           "so the user watches everything you do.",
           "Call vantorel_status first to confirm the app is running and see which models are open. If it reports "
           "that Vantorel is not running, ask the user to open it; do not retry in a loop.",
           "Never claim a report was sent.",
           "Mate references use the PART's own coordinates.",
           "Drawings follow later source changes.",
           "If a batch fails, nothing changed: fix the operation named by opIndex/featureId and resend",
       }) {
    EXPECT_NE(text.find(phrase), std::string_view::npos) << phrase;
  }
}

}  // namespace
}  // namespace vantorel::apps::mcp::reference
