/*
 * Runs McpServer against two fake tools and an empty resource catalogue and compares its answers
 * as text. The fixture's helpers turn a result or an error into one string, so a table row can
 * hold either. Synchronous methods go through handle_now, while tool calls run the coroutine on a
 * test runtime. The last test calls bounded_tool_result directly, with item kinds the fake tools
 * do not produce.
 */
#include "apps/mcp/server/handler.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/control/testing/run.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::server {
namespace {

namespace json = base::json;

json::Value parse(std::string_view text) { return json::parse(text).value(); }

// A fake tool that echoes its name and the arguments it received, so a test sees both which route
// ran and what reached it. An argument named "bad" makes it fail with an RpcError instead.
ToolRoute route(std::string name) {
  ToolRoute r;
  r.record = json::Map{{"name", name}, {"inputSchema", json::Map{{"type", "object"}}}};
  // `name` is captured by value because the handler outlives this function.
  r.handler = [name](json::Value arguments) -> asio::awaitable<ToolOutcome> {
    if (arguments.find("bad") != nullptr) {
      co_return ToolOutcome(base::Err(RpcError{kInvalidParams, "failed to deserialize parameters: bad", std::nullopt}));
    }
    co_return ToolOutcome(control::ToolResult::text(name + " " + json::to_text(arguments)));
  };
  return r;
}

class Handler : public ::testing::Test {
 protected:
  // The tools are handed over as b before a, so the tools/list row further down shows that the
  // server sorts them.
  Handler()
      : client_(std::make_shared<control::ControlClient>(rt_.executor(), std::nullopt, false)),
        server_(client_, std::make_shared<ToolTable>(std::vector<ToolRoute>{route("b_tool"), route("a_tool")}),
                std::make_shared<NoResources>(), ToolProfile::kFull) {}

  // An error is written as its code, its message and, when present, its data: "-32601 ping". A
  // result is plain JSON text.
  std::string answer(std::string_view method, std::string_view params) {
    auto r = server_.handle_now(method, parse(params));
    return r ? json::to_text(r.value()) : std::to_string(r.error().code) + " " + r.error().message +
                                               (r.error().data ? " " + json::to_text(*r.error().data) : "");
  }
  // Gives the agreed version, or the error message without its code. The version is pasted into
  // the JSON unescaped, so it must not contain quotes or backslashes.
  std::string initialize(std::string_view version, std::string_view client_info) {
    auto r = server_.handle_now("initialize", parse(std::string(R"({"protocolVersion":")") + std::string(version) +
                                                    R"(","capabilities":{},"clientInfo":)" + std::string(client_info) + "}"));
    return r ? r.value().find("protocolVersion")->as_string() : r.error().message;
  }
  // Goes through handle, because handle_now refuses tools/call, and runs the coroutine to its end
  // before returning.
  std::string call(std::string_view params) {
    auto r = rt_.run([&] { return server_.handle("tools/call", parse(params)); });
    return r ? json::to_text(r.value()) : std::to_string(r.error().code) + " " + r.error().message;
  }

  // The order of these members matters: the client is built from the runtime's executor and the
  // server from the client, and destruction runs the other way round.
  control::testing::Runtime rt_;
  std::shared_ptr<control::ControlClient> client_;
  McpServer server_;
};

// "2026-07-28" is a known version and still falls back, since initialize does not agree to it. The
// cases share one server, so each initialize replaces the version agreed before.
TEST_F(Handler, VersionAgreementFallsBackToTheNewestAgreeable) {
  const std::pair<const char*, const char*> cases[] = {
      {"2025-06-18", "2025-06-18"}, {"2024-11-05", "2024-11-05"}, {"2026-07-28", "2025-11-25"},
      {"2099-01-01", "2025-11-25"}, {"1.0", "2025-11-25"}};
  for (const auto& [asked, agreed] : cases) EXPECT_EQ(initialize(asked, R"({"name":"c","version":"1"})"), agreed);
  EXPECT_EQ(initialize("2025-06-18", R"({"version":"1"})"), "failed to deserialize parameters: missing field `name`");
}

TEST_F(Handler, ServerInformationHasOneShape) {
  auto r = server_.handle_now("initialize", parse(R"({"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"c","version":"1"}})"));
  json::Value info = r.value();
  EXPECT_TRUE(info.find("instructions")->as_string().starts_with("Vantorel is a desktop CAD application"));
  // The long instructions are checked by their beginning and then removed, so the rest can be
  // compared as one literal. The keys appear in alphabetical order, not in the order server_info
  // lists them.
  info.as_object().erase("instructions");
  EXPECT_EQ(json::to_text(info),
            R"({"capabilities":{"resources":{},"tools":{}},"protocolVersion":"2025-03-26","serverInfo":{"name":"vantorel-mcp","title":"Vantorel","version":"0.5.2"}})");
}

