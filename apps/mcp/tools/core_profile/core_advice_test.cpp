/*
 * Checks the advice on hand-made error results: which texts trigger the model reminder, which
 * tools have an example, and that the original items are kept. The joining of text items is tested
 * on its own as well, since the phrase search depends on it.
 */
#include "apps/mcp/tools/core_profile/core_advice.hpp"

#include <gtest/gtest.h>

namespace vantorel::apps::mcp::tools {
namespace {

// Spelled out again instead of shared with the code under test, so any change to the wording fails
// here.
constexpr std::string_view kModelAdvice =
    "\nmodel_id must be the id from new_part (like \"m1\"), not the part name. Call list_models to see the open ids.";

// Makes a failed result with one text item per string, so a case can spread a phrase over several
// items.
control::ToolResult error_with(std::vector<std::string> texts) {
  control::ToolResult r;
  for (std::string& t : texts) r.content.push_back(base::json::Map{{"type", "text"}, {"text", std::move(t)}});
  r.is_error = true;
  return r;
}

TEST(CoreAdvice, AddsTheModelReminderAndTheToolsExampleAsOneItem) {
  struct Case {
    std::string_view tool;
    std::vector<std::string> texts;
    std::optional<std::string> added;  // none: unchanged
  };
  // The cases separate the two sources. get_part with a missing model gets both hints,
  // set_parameters only its example, and list_models only the reminder, even for upper-case text.
  // Get_part shows that the tool name must match exactly.
  const Case cases[] = {
      {"get_part", {"Vantorel error [not_found]: model m9 is not open"},
       std::string(kModelAdvice) + "\nCorrect input: {\"model_id\":\"m1\"}"},
      {"set_parameters", {"Invalid arguments [bad_request]: `w` is no parameter"},
       "\nCorrect input: {\"model_id\":\"m1\",\"values\":{\"thickness\":15}}"},
      {"list_models", {"Vantorel error [io]: broken pipe"}, std::nullopt},
      {"list_models", {"NO SUCH MODEL here"}, std::string(kModelAdvice)},
      {"vantorel_status", {"file not found"}, std::nullopt},
      // Items join with a line feed, so the phrase does not span them.
      {"vantorel_status", {"unknown", "model"}, std::nullopt},
      {"vantorel_status", {"unknown", "model", "no open model"}, std::string(kModelAdvice)},
      {"Get_part", {"plain failure"}, std::nullopt},
  };
  for (const Case& c : cases) {
    control::ToolResult before = error_with(c.texts);
    // Passed as a copy, so before still holds the original content for the comparison.
    control::ToolResult after = append_core_advice(c.tool, before);
    EXPECT_TRUE(after.is_error);
    if (!c.added) {
      // Without advice the content must be equal item for item; not even an empty item may be
      // added.
      EXPECT_EQ(after.content, before.content) << c.tool;
      continue;
    }
    // Stops the test if nothing was added, because back() would then be an original item.
    ASSERT_EQ(after.content.size(), before.content.size() + 1) << c.tool;
    EXPECT_EQ(after.content.back().find("text")->as_string(), *c.added) << c.tool;
  }
}

TEST(ResultText, JoinsTextItemsAndSkipsImages) {
  control::ToolResult r = error_with({"a", "b"});
  // The image goes between the two texts, so the expected single line feed shows that a skipped
  // item adds no separator.
  r.content.insert(r.content.begin() + 1, base::json::Map{{"type", "image"}, {"data", "QUJD"}});
  EXPECT_EQ(result_text(r), "a\nb");
  // A result without content gives an empty string.
  EXPECT_EQ(result_text(control::ToolResult{}), "");
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
