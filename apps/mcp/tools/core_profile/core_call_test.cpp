// The compact tool set over the stand-in desktop: what each wrapped call
// sends and what it answers.
#include "apps/mcp/tools/core_profile/core_call.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/catalogue.hpp"
#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

using testing::remote_error;
using testing::result;
using testing::ToolHarness;

constexpr std::string_view kApplied = R"({"document": {}, "report": {"revision": 3, "errors": 0}, "applied": 1})";
// The empty "bodies" list is what marks this part as bodyless; kWithBody differs by one entry in
// it.
constexpr std::string_view kBodyless = R"({"document": {"parameters": []}, "report": {"revision": 2, "bodies": []}})";
constexpr std::string_view kWithBody = R"({"document": {}, "report": {"revision": 2, "bodies": [{"bodyId": "b1"}]}})";

// The router is built from the harness's client, so `h` has to be declared, and thus constructed,
// before it. The last argument, true, asks for the compact tool set.
struct CoreHarness {
  ToolHarness h;
  ToolRouter router = build_tool_router(h.client(), {}, true);
  testing::Answer call(std::string_view tool, std::string_view arguments) { return h.call_route(router, tool, arguments); }
};

// Covers the four ways to write the same call: nested feature, flat members, both at once, and the
// id under "modelId". In the third case the outer "id" of y gives way to the nested x, while
// "after" ends up beside the feature and not inside it.
TEST(CoreCall, AddFeatureArrivesAsOneApplyOperationsOperation) {
  struct Case {
    std::string_view arguments;
    std::string_view ops_sent;
  };
  const Case cases[] = {
      {R"({"model_id": "m1", "feature": {"id": "s1", "type": "sketch"}})",
       R"("ops":[{"feature":{"id":"s1","type":"sketch"},"op":"add_feature"}])"},
      {R"({"model_id": "m1", "id": "b", "type": "box", "size": [10, 10, 10]})",
       R"("ops":[{"feature":{"id":"b","size":[10,10,10],"type":"box"},"op":"add_feature"}])"},
      {R"({"model_id": "m1", "feature": {"id": "x", "type": "box"}, "id": "y", "after": "base"})",
       R"("ops":[{"after":"base","feature":{"id":"x","type":"box"},"op":"add_feature"}])"},
      {R"({"modelId": "m1", "type": "box"})", R"("ops":[{"feature":{"type":"box"},"op":"add_feature"}])"},
  };
  for (const Case& c : cases) {
    CoreHarness core;
    core.h.script({{"get_document", result(std::string(kWithBody))}, {"apply_operations", result(std::string(kApplied))}});
    const auto a = core.call("add_feature", c.arguments);
    ASSERT_FALSE(a.requests.empty()) << c.arguments;
    // Compared as text, so the order of keys counts: the flat box is given as id, type, size but
    // is expected as id, size, type. Only the last request is checked, because document fetches
    // may come before it.
    EXPECT_EQ(a.requests.back(), R"(apply_operations {"modelId":"m1",)" + std::string(c.ops_sent) + R"(,"strict":true})")
        << c.arguments;
    EXPECT_FALSE(a.is_error) << a.text;
  }
}

// Both cases send the same "add" extrude and differ only in the scripted document, so any
// difference in the sent feature comes from the body check. The fetch is made for a part with a
// body too, since the wrapper learns the answer only from it.
TEST(CoreCall, AnAddedFirstSolidAsksForTheBodyOnceAndLosesItsOperationOnABodylessPart) {
  struct Case {
    std::string_view document;
    std::string_view feature_sent;
  };
  const Case cases[] = {
      {kBodyless, R"({"distance":5,"sketch":"s1","type":"extrude"})"},
      {kWithBody, R"({"distance":5,"operation":"add","sketch":"s1","type":"extrude"})"},
  };
  for (const Case& c : cases) {
    CoreHarness core;
    core.h.script({{"get_document", result(std::string(c.document))}, {"apply_operations", result(std::string(kApplied))}});
    const auto a = core.call("add_feature",
                             R"({"model_id": "m1", "type": "extrude", "sketch": "s1", "distance": 5, "operation": "add"})");
    // The wrapper's one fetch, then the full tool's own requests.
    ASSERT_EQ(a.requests.size(), 3u);
    EXPECT_EQ(a.requests[0], R"(get_document {"modelId":"m1"})");
    EXPECT_EQ(a.requests[1], R"(get_document {"modelId":"m1"})");
    EXPECT_EQ(a.requests[2],
              R"(apply_operations {"modelId":"m1","ops":[{"feature":)" + std::string(c.feature_sent) +
                  R"(,"op":"add_feature"}],"strict":true})");
  }
}

