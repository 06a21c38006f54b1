/*
 * Runs the part tools as coroutines: each reads its JSON arguments into a typed struct, turns down
 * locally what it can, sends its request over the control connection and words the reply as text.
 * Arguments that cannot be read come back as a refusal, the error side of CallOutcome; later
 * failures are ordinary outcomes holding an error result. Both tools that change a part fill a
 * ChangeBatch and leave sending and reporting to apply_and_report. Reading a part depends on its
 * size: whole, with long lists cut, or as a summary alone, and then one feature page by page.
 */
#include "apps/mcp/tools/modeling/part_tools.hpp"

#include <algorithm>
#include <cmath>

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/answer/answer_size.hpp"
#include "apps/mcp/tools/answer/part_summary.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/args/operation_list.hpp"
#include "apps/mcp/tools/core_profile/part_document.hpp"
#include "apps/mcp/tools/modeling/change_report.hpp"
#include "apps/mcp/tools/modeling/operation_checks.hpp"
#include "apps/mcp/tools/modeling/save_part.hpp"
#include "base/number_text.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Whole parameter values below this magnitude are labelled as integers.
constexpr double kWholeLabelLimit = 1e15;
// The feature ids a refusal of an unknown feature lists, as text: those of
// any part built by hand, without letting a generated one fill the answer.
constexpr std::size_t kListedFeatureIdBytes = 1024;

// T selects the argument struct. The shared prefix is put on here, so every tool words an
// unreadable argument alike.
template <class T>
base::Result<T, ArgumentRefusal> read_call(const json::Value& arguments) {
  auto read = read_arguments<T>(arguments);
  if (!read) return base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + read.error()});
  return std::move(read).value();
}

// Returns a copy, with JSON null for a missing member, so that a reply without `document` or
// `report` still gives the summary a value to work on.
json::Value member_or_null(const json::Value& reply, std::string_view key) {
  const json::Value* m = reply_member(reply, key);
  return m != nullptr ? *m : json::Value(nullptr);
}

// For changes turned down before any request has gone out. `dry_run` is passed along because the
// note after the error is worded from it.
control::ToolResult refused_change(const std::string& message, const std::string& model_id, bool dry_run) {
  const control::ControlClientError error = bad_request(message);
  return control::tool_error_result(error, true, change_error_note(error, model_id, std::nullopt, dry_run));
}

// 120.0 gives "120" and 2.5 goes to plain_number. The magnitude test must precede the cast, since
// converting a double outside the int64 range is undefined. Infinity equals its own truncation but
// fails that test, and NaN fails the first comparison, so neither reaches the cast.
std::string number_label(double v) {
  if (v == std::trunc(v) && std::fabs(v) < kWholeLabelLimit) {
    return std::to_string(static_cast<std::int64_t>(v));  // -0 gives "0"
  }
  return base::plain_number(v);
}

// Gives null when the document is no object, has no `features`, or holds something other than an
// array there. The pointer leads into `document`, which must outlive it.
const json::Value::Array* features_of(const json::Value& document) {
  const json::Value* features = document.is_object() ? document.find("features") : nullptr;
  return features != nullptr && features->is_array() ? &features->as_array() : nullptr;
}

std::string feature_id(const json::Value& feature) {
  const json::Value* id = feature.is_object() ? feature.find("id") : nullptr;
  return id != nullptr && id->is_string() ? id->as_string() : std::string();
}

// Words a call the reader can copy, for both the page note and the note on a cut part. The member
// names must stay those that GetPartArgs reads.
std::string get_part_call(const std::string& model_id, const std::string& feature, std::size_t start) {
  return "get_part {\"model_id\": \"" + model_id + "\", \"feature\": \"" + feature + "\", \"start\": " +
         std::to_string(start) + "}";
}

