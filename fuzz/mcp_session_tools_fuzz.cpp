// The session, view, assembly-edit and appearance tools of vantorel-mcp
// under random arguments and random desktop replies, and their value
// checks on their own.
//
// Input: one selector byte, then the arguments text, a 0x01 byte and the
// reply text. Selectors 'a'..'l' pick a tool, which runs against the
// stand-in control server answering every request with the reply text as
// its result (an 'e' first reply byte: as its error object; an 's' first:
// silence until a short wait ends). Any other selector feeds the arguments
// to the checks of set_view, set_display_mode, set_appearance and the
// assembly batch, and the reply to the part and body summaries. Checks:
// nothing throws, every call ends with a refusal or one text answer, a
// refused check names a bad request, and an accepted batch stays in bounds.
#include <chrono>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "apps/mcp/control/testing/run.hpp"
#include "apps/mcp/control/testing/stand_in.hpp"
#include "apps/mcp/tools/answer/part_summary.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/operation_list.hpp"
#include "apps/mcp/tools/assembly/assembly_checks.hpp"
#include "apps/mcp/tools/assembly/edit_tools.hpp"
#include "apps/mcp/tools/materials/appearance_tool.hpp"
#include "apps/mcp/tools/session/session_tools.hpp"
#include "apps/mcp/tools/view/view_tools.hpp"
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
    &tools::vantorel_status_tool, &tools::open_step_file_tool,  &tools::operation_status_tool,
    &tools::get_model_info_tool,  &tools::apply_assembly_operations_tool, &tools::new_assembly_tool,
    &tools::get_assembly_tool,    &tools::get_selection_tool,   &tools::fit_view_tool,
    &tools::set_display_mode_tool, &tools::set_view_tool,       &tools::set_appearance_tool,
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

template <class Params>
void expect_bad_request_or_object(const Params& params, std::span<const std::uint8_t> input) {
  if (params) {
    expect(params->is_object(), "accepted params that are not an object", input);
  } else {
    expect(params.error().kind == control::ErrorKind::kBadRequest, "a check refused with another kind", input);
  }
}

void check_values(const json::Value& arguments, const json::Value& reply, std::span<const std::uint8_t> input) {
  if (auto view = tools::read_arguments<tools::SetViewArgs>(arguments)) {
    expect_bad_request_or_object(tools::set_view_params(*view), input);
  }
  if (auto mode = tools::read_arguments<tools::SetDisplayModeArgs>(arguments)) {
    expect_bad_request_or_object(tools::display_mode_params(*mode), input);
  }
  if (auto look = tools::read_arguments<tools::SetAppearanceArgs>(arguments)) {
    auto change = tools::appearance_change(*look);
    expect(!change || change->operation.is_object(), "an appearance operation that is not an object", input);
  }
  auto batch = tools::check_assembly_operations(arguments);
  expect(!batch || (!batch->empty() && batch->size() <= tools::kMaxOperationsPerCall), "a batch out of bounds",
         input);
  json::Value all = json::Map{{"a", tools::format_part_summary(reply, reply, &reply)},
                              {"b", tools::summarize_body(reply)}};
  const std::string text = tools::result_json_text(all);
  expect(json::parse(text).has_value(), "a summary text that does not read back", input);
}

void one(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const std::string_view body(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  const std::size_t cut = body.find('\x01');
  const std::string_view arguments_text = body.substr(0, cut);
  const std::string_view reply_text = cut == std::string_view::npos ? std::string_view() : body.substr(cut + 1);
  auto arguments = json::parse(arguments_text);
  if (!arguments) return;
  const unsigned selector = input[0] - static_cast<unsigned>('a');
  if (selector >= std::size(kTools)) {
    auto reply = json::parse(reply_text);
    check_values(arguments.value(), reply ? reply.value() : json::Value(nullptr), input);
    return;
  }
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
  tools::ToolContext context{d.client, false};
  ToolBody tool = kTools[selector];
  json::Value args = std::move(arguments).value();
  tools::CallOutcome outcome = d.runtime.run([&] { return tool(context, args); });
  if (!outcome) {
    expect(outcome.error().message.starts_with("failed to deserialize parameters: "), "a refusal without its prefix",
           input);
    return;
  }
  const auto& content = outcome.value().content;
  expect(content.size() == 1 && content[0].find("text") != nullptr, "an answer that is not one text", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(mcp_session_tools) { return vantorel::fuzz::run(argc, argv, "mcp_session_tools", one); }