// For apply_operations the wrapper looks for "model_id" alone, so "modelId" brings neither repair
// nor fetch by the wrapper. The "operation" placed beside the feature therefore arrives where the
// caller put it, even though the part is bodyless. add_feature behaves differently because its
// rewrite accepts both keys.
TEST(CoreCall, ApplyOperationsNamingItsModelByTheAlternateKeyIsForwardedUnrepaired) {
  CoreHarness core;
  core.h.script({{"get_document", result(std::string(kBodyless))}, {"apply_operations", result(std::string(kApplied))}});
  const auto a = core.call("apply_operations",
                           R"({"modelId": "m1", "operations": [{"op": "add_feature", "operation": "add", "feature": {"type": "box"}}]})");
  ASSERT_FALSE(a.requests.empty());
  EXPECT_EQ(a.requests.back(),
            R"(apply_operations {"modelId":"m1","ops":[{"feature":{"type":"box"},"op":"add_feature","operation":"add"}],"strict":true})");
}

TEST(CoreCall, SaveAndExportOfABodylessPartAreRefusedWithoutTheirRequest) {
  for (std::string_view tool : {"save_part", "export_model"}) {
    CoreHarness core;
    // No reply is scripted for save_part or export_model: the guard has to answer before the full
    // tool runs.
    core.h.script({{"get_document", result(std::string(kBodyless))}});
    const auto a = core.call(tool, R"({"model_id": "m1", "path": "/tmp/p.step"})");
    // Comparing the whole list proves that nothing followed the fetch, which checking its first
    // entry would not.
    EXPECT_EQ(a.requests, std::vector<std::string>{R"(get_document {"modelId":"m1"})"});
    EXPECT_TRUE(a.is_error);
    EXPECT_EQ(a.text, "Refusing to " + std::string(tool) +
                          ": part m1 has no body yet (nothing built, or every feature failed). Build it with "
                          "add_feature, check get_part (bodyCount 1 or more, features ok), then try again.");
  }
  // With the desktop unreachable for the fetch the call goes on to the full
  // tool, which meets the same problem and says so.
  CoreHarness core;
  // Both requests fail here, so the save_part request at the end shows that a failed fetch is not
  // taken for a missing body.
  core.h.script({{"get_document", remote_error(R"({"code": "io", "message": "disk"})")},
                 {"save_part", remote_error(R"({"code": "io", "message": "disk"})")}});
  const auto a = core.call("save_part", R"({"model_id": "m1", "path": "/tmp/p.vtpt"})");
  ASSERT_FALSE(a.requests.empty());
  EXPECT_EQ(a.requests.front(), R"(get_document {"modelId":"m1"})");
  EXPECT_TRUE(a.requests.back().starts_with("save_part ")) << a.requests.back();
}

// Nothing is scripted, since the arguments fail to parse before any request is made. The error
// comes back as a result and not as a refusal, with the example on a line of its own after the
// message.
TEST(CoreCall, UnreadableArgumentsBecomeAnErrorResultWithTheExample) {
  CoreHarness core;
  const auto a = core.call("get_part", "{}");
  EXPECT_FALSE(a.refusal);
  EXPECT_TRUE(a.is_error);
  EXPECT_EQ(a.text, "failed to deserialize parameters: missing field `model_id`\nCorrect input: {\"model_id\":\"m1\"}");
  EXPECT_TRUE(a.requests.empty());
  const auto feature = core.call("add_feature", R"({"type": "box"})");
  EXPECT_TRUE(feature.is_error);
  // The example shows the shape of add_feature, not of the apply_operations call it was rewritten
  // to, because advice is chosen by the name the caller used.
  EXPECT_NE(feature.text.find("\nCorrect input: {\"model_id\":\"m1\",\"feature\":{\"id\":\"s1\""), std::string::npos)
      << feature.text;
}

// Four records give three lines: the one without a name is skipped. The others cover a number, an
// expression and a boolean, and "modelId" shows that members outside the document survive.
TEST(CoreCall, GetPartAnswersParameterLinesInPlaceOfTheDocument) {
  CoreHarness core;
  core.h.script({{"get_document",
                  result(R"({"document": {"name": "Plate", "parameters": [{"name": "w", "value": 80},
                      {"name": "d", "value": "w/2"}, {"value": 1}, {"name": "on", "value": true}], "features": []},
                      "report": {"revision": 4, "bodies": []}})")}});
  const auto a = core.call("get_part", R"({"model_id": "m1"})");
  EXPECT_FALSE(a.is_error);
  EXPECT_EQ(a.text.find("\"document\""), std::string::npos) << a.text;
  EXPECT_NE(a.text.find("\"parameters\": [\"w = 80\", \"d = w/2\", \"on = true\"]"), std::string::npos) << a.text;
  EXPECT_NE(a.text.find("\"modelId\": \"m1\""), std::string::npos) << a.text;
}

TEST(CompactGetPartAnswer, ATextThatIsNoObjectComesBackUnchanged) {
  // The first text fails to parse; the second parses but is an array. Each takes a different half
  // of the early return.
  for (std::string_view text : {"not json", "[1, 2]"}) {
    control::ToolResult r = control::ToolResult::text(std::string(text));
    // `r` is passed as a copy, so its content is still there to compare with.
    EXPECT_EQ(compact_get_part_answer(r).content, r.content);
  }
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