// One feature of the part, whole or with its long lists read a page at a
// time, with the status line the part's answer gives it.
base::Result<json::Value, std::string> feature_page(const json::Value& summary, const json::Value& document,
                                                    const std::string& model_id, const std::string& id,
                                                    std::size_t start) {
  // An empty array to loop over when there are no features, so the loop binds a reference either
  // way and copies nothing.
  static const json::Value::Array kNone;
  const json::Value::Array* features = features_of(document);
  const json::Value* found = nullptr;
  std::string ids;
  for (const json::Value& f : features != nullptr ? *features : kNone) {
    // The loop does not stop at a match: it also gathers the ids for the refusal, and of two
    // features with the same id the later one is taken.
    if (feature_id(f) == id) found = &f;
    // The limit is tested before adding, so the text ends on a whole id and may pass the limit by
    // that last one.
    if (ids.size() < kListedFeatureIdBytes) ids += (ids.empty() ? "" : ", ") + feature_id(f);
  }
  if (found == nullptr) {
    return base::Err("part " + model_id + " has no feature \"" + id + "\"" +
                     (ids.empty() ? std::string("; it has no features yet") : "; its features: " + ids));
  }
  // A copy, because cut_long_lists shortens the lists in place and `document` is const.
  json::Value record = *found;
  const std::vector<CutList> cuts = cut_long_lists(record, start, kFeaturePageItems);
  json::Map out{{"modelId", model_id}, {"feature", std::move(record)}};
  if (const json::Value* revision = summary.find("revision")) out.insert_or_assign("revision", *revision);
  if (const json::Value* lines = summary.find("features"); lines != nullptr && lines->is_array()) {
    for (const json::Value& line : lines->as_array()) {
      // Status lines read like "grid (sketch) ok". Matching the id together with " (" keeps
      // feature e1 from picking up the line of e10.
      if (line.is_string() && line.as_string().starts_with(id + " (")) out.insert_or_assign("status", line);
    }
  }
  std::size_t next = 0;
  // Only unfinished lists count. From start 0, 6000 entities end at 1000 and set `next` to 1000,
  // while 150 dimensions are already complete and are passed over. If nothing is left, `next`
  // stays 0, which stands for the last page.
  for (const CutList& cut : cuts) {
    if (cut.from + cut.shown < cut.total) next = std::max(next, cut.from + cut.shown);
  }
  // A feature whose lists are all short has no cuts and is answered without a note.
  if (!cuts.empty()) {
    std::string note = "Lists of this feature come " + std::to_string(kFeaturePageItems) +
                       " items at a time (see each list's \"...Shown\" member).";
    note += next > 0 ? " Next: " + get_part_call(model_id, id, next) + "." : std::string(" This is the last page.");
    out.insert_or_assign("note", std::move(note));
  }
  return json::Value(std::move(out));
}

// The answer of a part too large to show whole: long lists of its features
// cut to their first items, or, when even that is too large, the summary
// alone; either way with the counts and the way to read the rest.
std::string cut_part_answer(json::Value& answer, std::size_t whole_bytes, const std::string& model_id,
                            json::Value parameter_lines) {
  json::Map& m = answer.as_object();
  std::vector<CutList> cuts;
  std::string first_cut;
  if (json::Value* document = m.find("document"); document != nullptr && document->is_object()) {
    if (json::Value* features = document->as_object().find("features"); features != nullptr && features->is_array()) {
      json::Value::Array& list = features->as_array();
      // Every feature is cut, and its counts are gathered under its id, as in "grid.entities". A
      // feature without an id is named by its place, such as "features[3]", and is not kept as
      // `first_cut`, because get_part could not be called with that name.
      for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string id = feature_id(list[i]);
        auto cut = cut_long_lists(list[i], 0, kCutListItems, (id.empty() ? "features[" + std::to_string(i) + "]" : id) + ".");
        if (!cut.empty() && first_cut.empty()) first_cut = id;
        cuts.insert(cuts.end(), cut.begin(), cut.end());
      }
    }
  }
  const std::string read_rest = "Read one feature whole, " + std::to_string(kFeaturePageItems) +
                                " items of each list at a time, with " +
                                get_part_call(model_id, first_cut.empty() ? std::string("<feature id>") : first_cut, 0) +
                                ".";
  // `whole_bytes` is the size before cutting, measured by the caller. Both outcomes below begin
  // with this sentence.
  std::string head = "This part's document is " + std::to_string(whole_bytes) +
                     " bytes as text, more than one answer shows (" + std::to_string(kAnswerTextBudget) + ")";
  m.insert_or_assign("documentNote", head + ": lists longer than " + std::to_string(kCutListItems) +
                                         " items show their first " + std::to_string(kCutListItems) + " (" +
                                         cut_list_counts(cuts) + "). " + read_rest);
  // Measured after the note has been added, so the note counts against the budget as well.
  std::string text = result_json_text(answer);
  if (text.size() <= kAnswerTextBudget) return text;
  // Even the cut document is too large, so it goes. The caller had taken the parameter lines out
  // as duplicates of the document; they return now, and the note is replaced by one that fits this
  // shorter answer.
  m.erase("document");
  m.insert_or_assign("parameters", std::move(parameter_lines));  // the document no longer carries them
  m.insert_or_assign("documentNote", head + ", even with its long lists cut: it is left out; the features are listed "
                                            "with their status above. " + read_rest);
  return result_json_text(answer);
}

}  // namespace

