/*
 * Drives the part commands through a CommandShell whose store is filled directly by the core's own
 * open functions. Answers are checked as exact JSON or by their keys, and the log is read to see
 * which events went out and in what order. The error cases compare the core's code and message, so
 * rewording those texts breaks these tests.
 */
#include "shell/commands/parts/part_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/document/loading/testing/store_test_support.hpp"
#include "core/document/opening/open_by_extension.hpp"
#include "shell/commands/frame_test_support.hpp"

namespace vantorel::shell::commands::parts {
namespace {

using frame::testing::CommandShell;
using frame::testing::Log;
using frame::testing::parse;
using frame::testing::written_keys;

// Builds the path from VANTOREL_SOURCE_DIR, a macro the build must define, so the test does not
// depend on the folder it is started from.
std::string cylinder_step() {
  return (std::filesystem::path(VANTOREL_SOURCE_DIR) / "kernel/adapter/import/testdata/cylinder.step").string();
}

TEST(RecognizeFeatures, AnswersEveryBodyOfAPartInTheWindowsForm) {
  CommandShell s;
  const std::string part = core::document::testing::open_small_part(*s.store);
  // The raw string is closed and opened again around the id, which puts the id between the JSON
  // quotes. A null bodyId asks for every body.
  const auto answer = s.call("recognize_features", R"({"modelId":")" + part + R"(","bodyId":null})");
  ASSERT_EQ(answer.kind, Log::Entry::kResolved) << answer.json;
  // The keys are compared as a list, so their order is checked as well as their presence.
  EXPECT_EQ(written_keys(answer.json), (std::vector<std::string>{"modelId", "revision", "exact", "bodies", "notes"}));
  const auto value = parse(answer.json);
  ASSERT_EQ(value.find("bodies")->as_array().size(), 1u);
  EXPECT_EQ(value.find("bodies")->as_array()[0].find("planes")->as_array().size(), 6u);  // a block
  // Recognition only reads the model, so it must announce nothing.
  EXPECT_TRUE(s.log->events().empty());
}

TEST(RecognizeFeatures, RefusesWithTheCoresErrors) {
  CommandShell s;
  const std::string part = core::document::testing::open_small_part(*s.store);
  struct Row {
    std::string payload;
    std::string body;
  };
  // The first row leaves bodyId out and fails on the model; the second names an open model and
  // fails on the body.
  const Row rows[] = {
      {R"({"modelId":"m404"})", R"({"code":"not_found","message":"no open model with id 'm404'"})"},
      {R"({"modelId":")" + part + R"(","bodyId":"nope"})",
       R"({"code":"not_found","message":"no body 'nope' in model ')" + part + "'\"}"},
  };
  for (const Row& row : rows) {
    const auto answer = s.call("recognize_features", row.payload);
    EXPECT_EQ(answer.kind, Log::Entry::kRejected);
    EXPECT_EQ(answer.json, row.body);
  }
}

TEST(ConvertToPart, AnnouncesTheNewPartBeforeAnsweringWithIt) {
  CommandShell s;
  const auto opened = core::document::open_file(*s.store, cylinder_step(), 0.05);
  ASSERT_TRUE(opened) << opened.error().message;
  const std::string imported = opened->model_id;
  const auto answer = s.call("convert_to_part", R"({"modelId":")" + imported + "\"}");
  ASSERT_EQ(answer.kind, Log::Entry::kResolved) << answer.json;
  EXPECT_EQ(written_keys(answer.json), (std::vector<std::string>{"modelId", "document", "report"}));
  const std::string created = parse(answer.json).find("modelId")->as_string();
  EXPECT_NE(created, imported);
  // Two entries are expected, the event at index 0 and the answer after it. An answer sent ahead
  // of its event would fail the name check below.
  const auto entries = s.log->copy();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "vantorel://model-changed");
  // The event must carry the id of the new part, not that of the imported model.
  EXPECT_EQ(*parse(entries[0].json).find("modelId"), base::json::Value(created));
  // Converting adds a model and leaves the imported one open.
  EXPECT_TRUE(s.store->find_model(imported).has_value());

  // The new part is itself no longer convertible. The event count stays at 1, so the refused call
  // announced nothing.
  const auto again = s.call("convert_to_part", R"({"modelId":")" + created + "\"}");
  EXPECT_EQ(again.kind, Log::Entry::kRejected);
  EXPECT_EQ(again.json, R"({"code":"bad_request","message":"model ')" + created + "' is already a part\"}");
  EXPECT_EQ(s.log->events().size(), 1u);
}

}  // namespace
}  // namespace vantorel::shell::commands::parts

namespace vantorel::shell::commands::parts {
namespace {

TEST(CheckDesign, ChecksAPartAndRefusesARequestThatDoesNotRead) {
  CommandShell s;
  const std::string part = core::document::testing::open_small_part(*s.store);
  const auto report = s.call("check_design", R"({"modelId":")" + part + R"(","process":null,"bodyId":null})");
  ASSERT_EQ(report.kind, Log::Entry::kResolved) << report.json;
  const auto value = parse(report.json);
  // A null process falls back to "general".
  EXPECT_EQ(*value.find("process"), base::json::Value("general"));
  // An empty "omitted" object must be left out, not written as {}.
  EXPECT_EQ(report.json.find("\"omitted\":{}"), std::string::npos);
  // No heat map asked for: the key is absent, as the control method answers.
  EXPECT_EQ(value.find("heatmap"), nullptr) << report.json;
  // This call sends no bodyId at all, where the first one sent null; both are accepted.
  const auto with_heatmap =
      s.call("check_design", R"({"modelId":")" + part + R"(","process":"print_fdm","heatmap":"thickness"})");
  ASSERT_EQ(with_heatmap.kind, Log::Entry::kResolved) << with_heatmap.json;
  ASSERT_NE(parse(with_heatmap.json).find("heatmap"), nullptr);
  EXPECT_EQ(parse(with_heatmap.json).find("heatmap")->find("kind")->as_string(), "thickness");
  // "CNC" is not a known process, so the reader refuses the request, and its message starts with
  // the name of the request.
  const auto refused = s.call("check_design", R"({"modelId":")" + part + R"(","process":"CNC"})");
  ASSERT_EQ(refused.kind, Log::Entry::kRejected);
  EXPECT_TRUE(parse(refused.json).find("message")->as_string().starts_with("invalid check_design request: "));
  // With just a modelId the request still reads, so the error is about the model and not about the
  // request.
  const auto missing = s.call("check_design", R"({"modelId":"m404"})");
  EXPECT_EQ(missing.json, R"({"code":"not_found","message":"no open model with id 'm404'"})");
}

}  // namespace
}  // namespace vantorel::shell::commands::parts
