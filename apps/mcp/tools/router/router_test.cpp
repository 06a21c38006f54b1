/*
 * Checks how a router is filled and listed: replacement under an equal name, merging, warnings
 * about names, and the exact list text. The tests build small routers from record() and no_op();
 * no handler is run, so only the records matter. Warnings are read back through one CapturedLog,
 * which log_sink() installs on first use and hands to later callers too, so a test that counts
 * them clears the vector first.
 */
#include "apps/mcp/tools/router/router.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/mcp/control/log.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

class CapturedLog final : public control::LogSink {
 public:
  bool enabled(control::Level, std::string_view) const override { return true; }
  void write(control::Level level, std::string_view, std::string_view message,
             std::initializer_list<control::LogField> fields) override {
    std::string line = std::string(message);
    // Fields are appended as " name=value", which is why a test can search a captured line for
    // "tool=measure it".
    for (const control::LogField& f : fields) line += " " + std::string(f.name) + "=" + f.value;
    // Lines of other levels are dropped, so the size of the vector is the number of warnings.
    if (level == control::Level::kWarn) warnings.push_back(line);
  }
  std::vector<std::string> warnings;
};

CapturedLog& log_sink() {
  static CapturedLog sink;
  // A static initializer runs once, so repeated calls install nothing again. The sink is static as
  // well, because the log keeps a pointer to it beyond this call.
  static const bool installed = (control::install_log_sink(&sink), true);
  (void)installed;
  return sink;
}

ToolRecord record(std::string name, std::string description) {
  return ToolRecord{std::move(name), std::move(description), empty_input_schema(), std::nullopt};
}

ToolHandler no_op() {
  return [](base::json::Value) -> asio::awaitable<CallOutcome> { co_return CallOutcome(control::ToolResult::text("")); };
}

TEST(ToolRouter, ASecondRouteUnderANameReplacesTheFirst) {
  ToolRouter router;
  add_route(router, record("fit_view", "first"), no_op());
  add_route(router, record("fit_view", "second"), no_op());
  ASSERT_EQ(router.size(), 1u);
  EXPECT_EQ(router.find("fit_view")->record.description, "second");
}

TEST(ToolRouter, MergingAddsTheSecondGroupOverTheFirst) {
  ToolRouter a;
  add_route(a, record("b_tool", "from a"), no_op());
  add_route(a, record("a_tool", "from a"), no_op());
  ToolRouter b;
  add_route(b, record("b_tool", "from b"), no_op());
  // Both groups hold b_tool. The second group's route goes in last and replaces the first's, while
  // a_tool has no rival and stays.
  const ToolRouter merged = merge_routers(std::move(a), std::move(b));
  std::vector<std::string> names;
  for (const Route* r : merged.routes()) names.push_back(r->record.name + ":" + r->record.description);
  EXPECT_EQ(names, (std::vector<std::string>{"a_tool:from a", "b_tool:from b"}));
}

TEST(ToolRouter, ANameOutsideTheRuleIsRegisteredWithOneWarning) {
  CapturedLog& sink = log_sink();
  sink.warnings.clear();
  ToolRouter router;
  add_route(router, record("measure it", "spaced"), no_op());
  ASSERT_NE(router.find("measure it"), nullptr);
  ASSERT_EQ(sink.warnings.size(), 1u);
  EXPECT_NE(sink.warnings[0].find("tool=measure it"), std::string::npos);
  EXPECT_NE(sink.warnings[0].find("it contains a space"), std::string::npos);
  // A name that keeps the rule adds no warning, so the count stays at the 1 from before.
  add_route(router, record("measure", "fine"), no_op());
  EXPECT_EQ(sink.warnings.size(), 1u);
}

TEST(ToolRouter, TheListTextWritesRecordsInTheirDeclaredMemberOrder) {
  ToolRouter router;
  ToolRecord b = record("b_tool", "B");
  // The values are positional: title, read_only, destructive, idempotent, open_world. The absent
  // destructive hint must vanish from the text, while a hint set to false is still written.
  b.annotations = ToolAnnotations{"Bee", true, std::nullopt, false, false};
  add_route(router, std::move(b), no_op());
  // Added after b_tool but expected before it, which shows that the list follows the names and not
  // the order of insertion.
  add_route(router, record("a_tool", "A"), no_op());
  EXPECT_EQ(tools_list_result_text(router),
            R"({"tools":[{"name":"a_tool","description":"A","inputSchema":{"properties":{},"type":"object"}},)"
            R"({"name":"b_tool","description":"B","inputSchema":{"properties":{},"type":"object"},)"
            R"("annotations":{"title":"Bee","readOnlyHint":true,"idempotentHint":false,"openWorldHint":false}}]})");
}

TEST(ToolRouter, NameProblemsAreListedEach) {
  struct Case {
    std::string name;
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"render_views", {}},
      {"a.b-c_9", {}},
      {"", {"it is empty"}},
      {std::string(129, 'a'), {"it is 129 characters long (at most 128)"}},
      {"-x,", {"it contains a comma", "it begins with a dash or a dot"}},
      {"tool.", {"it ends with a dash or a dot"}},
      {"wérk", {"it contains characters other than A-Z, a-z, 0-9, '_', '-' and '.'"}},
  };
  for (const Case& c : cases) EXPECT_EQ(tool_name_problems(c.name), c.problems) << c.name;
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
