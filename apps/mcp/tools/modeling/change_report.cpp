/*
 * Carries a batch of part operations through its whole course: fetch the document, send the batch,
 * then word either the new state or the failure. The report fetched first serves several ends: its
 * revision goes into the failure and dry-run texts, its body sizes explain a collapsed shell, and
 * it is handed to the summary formatter beside the new report. Failure texts are built from
 * sentences that end in a space, so that any of them may be empty and the rest still join.
 */
#include "apps/mcp/tools/modeling/change_report.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "apps/mcp/tools/answer/part_summary.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/answer/still_running.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/args/lower_case.hpp"
#include "apps/mcp/tools/core_profile/part_document.hpp"
#include "base/number_text.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;
using control::ErrorKind;
using control::RemoteError;

namespace {

// Closes each successful answer, dry runs included.
constexpr std::string_view kNextStep =
    "Next: call render_views (e.g. views [\"iso\",\"top\",\"front\"]) to check the shape, compare the bbox sizes "
    "with the intended dimensions, and use mass_properties for exact volume/area/centre of mass.";

// Starts with a space and has no full stop, because callers set it between a statement and its
// punctuation. Without a known revision it is empty and the sentence still reads whole.
std::string unchanged_clause(const std::string& model_id, std::optional<std::uint64_t> revision_before) {
  if (!revision_before) return {};
  return " (part " + model_id + " is still at revision " + std::to_string(*revision_before) + ")";
}

// An added feature without an id gets one from the desktop; the report
// says so, for the AI to give ids next time.
bool some_feature_lacks_id(const json::Value::Array& operations) {
  for (const json::Value& op : operations) {
    const json::Value* name = reply_member(op, "op");
    if (name == nullptr || !name->is_string() || name->as_string() != "add_feature") continue;
    const json::Value* feature = op.find("feature");
    // A feature that is absent, no object or empty counts as lacking an id. Only the presence of
    // `id` is tested, not its value.
    if (feature == nullptr || !feature->is_object() || feature->as_object().empty() || !feature->find("id")) {
      return true;
    }
  }
  return false;
}

// Gives the formatter a JSON null in place of an absent member, and a copy otherwise.
json::Value member_or_null(const json::Value& reply, std::string_view key) {
  const json::Value* m = reply_member(reply, key);
  return m != nullptr ? *m : json::Value(nullptr);
}

// The part reader's refusal of a value that is no number and no expression
// names neither the value nor what fits, as the reader's own words are
// fixed: the note says both.
// The first element of a list of numbers or expressions (a size, a point)
// that is none: null, true or false, an object, or a list among numbers.
std::optional<std::string> misfit_in(const json::Value& value, const std::string& path) {
  if (value.is_array()) {
    const json::Value::Array& items = value.as_array();
    // A list is judged only if it holds at least one number or text. In [[1, 2], [3, false]] the
    // outer list has neither, so its items are searched in turn, and the inner [3, false] yields
    // the place ending in [1][1]. In [[10], 5, 5] the numbers beside it make [10] itself the
    // misfit.
    const bool numbers = std::any_of(items.begin(), items.end(), [](const json::Value& v) {
      return v.is_number() || v.is_string();
    });
    for (std::size_t i = 0; i < items.size(); ++i) {
      const json::Value& item = items[i];
      const std::string at = path + "[" + std::to_string(i) + "]";
      // Texts are let through, since they may be expressions.
      if (numbers && (item.is_null() || item.is_bool() || item.is_object() || item.is_array())) {
        const std::string found = item.is_null()   ? "null"
                                  : item.is_bool() ? std::string(item.as_bool() ? "true" : "false")
                                  : item.is_object() ? "an object"
                                                     : "a list";
        return at + " holds " + found;
      }
      // The search goes depth first and stops at the first hit, so one place is named even where
      // several values are wrong.
      if (auto inner = misfit_in(item, at)) return inner;
    }
  } else if (value.is_object()) {
    // A plain member is searched but not judged itself, since a boolean can be right there, as in
    // `through: true`. A lone `radius: true` therefore yields no place, and the caller falls back
    // to its general sentence.
    for (const auto& [key, member] : value.as_object())
      if (auto inner = misfit_in(member, path + "." + key)) return inner;
  }
  return std::nullopt;
}

std::string expression_misfit_note(const control::ControlClientError& error,
                                   const json::Value::Array* operations) {
  // The reader's message is the only sign of this case, so the text must match its wording
  // exactly; any other message gives no note.
  if (error.remote.message.find("did not match any variant of untagged enum Expr") == std::string::npos) return {};
  // The index comes from the reply and is checked against the batch before it is used. Without a
  // batch or a usable index the general sentence below is given.
  if (operations != nullptr && error.remote.op_index &&
      *error.remote.op_index < operations->size()) {
    const std::size_t k = static_cast<std::size_t>(*error.remote.op_index);
    if (auto place = misfit_in((*operations)[k], "operations[" + std::to_string(k) + "]")) {
      return *place +
             ", where a number or an expression text goes: give it as a number (e.g. 5) or an "
             "expression text (e.g. \"width/2\"). ";
    }
  }
  return "A number field of the failing operation (a size, radius, distance, angle, count or offset) holds true, "
         "false, null, a list or an object: give it as a number (e.g. 5) or an expression text (e.g. \"width/2\"). ";
}

// A shell whose walls meet is refused with the edge that collapses; the
// caller gets the figures behind it: the thickness against the part's
// smallest size, from the report before the batch.
std::string shell_thickness_note(const control::ControlClientError& error,
                                 const json::Value::Array& operations, const json::Value* report) {
  const RemoteError& r = error.remote;
  // The index has to be tested here, as it selects the operation whose thickness is read further
  // down.
  if (error.kind != ErrorKind::kRemote || !r.op_index || *r.op_index >= operations.size())
    return {};
  // Both fragments are needed: "shell: " alone would also match other refusals of a shell.
  if (r.message.find("shell: ") == std::string::npos ||
      r.message.find(" collapses") == std::string::npos)
    return {};
  const json::Value* feature =
      reply_member(operations[static_cast<std::size_t>(*r.op_index)], "feature");
  const json::Value* thickness = feature != nullptr ? reply_member(*feature, "thickness") : nullptr;
  const json::Value* bodies = report != nullptr ? reply_member(*report, "bodies") : nullptr;
  if (thickness == nullptr || !thickness->is_number() || bodies == nullptr || !bodies->is_array())
    return {};
  std::optional<std::array<double, 3>> size;
  // Bodies without a box of three-element corners are passed over; the first one that has such a
  // box ends the loop.
  for (const json::Value& body : bodies->as_array()) {
    const json::Value* box = reply_member(body, "bbox");
    const json::Value* lo = box != nullptr ? reply_member(*box, "min") : nullptr;
    const json::Value* hi = box != nullptr ? reply_member(*box, "max") : nullptr;
    if (lo == nullptr || hi == nullptr || !lo->is_array() || !hi->is_array() ||
        lo->as_array().size() != 3 || hi->as_array().size() != 3)
      continue;
    std::array<double, 3> extent{};
    bool numbers = true;
    for (std::size_t k = 0; k < 3; ++k) {
      const json::Value& a = lo->as_array()[k];
      const json::Value& b = hi->as_array()[k];
      // Once one coordinate is no number the flag stays false, so as_number is not called on a
      // wrong type and the partly filled extent is dropped.
      numbers = numbers && a.is_number() && b.is_number();
      if (numbers) extent[k] = b.as_number().as_f64() - a.as_number().as_f64();
    }
    if (numbers) size = extent;
    break;  // the shell's default target is the first body
  }
  if (!size) return {};
  const double smallest = std::min({(*size)[0], (*size)[1], (*size)[2]});
  const double t = thickness->as_number().as_f64();
  // Rounds to three decimals for display only: 2.34567 is shown as 2.346, while the comparison
  // uses the full values.
  const auto mm = [](double v) { return base::plain_number(std::round(v * 1000.0) / 1000.0); };
  // For a box of 40 × 20 × 5 and a thickness of 3 the smallest size is 5, so the text sets 3 mm
  // against 5 mm and asks for less than 2.5 mm. Two walls of 3 need 6, which the 5 cannot hold.
  return "The shell's thickness " + mm(t) + " mm" + (t >= smallest ? " > " : " against ") +
         "the part's smallest size " + mm(smallest) + " mm (its box is " + mm((*size)[0]) + " × " +
         mm((*size)[1]) + " × " + mm((*size)[2]) +
         " mm): walls from opposite sides meet once the thickness reaches half that size, so give "
         "a thickness under " +
         mm(smallest / 2) + " mm. ";
}

}  // namespace