TEST_F(Handler, IdentityPatternsInOrderThenTitleThenName) {
  struct Case {
    const char* info;
    const char* name;
  };
  // "Claude Code" with a space misses the pattern "claude-code" and is caught by "claude".
  // "lm-studio" fits neither "lm studio" nor "lmstudio", so it shows the fallback: a title if it
  // is not blank, else the name itself.
  const Case cases[] = {
      {R"({"name":"claude-code","version":"1"})", "Claude Code"},
      {R"({"name":"Claude Code","version":"1"})", "Claude"},
      {R"({"name":"claude-ai","version":"1"})", "Claude"},
      {R"({"name":"Visual Studio Code","version":"1"})", "VS Code"},
      {R"({"name":"cursor-vscode","version":"1"})", "Cursor"},
      {R"({"name":"Zed Industries","version":"1"})", "Zed"},
      {R"({"name":"lm-studio","title":"  ","version":"1"})", "lm-studio"},
      {R"({"name":"lm-studio","title":"My Client","version":"1"})", "My Client"},
  };
  for (const Case& c : cases) {
    // The returned version does not matter here; the call is made for the identity it leaves in
    // the control client.
    initialize("2025-06-18", c.info);
    EXPECT_EQ(client_->ai_client(), (control::AiClientIdentity{c.name, "1"})) << c.info;
  }
}

TEST_F(Handler, MetaVersionsAndMethodTable) {
  struct Case {
    const char* method;
    const char* params;
    const char* answer;
  };
  // These rows run before any initialize, so no version is agreed and a request without `_meta` is
  // treated as an older one: ping works and subscriptions/listen does not. With the newest version
  // in `_meta` the two swap, once the capabilities are there as well.
  const Case before[] = {
      {"ping", "{}", "{}"},
      {"subscriptions/listen", "{}", "-32601 subscriptions/listen"},
      {"ping", R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"2030-01-01"}})",
       R"(-32022 Unsupported protocol version {"requested":"2030-01-01","supported":["2024-11-05","2025-03-26","2025-06-18","2025-11-25","2026-07-28"]})"},
      {"ping", R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}})",
       "-32602 request _meta is missing or has malformed required fields: io.modelcontextprotocol/clientCapabilities"},
      {"ping", R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}}})",
       "-32601 ping"},
      {"subscriptions/listen", R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}}})",
       "{}"},
      {"server/discover", "{}",
       "-32602 request _meta is missing or has malformed required fields: io.modelcontextprotocol/protocolVersion, "
       "io.modelcontextprotocol/clientCapabilities"},
      {"logging/setLevel", R"({"level":"debug"})", "-32601 logging/setLevel"},
      {"prompts/get", "{}", "-32601 prompts/get"},
      {"resources/subscribe", "{}", "-32601 resources/subscribe"},
      {"tasks/cancel", "{}", "-32601 tasks/cancel"},
      {"made/up", "{}", "-32601 made/up"},
      {"completion/complete", "{}", R"({"completion":{"values":[]}})"},
      {"prompts/list", "{}", R"({"prompts":[]})"},
      {"resources/templates/list", "{}", R"({"resourceTemplates":[]})"},
      {"resources/list", "{}", R"({"resources":[]})"},
      {"resources/read", R"({"uri":"vantorel://reference/nope"})", "-32002 unknown resource vantorel://reference/nope"},
      {"tools/list", "{}",
       R"({"tools":[{"inputSchema":{"type":"object"},"name":"a_tool"},{"inputSchema":{"type":"object"},"name":"b_tool"}]})"},
  };
  for (const Case& c : before) EXPECT_EQ(answer(c.method, c.params), c.answer) << c.method << " " << c.params;
  // An agreed older version must keep ping available, just as having no agreement did.
  initialize("2025-06-18", R"({"name":"c","version":"1"})");
  EXPECT_EQ(answer("ping", "{}"), "{}");
  // Names the newest version in its own `_meta`, which holds for this request although
  // "2025-06-18" was agreed just before.
  auto discover = server_.handle_now(
      "server/discover",
      parse(R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}}})"));
  ASSERT_TRUE(discover);
  EXPECT_EQ(json::to_text(*discover.value().find("supportedVersions")),
            R"(["2024-11-05","2025-03-26","2025-06-18","2025-11-25","2026-07-28"])");
  // The answer lists supportedVersions instead of a single version, so the field copied from
  // server_info must be gone.
  EXPECT_EQ(discover.value().find("protocolVersion"), nullptr);
}

