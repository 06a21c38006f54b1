// The part-modeling tools under random arguments and random desktop
// replies, and the answer summaries on random values.
//
// Input: one selector byte, then the arguments text, a 0x01 byte and the
// reply text. Selectors 'a'..'p' pick a tool, which runs against the
// stand-in control server answering every request with the reply text as
// its result (an 'e' first reply byte: as its error object; an 's' first:
// silence until a short wait ends). Any other selector feeds the reply text
// to the summaries and the answer writer. Checks: nothing throws, every
// call ends with a refusal or one text answer, and the written JSON reads
// back to the rounded value.
#include <chrono>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "apps/mcp/control/testing/run.hpp"
#include "apps/mcp/control/testing/stand_in.hpp"
#include "apps/mcp/tools/answer/assembly_summary.hpp"
#include "apps/mcp/tools/answer/model_summary.hpp"
#include "apps/mcp/tools/answer/part_summary.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/assembly/bom_tool.hpp"
#include "apps/mcp/tools/assembly/check_tools.hpp"
#include "apps/mcp/tools/assembly/solve_tool.hpp"
#include "apps/mcp/tools/modeling/history_tools.hpp"
#include "apps/mcp/tools/modeling/part_tools.hpp"
#include "apps/mcp/tools/session/model_tools.hpp"
#include "apps/mcp/tools/view/render_views.hpp"
#include "apps/mcp/tools/view/set_selection.hpp"
#include "base/json/json.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace control = vantorel::apps::mcp::control;
namespace tools = vantorel::apps::mcp::tools;
namespace json = vantorel::base::json;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

using ToolBody = asio::awaitable<tools::CallOutcome> (*)(tools::ToolContext, json::Value);
constexpr ToolBody kTools[] = {
    &tools::new_part_tool, &tools::get_part_tool,   &tools::apply_operations_tool, &tools::set_parameters_tool,
    &tools::save_part_tool, &tools::list_models_tool, &tools::close_model_tool,    &tools::undo_tool,
    &tools::redo_tool,      &tools::rebuild_part_tool, &tools::render_views_tool,     &tools::check_interference_tool,
    &tools::mate_options_tool, &tools::assembly_bom_tool,  &tools::solve_assembly_tool,   &tools::set_selection_tool,
};

struct Desktop {
  Desktop() {
    control::ControlTimings t;
    t.reply_wait_override = std::chrono::milliseconds(20);
    client = std::make_shared<control::ControlClient>(runtime.executor(), stand_in.control_file(), false, t);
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
  std::mutex mutex;
  std::string reply;
};

Desktop& desktop() {
  static Desktop d;
  return d;
}

void check_summaries(const json::Value& v, std::span<const std::uint8_t> input) {
  json::Value all = json::Map{{"a", tools::format_part_summary(v, v, &v)},
                              {"b", tools::summarize_model(v, 3)},
                              {"c", tools::summarize_assembly_result(v, v)},
                              {"d", tools::summarize_body(v)},
                              {"e", tools::bbox_with_size(v)}};
  if (v.is_array()) {
    auto listed = tools::list_model_summaries(v.as_array());
    all.as_object().insert_or_assign("f", json::Value::Array(listed.begin(), listed.end()));
  }
  tools::round_result_numbers(all);
  const std::string text = tools::result_json_text(all);
  auto back = json::parse(text);
  expect(back && back.value() == all, "the written text does not read back to the rounded value", input);
  (void)tools::format_regen_result("m1", "Rebuilt", v);
}

void one(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const std::string_view body(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  const std::size_t cut = body.find('\x01');
  const std::string_view arguments_text = body.substr(0, cut);
  const std::string_view reply_text = cut == std::string_view::npos ? std::string_view() : body.substr(cut + 1);
  const unsigned selector = input[0] - static_cast<unsigned>('a');
  if (selector >= std::size(kTools)) {
    if (auto v = json::parse(reply_text)) check_summaries(v.value(), input);
    return;
  }
  auto arguments = json::parse(arguments_text);
  if (!arguments) return;
  // The reply goes out as one line: only text that is JSON (or a marker).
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
  tools::ToolContext context{d.client, input.size() % 2 == 0};
  ToolBody tool = kTools[selector];
  json::Value args = std::move(arguments).value();
  tools::CallOutcome outcome = d.runtime.run([&] { return tool(context, args); });
  if (!outcome) {
    expect(outcome.error().message.starts_with("failed to deserialize parameters: "), "a refusal without its prefix",
           input);
    return;
  }
  const auto& content = outcome.value().content;
  expect(!content.empty() && content[0].find("text") != nullptr, "an answer that does not start with its text", input);
  expect(content.size() == 1 || (selector == 10 && !outcome.value().is_error), "extra contents beside the text", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(mcp_part_tools) { return vantorel::fuzz::run(argc, argv, "mcp_part_tools", one); }