std::string change_error_note(const control::ControlClientError& error, const std::string& model_id,
                              std::optional<std::uint64_t> revision_before, bool dry_run,
                              const json::Value::Array* operations) {
  // Has to come before the switch: "busy" and "still_running" arrive as remote errors too, and the
  // rollback sentence would be false for a change that is still running.
  if (auto running = still_running_message(error)) return *running;
  switch (error.kind) {
    case ErrorKind::kRemote:
      if (dry_run) {
        return expression_misfit_note(error, operations) +
               "Dry run failed; dry runs never change the part" +
               unchanged_clause(model_id, revision_before) +
               ". Fix the failing operation and try again.";
      }
      return expression_misfit_note(error, operations) +
             "Nothing was changed: the whole batch was rolled back" +
             unchanged_clause(model_id, revision_before) +
             ". Fix the failing operation and send the corrected batch again (get_part shows the "
             "current document, "
             "modeling_reference the exact fields).";
    // The request may have reached the desktop before the connection broke, so neither success nor
    // rollback may be claimed.
    case ErrorKind::kConnectionLost:
      return "The change may or may not have been applied. Call get_part and check the revision before retrying.";
    case ErrorKind::kBadRequest:
      return "Nothing was sent to Vantorel; the part is unchanged. Fix the arguments and retry.";
    // The other kinds, such as a failed send or an app that is not running, get no note.
    default:
      return {};
  }
}

