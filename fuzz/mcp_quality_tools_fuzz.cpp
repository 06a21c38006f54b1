// The quality tools under random arguments and random desktop replies, and
// their answer steps on random replies.
//
// Input: one selector byte, then the arguments text, a 0x01 byte and the
// reply text. 'a' runs analyze_surfaces and 'c' check_design against the
// stand-in control server, which answers every request with the reply text
// (an 'e' first byte: as its error object). Any other selector feeds the
// reply to the compaction (max_listed from the selector), the summary, the
// design-check answer and the report text. Checks: nothing throws, every
// call ends in a refusal or one text, the compact result keeps its five
// lists within max_listed, and the written texts read back.
#include <chrono>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "apps/mcp/control/testing/run.hpp"
#include "apps/mcp/control/testing/stand_in.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/quality/analyze_surfaces.hpp"
#include "apps/mcp/tools/quality/check_design.hpp"
#include "apps/mcp/tools/quality/surface_compact.hpp"
#include "apps/mcp/tools/quality/surface_report.hpp"
#include "apps/mcp/tools/quality/surface_summary.hpp"
#include "base/json/json.hpp"
#include "base/json/spelling.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace control = vantorel::apps::mcp::control;
namespace tools = vantorel::apps::mcp::tools;
namespace json = vantorel::base::json;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

struct Desktop {
  Desktop() {
    control::ControlTimings t;
    t.reply_wait_override = std::chrono::milliseconds(20);
    client = std::make_shared<control::ControlClient>(runtime.executor(), stand_in.control_file(), false, t);
    stand_in.set_responder([this](const json::Value& request) -> std::optional<std::string> {
      std::lock_guard lock(mutex);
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

std::size_t list_size(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m != nullptr && m->is_array() ? m->as_array().size() : static_cast<std::size_t>(-1);
}

void check_answer_steps(const json::Value& reply, std::uint64_t max_listed, std::span<const std::uint8_t> input) {
  const json::Value compact = tools::compact_surface_result(reply, max_listed, std::nullopt);
  for (std::string_view key : {"failingEdges", "notableFaces", "issues"}) {
    expect(list_size(compact, key) <= max_listed, "a compact list is longer than max_listed", input);
  }
  expect(list_size(compact, "issueGroups") != static_cast<std::size_t>(-1), "no issue groups", input);
  const std::string summary = tools::surface_summary_text(compact);
  expect(summary.starts_with("Surface analysis of ") && summary.ends_with("\n"), "a summary out of shape", input);
  std::string text;
  tools::write_result_json(compact, 0, text, &json::append_plain_float);
  auto back = json::parse(text);
  expect(back && back.value() == compact, "the compact text does not read back", input);
  const std::string report = tools::surface_report_text(reply);
  auto report_back = json::parse(report);
  expect(report_back && report_back.value() == reply, "the report does not read back to the reply", input);
  expect(json::parse(tools::check_design_answer(reply, max_listed + 1)).has_value(), "a design answer that is no JSON",
         input);
}

void one(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const std::string_view body(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  const std::size_t cut = body.find('\x01');
  const std::string_view arguments_text = body.substr(0, cut);
  const std::string_view reply_text = cut == std::string_view::npos ? std::string_view() : body.substr(cut + 1);
  const char selector = static_cast<char>(input[0]);
  if (selector != 'a' && selector != 'c') {
    if (auto v = json::parse(reply_text)) check_answer_steps(v.value(), input[0] % 8, input);
    return;
  }
  auto arguments = json::parse(arguments_text);
  if (!arguments) return;
  // A report path would write to the disk: the loop keeps to the answers.
  if (arguments.value().is_object()) {
    arguments.value().as_object().erase("report_path");
    arguments.value().as_object().erase("reportPath");
  }
  std::string reply;
  const bool as_error = !reply_text.empty() && reply_text[0] == 'e';
  auto v = json::parse(as_error ? reply_text.substr(1) : reply_text);
  reply = (as_error ? "e" : "") + (v ? json::to_text(v.value()) : std::string("null"));
  Desktop& d = desktop();
  {
    std::lock_guard lock(d.mutex);
    d.reply = std::move(reply);
  }
  tools::ToolContext context{d.client, false};
  auto tool = selector == 'a' ? &tools::analyze_surfaces_tool : &tools::check_design_tool;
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

VANTOREL_FUZZ_MAIN(mcp_quality_tools) { return vantorel::fuzz::run(argc, argv, "mcp_quality_tools", one); }
