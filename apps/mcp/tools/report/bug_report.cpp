/*
 * Turns a bug report's facts into a `prepare_bug_report` request to the desktop, and the desktop's
 * reply into the text an AI reader gets. The tool coroutine reads and checks the arguments first,
 * so a refused call ends before anything is requested, then awaits one control call. Its reply
 * goes to `bug_report_text`, which joins a headline, an optional model sentence, a JSON block of
 * details and the report itself, in that order. The reply is read leniently: a missing or wrongly
 * typed member becomes false or an empty string, so an odd reply still yields an answer saying
 * that nothing was sent.
 */
#include "apps/mcp/tools/report/bug_report.hpp"

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/report/support_address.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Strict about the type: a string such as "yes" counts as false, so a claim in the answer needs a
// real JSON true.
bool flag(const json::Value& reply, std::string_view key) {
  const json::Value* v = reply_member(reply, key);
  return v != nullptr && v->is_bool() && v->as_bool();
}

// Anything but a string reads as empty, so a `mailError` object leaves bare parentheses in the
// headline.
std::string text_member(const json::Value& reply, std::string_view key) {
  const json::Value* v = reply_member(reply, key);
  return v != nullptr && v->is_string() ? v->as_string() : std::string();
}

// The reply decides before the request does: if the desktop reports an opened mail app, the draft
// text is used even when `open_mail_app` is false. The flag matters just for telling a failed
// attempt from one that was not asked for.
std::string headline(const json::Value& reply, bool open_mail_app) {
  const std::string support(kSupportAddress);
  if (flag(reply, "mailAppOpened")) {
    return "DRAFT ONLY, NOTHING HAS BEEN SENT. Show the user the report below and tell them what it contains. "
           "Vantorel opened their mail app with a draft to " +
           support + (flag(reply, "folderShown") ? " and opened the report folder" : "") +
           ". The user must attach report.md and press Send themselves; you cannot send it. Do not say the report "
           "was sent.";
  }
  if (open_mail_app) {
    return "DRAFT ONLY, NOTHING HAS BEEN SENT. The report was saved but the mail app could not be opened (" +
           text_member(reply, "mailError") + "). Show the user the report below; they can email report.md (" +
           text_member(reply, "reportPath") + ") to " + support +
           " themselves, or open the mailto link. Do not say the report was sent.";
  }
  return "DRAFT SAVED, NOTHING HAS BEEN SENT and no mail app was opened. Show the user the report below and where it "
         "is saved (" +
         text_member(reply, "reportPath") + "). To report it they email report.md to " + support +
         " themselves (or open the mailto link). Do not say the report was sent.";
}

// The keys in the initializer are present whatever the reply holds, while `mailError` and
// `describedModel` appear when the reply has them. `modelInfoIncluded` is copied as it came, so a
// value like "name only" reaches the reader instead of being flattened to a bool.
json::Value details(const json::Value& reply) {
  const json::Value* included = reply_member(reply, "modelInfoIncluded");
  json::Map d{{"reportPath", text_member(reply, "reportPath")},
              {"folder", text_member(reply, "folder")},
              {"mailto", text_member(reply, "mailto")},
              {"supportEmail", std::string(kSupportAddress)},
              {"mailAppOpened", flag(reply, "mailAppOpened")},
              {"folderShown", flag(reply, "folderShown")},
              {"modelInfoIncluded", included != nullptr ? *included : json::Value(false)}};
  // Tests presence, not type: an explicit null is kept as null.
  if (const json::Value* error = reply_member(reply, "mailError")) d.insert_or_assign("mailError", *error);
  if (const json::Value* model = reply_member(reply, "describedModel"); model != nullptr && model->is_object())
    d.insert_or_assign("describedModel", *model);
  return json::Value(std::move(d));
}

// Which model the report describes, and whether it is the one this session
// worked on: the window's active model can be another (a drawing that
// finished loading late, a model the user clicked).
std::string model_line(const json::Value& reply, const std::optional<std::string>& session_model) {
  const json::Value* model = reply_member(reply, "describedModel");
  // `flag` wants a literal true here, so a reply with "name only" gets no model sentence although
  // its details still show that value.
  if (model == nullptr || !model->is_object() || !flag(reply, "modelInfoIncluded")) return {};
  const std::string id = text_member(*model, "modelId");
  std::string line = "The report describes model " + id + " \"" + text_member(*model, "name") + "\" (" +
                     text_member(*model, "kind") + "), " + text_member(*model, "chosenAs") + ".";
  // With no session model there is nothing to compare. With session m4 and described model m5 the
  // warning is added; with m5 and m5 it is not.
  if (session_model && *session_model != id) {
    line += " This session last worked on " + *session_model + ", which the report does not describe: if the bug "
            "concerns " + *session_model + ", ask the user to make it the active model in the Vantorel window, then "
            "prepare the report again.";
  }
  // The leading space separates this sentence from the headline it is appended to; the empty
  // return above adds none.
  return " " + line;
}

}  // namespace

std::string bug_report_text(const json::Value& reply, bool open_mail_app, const std::optional<std::string>& session_model) {
  // The model sentence closes the headline's paragraph: the details stay the
  // second paragraph, where readers of the answer find them.
  std::string text = headline(reply, open_mail_app) + model_line(reply, session_model) + "\n\n";
  write_result_json(details(reply), 0, text);
  text += "\n\n--- report text (report.md) ---\n" + text_member(reply, "reportText");
  return text;
}

// Both parameters are taken by value so that they live in the coroutine frame across the await.
asio::awaitable<CallOutcome> prepare_bug_report_tool(ToolContext context, json::Value arguments) {
  auto args = read_arguments<PrepareBugReportArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + args.error()}));
  // `title` and `what` are views into `args`, which must stay alive and unchanged until `params`
  // has copied them.
  const std::string_view title = control::trim_unicode(args->title);
  if (title.empty()) {
    co_return CallOutcome(control::tool_error_result(bad_request("title is required: a short one-line summary of the bug"), false));
  }
  const std::string_view what = control::trim_unicode(args->what_happened);
  if (what.empty()) {
    co_return CallOutcome(control::tool_error_result(
        bad_request("what_happened is required: describe what went wrong (ask the user if unsure)"), false));
  }
  // Steps go out as given, neither trimmed nor filtered: " one " and "" both reach the desktop.
  json::Value::Array steps;
  for (const std::string& s : args->steps_to_reproduce) steps.emplace_back(s);
  const bool open_mail_app = args->open_mail_app.value_or(true);
  json::Map params{{"title", std::string(title)},
                   {"whatHappened", std::string(what)},
                   {"expected", std::string(control::trim_unicode(args->expected))},
                   {"stepsToReproduce", json::Value(std::move(steps))},
                   {"includeModelInfo", args->include_model_info.value_or(false)},
                   {"openMailApp", open_mail_app}};
  // Trimming serves just the blank test; the text sent keeps its outer spaces, and a blank one
  // leaves the key out altogether.
  if (args->tool_calls && !control::trim_unicode(*args->tool_calls).empty()) {
    params.insert_or_assign("toolCalls", *args->tool_calls);
  }
  control::ReplyOutcome reply = co_await context.control->call("prepare_bug_report", json::Value(std::move(params)));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), false));
  // Read after the await, so the comparison uses the session's model at the time the answer is
  // written. A context without a session counts as having no model.
  const std::optional<std::string> session_model = context.session ? context.session->current() : std::nullopt;
  co_return CallOutcome(control::ToolResult::text(bug_report_text(reply.value(), open_mail_app, session_model)));
}

}  // namespace vantorel::apps::mcp::tools