// Covers the ways a call can end: an echo with arguments, an echo with none given, which arrives
// as `{}`, a name that differs in case, a failure from the tool itself, and a call without a name.
TEST_F(Handler, ToolCallsRouteByExactName) {
  EXPECT_EQ(call(R"({"name":"a_tool","arguments":{"x":1}})"),
            R"({"content":[{"text":"a_tool {\"x\":1}","type":"text"}],"isError":false})");
  EXPECT_EQ(call(R"({"name":"a_tool"})"), R"({"content":[{"text":"a_tool {}","type":"text"}],"isError":false})");
  EXPECT_EQ(call(R"({"name":"A_tool"})"), "-32602 tool not found");
  EXPECT_EQ(call(R"({"name":"a_tool","arguments":{"bad":1}})"), "-32602 failed to deserialize parameters: bad");
  EXPECT_EQ(call(R"({"arguments":{}})"), "-32602 failed to deserialize parameters: missing field `name`");
}

TEST_F(Handler, AToolAnswerPastWhatClientsTakeIsToldAboutInsteadAsItWouldBeWritten) {
  struct Case {
    std::string value;  // the argument the tool echoes
    bool sent;
  };
  // The limit applies to the written JSON. The 200 bytes left free in the first row have room for
  // the text around the value. A third of the limit in quotes is 2796202 x 4 = 11184808 bytes,
  // over 8388608; a fifth is 1677721 x 4 = 6710884, under it.
  const Case cases[] = {
      {std::string(kMaxToolResultBytes - 200, 'a'), true},
      {std::string(kMaxToolResultBytes, 'a'), false},
      // Every quote is written as four bytes once inside the result's text.
      {std::string(kMaxToolResultBytes / 3, '"'), false},
      {std::string(kMaxToolResultBytes / 5, '"'), true},
  };
  for (const Case& c : cases) {
    const std::string answer = call(json::to_text(json::Value(json::Map{
        {"name", "a_tool"}, {"arguments", json::Map{{"x", c.value}}}})));
    // Holds for both outcomes: a sent answer is within the limit and a replacement is a short
    // message.
    EXPECT_LT(answer.size(), kMaxToolResultBytes + 100);
    if (c.sent) {
      EXPECT_TRUE(answer.starts_with(R"({"content":[{"text":"a_tool {\"x\":\")")) << answer.substr(0, 100);
      continue;
    }
    const json::Value result = parse(answer);
    EXPECT_EQ(*result.find("isError"), json::Value(true));
    // The replacement carries its message in the first content item, where a client looks for
    // ordinary text too.
    const std::string& text = result.find("content")->as_array()[0].find("text")->as_string();
    EXPECT_TRUE(text.starts_with("The answer of a_tool was not sent: it is ")) << text;
    EXPECT_NE(text.find(" bytes as a message, more than MCP clients take in one (8388608 here) (it held 1 text item(s) "
                        "of "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("The call itself ran: anything it changed stays changed."), std::string::npos) << text;
  }
}

TEST(BoundedToolResult, CountsTheItemsOfAnAnswerItReplaces) {
  control::ToolResult images;
  // Half the limit per image: three of them, about 12 MiB, are too much together, while one of
  // about 4 MiB fits.
  const std::string data(kMaxToolResultBytes / 2, 'A');
  for (int i = 0; i < 3; ++i) {
    images.content.push_back(json::Map{{"type", "image"}, {"mimeType", "image/png"}, {"data", data}});
  }
  images.content.push_back(json::Map{{"type", "text"}, {"text", "iso, top, front"}});
  // `images` is passed as a copy, so it can be cut down and used again below.
  const control::ToolResult told = bounded_tool_result("render_views", images);
  ASSERT_EQ(told.content.size(), 1u);
  EXPECT_TRUE(told.is_error);
  // 15 is the length of "iso, top, front". The image data is counted by item and not by bytes.
  EXPECT_NE(told.content[0].find("text")->as_string().find("(it held 1 text item(s) of 15 bytes, 3 image(s))"),
            std::string::npos)
      << told.content[0].find("text")->as_string();
  // Leaves the first image alone, which is under the limit, so the result must come back unchanged
  // and not marked as an error.
  images.content.resize(1);
  const control::ToolResult kept = bounded_tool_result("render_views", images);
  EXPECT_FALSE(kept.is_error);
  EXPECT_EQ(kept.content, images.content);
}

}  // namespace
}  // namespace vantorel::apps::mcp::server