// Sends `name` only if something remains after trimming: a missing, null or blank name sends {},
// and "  Bracket  " sends "Bracket".
asio::awaitable<CallOutcome> new_part_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<NewPartArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  json::Map params;
  if (args->name) {
    const std::string_view name = control::trim_unicode(*args->name);
    if (!name.empty()) params.insert_or_assign("name", std::string(name));
  }
  json::Value sent(std::move(params));
  control::ReplyOutcome reply = co_await context.control->call("new_part", std::move(sent));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  const json::Value& result = reply.value();
  // The call has succeeded by now, so an odd reply is still answered as a created part, with "?"
  // for a missing id and "part" for a missing name.
  const json::Value* id = reply_member(result, "modelId");
  const std::string model_id = id != nullptr && id->is_string() ? id->as_string() : std::string("?");
  const json::Value document = member_or_null(result, "document");
  const json::Value* name = reply_member(document, "name");
  const std::string part_name = name != nullptr && name->is_string() ? name->as_string() : std::string("part");
  json::Value summary = format_part_summary(document, member_or_null(result, "report"), nullptr);
  summary.as_object().insert_or_assign("modelId", model_id);
  // The advice names the tools to go on with: set_parameters and add_feature in the core profile,
  // apply_operations otherwise.
  const std::string next =
      context.core_profile
          ? "Use model_id \"" + model_id +
                "\" in every call. Next: set_parameters with all sizes, then one add_feature per feature (see the "
                "worked example), then get_part."
          : "Next: add named parameters and features with apply_operations (model_id \"" + model_id +
                "\"); read modeling_reference first if you have not.";
  std::string text = "Created part " + model_id + " \"" + part_name + "\"; it is open in the user's Vantorel window. " +
                     next + "\n";
  write_result_json(summary, 0, text);
  co_return CallOutcome(control::ToolResult::text(std::move(text)));
}

// One fetch serves both forms. With `feature` the answer is a page of that feature; without it,
// the summary with the document, cut if it goes over the budget.
asio::awaitable<CallOutcome> get_part_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<GetPartArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  const std::optional<std::string> feature =
      args->feature ? std::optional<std::string>(control::trim_unicode(*args->feature)) : std::nullopt;
  const std::size_t start = args->start ? static_cast<std::size_t>(args->start->value) : 0;
  // Tests the argument and not `start`, which has already become 0 if none was given. An explicit
  // 0 without a feature is therefore refused too, before anything is fetched.
  if (args->start && !feature) {
    co_return CallOutcome(control::tool_error_result(
        bad_request("`start` pages the lists of one feature: give `feature` too, e.g. {\"model_id\": \"" +
                    args->model_id + "\", \"feature\": \"s1\", \"start\": " + std::to_string(start) + "}"),
        true));
  }
  control::ReplyOutcome reply = co_await fetch_part_document(context, args->model_id);
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  json::Value document = member_or_null(reply.value(), "document");
  json::Value summary = format_part_summary(document, member_or_null(reply.value(), "report"), nullptr);
  if (feature) {
    auto page = feature_page(summary, document, args->model_id, *feature, start);
    if (!page) co_return CallOutcome(control::tool_error_result(bad_request(page.error()), true));
    co_return CallOutcome(control::ToolResult::text(result_json_text(page.value())));
  }
  json::Map& m = summary.as_object();
  // Copied before the erase below and kept only for cut_part_answer, which puts the lines back if
  // it has to drop the document.
  json::Value parameter_lines = m.contains("parameters") ? *m.find("parameters") : json::Value(json::Value::Array());
  m.erase("parameters");  // the document carries them
  m.insert_or_assign("modelId", args->model_id);
  m.insert_or_assign("document", std::move(document));  // unrounded, as received
  std::string text = result_json_text(summary);
  if (text.size() > kAnswerTextBudget) {
    // `text.size()` is read before the assignment replaces `text`, so the note states the size of
    // the uncut answer.
    text = cut_part_answer(summary, text.size(), args->model_id, std::move(parameter_lines));
  }
  co_return CallOutcome(control::ToolResult::text(std::move(text)));
}