asio::awaitable<control::ToolResult> apply_and_report(ToolContext context, ChangeBatch batch) {
  // Read before the operations are moved into the request below.
  const bool missing_id = some_feature_lacks_id(batch.operations);
  control::ReplyOutcome before = co_await fetch_part_document(context, batch.model_id);
  // With no document there is no revision to name, and the batch is not sent.
  if (!before) {
    const std::string note = change_error_note(before.error(), batch.model_id, std::nullopt, batch.dry_run);
    co_return control::tool_error_result(before.error(), true, note);
  }
  // Points into `before`, which has to stay alive and unmoved until the summary and the notes are
  // built.
  const json::Value* previous = reply_member(before.value(), "report");
  const std::optional<std::uint64_t> revision_before = report_revision(previous);

  // Kept for naming the place of a value the part reader refuses (a batch is small beside its round
  // trip).
  const json::Value::Array sent_operations = batch.operations;
  // `strict` makes the batch all or nothing, which the rollback sentence of the failure note
  // relies on.
  json::Map params{{"modelId", batch.model_id}, {"ops", std::move(batch.operations)}, {"strict", true}};
  if (batch.dry_run) params.insert_or_assign("dryRun", true);
  if (batch.request_id) params.insert_or_assign("requestId", *batch.request_id);
  json::Value sent(std::move(params));
  control::ReplyOutcome reply = co_await context.control->call("apply_operations", std::move(sent));
  if (!reply) {
    // The shell's figures come first and the general note on the part's state after them; for
    // other failures the first is empty.
    const std::string note = shell_thickness_note(reply.error(), sent_operations, previous) +
                             change_error_note(reply.error(), batch.model_id, revision_before,
                                               batch.dry_run, &sent_operations);
    co_return control::tool_error_result(reply.error(), true, note);
  }
  const json::Value& result = reply.value();
  const json::Value document = member_or_null(result, "document");
  const json::Value report = member_or_null(result, "report");
  json::Value summary = format_part_summary(document, report, previous);
  if (const json::Value* applied = reply_member(result, "applied")) {
    summary.as_object().insert_or_assign("applied", *applied);
  }

  std::string text;
  if (batch.dry_run) {
    // The label is lower-cased because it stands inside the sentence here; in the other branch it
    // opens the line as given. The revision named is the one from before, since a dry run commits
    // nothing.
    text = "Dry run OK: " + lower_case_text(batch.label) + " validated and the part regenerates. NOTHING was committed" +
           unchanged_clause(batch.model_id, revision_before) +
           "; call the tool again without dry_run to apply it. Would-be result:";
  } else {
    text = batch.label + " on part " + batch.model_id + ": now at revision " + revision_text(report_revision(&report)) +
           " (one undo step).";
  }
  const json::Value* errors = reply_member(report, "errors");
  // An absent count, or one that is no unsigned integer, gives no warning; the type is tested
  // before the value is read.
  if (errors != nullptr && errors->is_number() && errors->as_number().is_u64() && errors->as_number().u64() > 0) {
    text += "\nWARNING: " + std::to_string(errors->as_number().u64()) +
            " feature(s) report errors (marked ERROR below); later features are skipped and the bodies show the last "
            "good state.";
  }
  if (missing_id) {
    text +=
        "\nNote: some added features had no id, so Vantorel assigned one (see `features`). Give explicit ids next "
        "time so later operations can reference them.";
  }
  text += "\n";
  write_result_json(summary, 0, text);
  text += "\n";
  text += kNextStep;
  co_return control::ToolResult::text(std::move(text));
}

}  // namespace vantorel::apps::mcp::tools
