// The modeling and DXF tools and the compact tool set under random
// arguments and random desktop replies, the add-feature repairs on random
// values, and the reference topic split on mutated texts.
//
// Input: one selector byte, then the arguments text, a 0x01 byte and the
// reply text. Selectors 'a'..'g' pick a tool and 'h'..'l' a core tool, each
// run against the stand-in control server answering every request with the
// reply text as its result (an 'e' first reply byte: as its error object;
// an 's' first: silence until a short wait ends). 'm' repairs the arguments
// text as an operation list; 'n' splits the arguments text into topics and
// builds the answers from them. Checks: nothing throws, a call ends with a
// refusal or a text answer, a second repair pass with the body present
// changes nothing, and every topic body is a substring of the text.
#include <chrono>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "apps/mcp/control/testing/run.hpp"
#include "apps/mcp/control/testing/stand_in.hpp"
#include "apps/mcp/reference/topics.hpp"
#include "apps/mcp/tools/catalogue.hpp"
#include "apps/mcp/tools/core_profile/add_feature_ops.hpp"
#include "apps/mcp/tools/core_profile/core_call.hpp"
#include "apps/mcp/tools/modeling/export_model.hpp"
#include "apps/mcp/tools/modeling/mass_properties.hpp"
#include "apps/mcp/tools/modeling/reference_tool.hpp"
#include "apps/mcp/tools/modeling/solve_sketch.hpp"
#include "apps/mcp/tools/sketch/dxf_tools.hpp"
#include "apps/mcp/tools/sketch/edit_sketch.hpp"
#include "base/json/json.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace control = vantorel::apps::mcp::control;
namespace reference = vantorel::apps::mcp::reference;
namespace tools = vantorel::apps::mcp::tools;
namespace json = vantorel::base::json;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

using ToolBody = asio::awaitable<tools::CallOutcome> (*)(tools::ToolContext, json::Value);
constexpr ToolBody kTools[] = {
    &tools::export_model_tool, &tools::mass_properties_tool, &tools::solve_sketch_tool, &tools::edit_sketch_tool,
    &tools::inspect_dxf_tool,  &tools::import_dxf_tool,      &tools::modeling_reference_tool,
};
constexpr std::string_view kCoreTools[] = {"add_feature", "apply_operations", "get_part", "save_part", "export_model"};

struct Desktop {
  Desktop() {
    control::ControlTimings t;
    t.reply_wait_override = std::chrono::milliseconds(20);
    client = std::make_shared<control::ControlClient>(runtime.executor(), stand_in.control_file(), false, t);
    core = tools::build_tool_router(client, {}, true);
    stand_in.set_responder([this](const json::Value& request) -> std::optional<std::string> {
      std::lock_guard lock(mutex);
      if (reply.starts_with('s')) return std::nullopt;
      const std::string id = json::to_text(*request.find("id"));
      if (reply.starts_with('e')) return "{\"id\":" + id + ",\"error\":" + reply.substr(1) + "}";
      return "{\"id\":" + id + ",\"result\":" + reply + "}";
    });
  }
  control::testing::StandIn stand_in;
  control::testing::Runtime runtime;
  std::shared_ptr<control::ControlClient> client;
  tools::ToolRouter core;
  std::mutex mutex;
  std::string reply;
};

Desktop& desktop() {
  static Desktop d;
  return d;
}

void check_repairs(const json::Value& value, std::span<const std::uint8_t> input) {
  if (!value.is_array()) return;
  json::Value once = value;
  tools::normalize_add_feature_ops(once.as_array(), true);
  json::Value twice = once;
  tools::normalize_add_feature_ops(twice.as_array(), true);
  expect(twice == once, "a second repair pass changed the list", input);
  tools::normalize_add_feature_ops(twice.as_array(), false);
  if (value.as_array().size() == 1 && value.as_array()[0].is_object()) {
    (void)tools::rewrite_add_feature(value.as_array()[0].as_object());
  }
}

void check_topics(std::string_view text, std::span<const std::uint8_t> input) {
  for (const reference::TopicText& t : reference::split_reference_topics(text)) {
    expect(text.find(t.body) != std::string_view::npos, "a topic body that is no substring of the text", input);
  }
  const tools::ReferenceTexts texts{text, text, text, text};
  for (auto topic : {tools::ReferenceTopic::kAll, tools::ReferenceTopic::kFull, tools::ReferenceTopic::kHoles,
                     tools::ReferenceTopic::kAssemblies}) {
    (void)tools::modeling_reference_text(topic, texts);
  }
}

void one(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const std::string_view body(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  const std::size_t cut = body.find('\x01');
  const std::string_view arguments_text = body.substr(0, cut);
  const std::string_view reply_text = cut == std::string_view::npos ? std::string_view() : body.substr(cut + 1);
  const unsigned selector = input[0] - static_cast<unsigned>('a');
  const std::size_t tool_count = std::size(kTools);
  const std::size_t core_count = std::size(kCoreTools);
  if (selector == tool_count + core_count) {
    if (auto v = json::parse(arguments_text)) check_repairs(v.value(), input);
    return;
  }
  if (selector > tool_count + core_count) {
    check_topics(arguments_text, input);
    return;
  }
  auto arguments = json::parse(arguments_text);
  if (!arguments) return;
  std::string reply;
  if (!reply_text.empty() && (reply_text[0] == 'e' || reply_text[0] == 's')) {
    auto v = json::parse(reply_text.substr(1));
    reply = std::string(1, reply_text[0]) + (v ? json::to_text(v.value()) : std::string("null"));
  } else {
    auto v = json::parse(reply_text);
    reply = v ? json::to_text(v.value()) : std::string("null");
  }
  Desktop& d = desktop();
  {
    std::lock_guard lock(d.mutex);
    d.reply = std::move(reply);
  }
  json::Value args = std::move(arguments).value();
  const bool core = selector >= tool_count;
  tools::CallOutcome outcome = [&] {
    if (!core) {
      tools::ToolContext context{d.client, input.size() % 2 == 0};
      ToolBody tool = kTools[selector];
      return d.runtime.run([&] { return tool(context, args); });
    }
    tools::ToolHandler handler = d.core.find(kCoreTools[selector - tool_count])->handler;
    return d.runtime.run([&] { return handler(args); });
  }();
  if (core) expect(outcome.has_value(), "a core tool answered an argument error as a protocol error", input);
  if (!outcome) {
    expect(outcome.error().message.starts_with("failed to deserialize parameters: "), "a refusal without its prefix",
           input);
    return;
  }
  const auto& content = outcome.value().content;
  expect(!content.empty() && content[0].find("text") != nullptr, "an answer that does not start with its text", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(mcp_modeling_tools) { return vantorel::fuzz::run(argc, argv, "mcp_modeling_tools", one); }