// The whole batch is normalized and checked before anything is sent, and the first operation that
// fails ends the call. Each check gets the zero-based index along with the operation.
asio::awaitable<CallOutcome> apply_operations_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<ApplyOperationsArgs>(arguments);
  arguments = json::Value();  // the batch lives on in `args` only
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  // Read this early because the refusals below depend on it for their wording.
  const bool dry_run = args->dry_run.value_or(false);
  auto list = normalize_operations(std::move(args->operations));
  if (!list) co_return CallOutcome(refused_change(list.error(), args->model_id, dry_run));
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (auto refusal = check_operation((*list)[i], i)) {
      co_return CallOutcome(refused_change(*refusal, args->model_id, dry_run));
    }
  }
  ChangeBatch batch;
  // The count has to be taken before the list is moved into the batch. The model id is likewise
  // moved only now, since the refusals above still use it.
  batch.label = "Applied " + std::to_string(list->size()) + " operation(s)";
  batch.model_id = std::move(args->model_id);
  batch.operations = std::move(list).value();
  batch.request_id = std::move(args->request_id);
  batch.dry_run = dry_run;
  control::ToolResult result = co_await apply_and_report(context, std::move(batch));
  co_return CallOutcome(std::move(result));
}

// Walks the same ordered map as set_parameters_tool, so names stand in the label in the order
// their operations are sent. A value that is not a double must be a string; std::get would throw
// on anything else.
std::string parameter_batch_label(const std::map<std::string, Expr>& values) {
  std::string label = "Set ";
  bool first = true;
  for (const auto& [name, expr] : values) {
    if (!first) label += ", ";
    first = false;
    label += name + " = ";
    if (const double* number = std::get_if<double>(&expr.value)) {
      label += number_label(*number);
    } else {
      label += "\"" + std::get<std::string>(expr.value) + "\"";
    }
  }
  return label;
}

// Checks each name and then its value in a single pass, building the operations as it goes. A
// refusal midway drops what was built, as sending starts only after the loop.
asio::awaitable<CallOutcome> set_parameters_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<SetParametersArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  const bool dry_run = args->dry_run.value_or(false);
  if (args->values.empty()) {
    co_return CallOutcome(refused_change(
        "`values` is empty; give at least one parameter, e.g. {\"width\": 120}", args->model_id, dry_run));
  }
  json::Value::Array operations;
  // std::map holds the names in byte order: the order they are checked and sent.
  for (const auto& [name, expr] : args->values) {
    if (!is_valid_parameter_name(name)) {
      co_return CallOutcome(refused_change("parameter name \"" + name +
                                               "\" is invalid; use letters, digits and _ and start with a letter or _",
                                           args->model_id, dry_run));
    }
    const std::string* text = std::get_if<std::string>(&expr.value);
    // Trimming serves this test alone; the expression is sent with its blanks as given.
    if (text != nullptr && control::trim_unicode(*text).empty()) {
      co_return CallOutcome(
          refused_change("value of \"" + name + "\" is an empty expression", args->model_id, dry_run));
    }
    // Numbers travel as doubles, so 120 is sent as 120.0, and whole numbers beyond 2^53 may be
    // rounded.
    json::Value value = text != nullptr ? json::Value(*text) : json::Value(std::get<double>(expr.value));
    operations.emplace_back(json::Map{{"op", "set_parameter"}, {"name", name}, {"value", std::move(value)}});
  }
  ChangeBatch batch;
  batch.label = parameter_batch_label(args->values);
  batch.model_id = std::move(args->model_id);
  batch.operations = std::move(operations);
  batch.request_id = std::move(args->request_id);
  batch.dry_run = dry_run;
  control::ToolResult result = co_await apply_and_report(context, std::move(batch));
  co_return CallOutcome(std::move(result));
}

// Only reads the arguments; the kind of model, the path and the wording of the answer are left to
// save_part, which takes the struct over.
asio::awaitable<CallOutcome> save_part_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<SavePartArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  control::ToolResult result = co_await save_part(context, std::move(args).value());
  co_return CallOutcome(std::move(result));
}

}  // namespace vantorel::apps::mcp::tools
