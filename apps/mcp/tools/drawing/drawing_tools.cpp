/*
 * Implements the four drawing tools: get, create, apply operations and export. Each coroutine
 * reads its typed arguments, makes the checks that need no desktop, sends one control request and
 * turns the reply into text. Arguments that cannot be read come back as an ArgumentRefusal, while
 * later failures become an error result for the tool. All but the export end their answer with the
 * same drawing summary, so a caller can go on from its view and edge ids.
 */
#include "apps/mcp/tools/drawing/drawing_tools.hpp"

#include <array>

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/answer/still_running.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/drawing/drawing_ops.hpp"
#include "apps/mcp/tools/drawing/drawing_summary.hpp"
#include "apps/mcp/tools/drawing/export_target.hpp"
#include "apps/mcp/tools/modeling/path_arg.hpp"
#include "base/json/json.hpp"
#include "base/number_text.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// name_of uses the enumerator's numeric value as the index into these arrays, so their order must
// follow the enumerations. Reordering one without the other would send a wrong name with no error.
constexpr std::array<std::string_view, 7> kViewNames = {"front", "back", "left", "right", "top", "bottom", "iso"};
constexpr std::array<std::string_view, 7> kSheetSizes = {"A4", "A3", "A2", "A1", "A0", "Letter", "Tabloid"};
constexpr std::array<std::string_view, 2> kOrientations = {"landscape", "portrait"};
constexpr std::array<std::string_view, 2> kProjections = {"first-angle", "third-angle"};

// The value must be less than N, since the index is not checked.
template <class E, std::size_t N>
std::string name_of(const std::array<std::string_view, N>& names, E value) {
  return std::string(names[static_cast<std::size_t>(value)]);
}

// Puts the common prefix before the reader's message, so that all four tools word an argument
// refusal alike.
template <class T>
base::Result<T, ArgumentRefusal> read_call(const json::Value& arguments) {
  auto read = read_arguments<T>(arguments);
  if (!read) return base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + read.error()});
  return std::move(read).value();
}

std::string summary_text(const json::Value& reply, bool all_edges) {
  return result_json_text(drawing_summary(reply, all_edges));
}

// A source holding a separator, or starting with "~", names a file.
bool names_a_file(std::string_view source) {
  return source.find('/') != std::string_view::npos || source.find('\\') != std::string_view::npos ||
         source.starts_with('~');
}

// Optional arguments that were not given are left out of the request, except "autoDimension",
// which is sent as true by default. `source` is passed separately because the caller has already
// trimmed it and, for a file, normalized it.
json::Value new_drawing_params(const NewDrawingArgs& args, std::string source) {
  json::Map params{{"source", std::move(source)}, {"autoDimension", args.auto_dimension.value_or(true)}};
  if (args.bom_table) params.insert_or_assign("bomTable", *args.bom_table);
  if (args.balloons) params.insert_or_assign("balloons", *args.balloons);
  if (args.views) {
    json::Value::Array views;
    for (DrawingViewName v : *args.views) views.emplace_back(name_of(kViewNames, v));
    params.insert_or_assign("views", json::Value(std::move(views)));
  }
  json::Map sheet;
  if (args.sheet_size) sheet.insert_or_assign("size", name_of(kSheetSizes, *args.sheet_size));
  if (args.orientation) sheet.insert_or_assign("orientation", name_of(kOrientations, *args.orientation));
  // An explicit null scale is treated like one that was not given.
  if (args.scale && !args.scale->is_null()) sheet.insert_or_assign("scale", *args.scale);
  if (args.projection) sheet.insert_or_assign("projection", name_of(kProjections, *args.projection));
  // The "sheet" object is sent only when at least one of its settings was given.
  if (!sheet.empty()) params.insert_or_assign("sheet", json::Value(std::move(sheet)));
  if (args.title_block) {
    json::Map block;
    for (const auto& [key, value] : *args.title_block) block.insert_or_assign(key, value);
    params.insert_or_assign("titleBlock", json::Value(std::move(block)));
  }
  if (args.name) {
    // A name made only of whitespace counts as no name. The trimmed view is turned into a string
    // of its own before it is stored.
    const std::string_view name = control::trim_unicode(*args.name);
    if (!name.empty()) params.insert_or_assign("name", std::string(name));
  }
  return json::Value(std::move(params));
}

// The count is that of the batch sent, not a figure from the reply. The dry run is tested first,
// so its headline does not depend on what the reply says about "committed".
std::string applied_headline(const ApplyDrawingOperationsArgs& args, std::size_t count, const json::Value& reply) {
  const std::string n = std::to_string(count);
  if (args.dry_run.value_or(false)) return "Dry run OK: " + n + " operation(s) validated; NOTHING was committed.";
  const json::Value* committed = reply_member(reply, "committed");
  // Only a "committed" that is the boolean true reports a change; if it is missing or of another
  // type, the headline says that nothing changed.
  if (committed != nullptr && committed->is_bool() && committed->as_bool()) {
    const json::Value* revision = reply_member(reply, "revision");
    return "Applied " + n + " operation(s) to drawing " + args.model_id + ": now at revision " +
           (revision != nullptr ? json::to_text(*revision) : std::string("null")) + " (one undo step).";
  }
  return "The operations changed nothing.";
}

// The still-running message is tried first, so it takes precedence over the claim of a rollback.
// That claim is made for remote errors alone; other kinds get no note, as nothing here shows what
// became of the batch.
std::optional<std::string> applied_error_note(const control::ControlClientError& error) {
  if (auto running = still_running_message(error)) return running;
  if (error.kind == control::ErrorKind::kRemote) {
    return std::string(
        "Nothing was changed: the whole batch was rolled back. Fix the failing operation (opIndex) and send the "
        "corrected batch again; get_drawing lists valid view and edge ids.");
  }
  return std::nullopt;
}

// Names several files when the reply lists at least two, and otherwise a single path. A missing
// byte count reads as 0, and 1536 bytes are shown as 1.5 KB.
std::string exported_sentence(const json::Value& reply, const ExportTarget& target) {
  const std::uint64_t bytes = reply_count(reply_member(reply, "bytes")).value_or(0);
  const std::string size = base::fixed_number(static_cast<double>(bytes) / 1024.0, 1);
  const std::string format(drawing_format_name(target.format));
  std::vector<std::string> files;
  if (const json::Value* listed = reply_member(reply, "files"); listed != nullptr && listed->is_array()) {
    for (const json::Value& f : listed->as_array()) {
      // Entries that are not strings are skipped and do not count towards the number of files
      // named.
      if (f.is_string()) files.push_back(f.as_string());
    }
  }
  if (files.size() >= 2) {
    std::string text = "Wrote " + std::to_string(files.size()) + " " + format + " files, one per sheet (" + size + " KB): ";
    for (std::size_t i = 0; i < files.size(); ++i) text += (i > 0 ? ", " : "") + files[i];
    return text;
  }
  // Prefers the path the reply reports and falls back to the one that was requested.
  const json::Value* path = reply_member(reply, "path");
  return "Wrote " + format + " drawing to " + (path != nullptr && path->is_string() ? path->as_string() : target.path) +
         " (" + size + " KB).";
}

}  // namespace

// Context and arguments are taken by value so that the coroutine's own frame holds them while it
// waits for the reply.
asio::awaitable<CallOutcome> get_drawing_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<GetDrawingArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  json::Value params(json::Map{{"modelId", args->model_id}});
  control::ReplyOutcome reply = co_await context.control->call("get_drawing", std::move(params));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  co_return CallOutcome(control::ToolResult::text(summary_text(reply.value(), args->all_edges.value_or(false))));
}

// Accepts either a model id or a file path as the source and tells them apart by spelling alone.
asio::awaitable<CallOutcome> new_drawing_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<NewDrawingArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  // `trimmed` points into args->source, so `args` must stay in place until the copy below is made.
  const std::string_view trimmed = control::trim_unicode(args->source);
  if (trimmed.empty()) {
    co_return CallOutcome(control::tool_error_result(
        bad_request("`source` is required: the modelId of an open part / assembly / STEP model, or an absolute "
                    ".vtpt, .vtasm or .step path"),
        true));
  }
  std::string source(trimmed);
  // Only a file path is normalized; "d1" has no separator and goes out as it is, as a model id.
  if (names_a_file(source)) {
    auto path = normalize_path_arg(source);
    if (!path) co_return CallOutcome(control::tool_error_result(path.error(), true));
    source = std::move(path).value();
  }
  control::ReplyOutcome reply = co_await context.control->call("new_drawing", new_drawing_params(*args, std::move(source)));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  const json::Value* id = reply_member(reply.value(), "modelId");
  // The request has already succeeded here, so a missing id is shown as "?" and not reported as an
  // error.
  const std::string model_id = id != nullptr && id->is_string() ? id->as_string() : std::string("?");
  std::string text = "Created drawing " + model_id +
                     "; it is open in the user's Vantorel window. Check the dimension values and warnings below, "
                     "refine with apply_drawing_operations (model_id \"" +
                     model_id + "\"), then export_drawing (PDF/DXF) if the user wants a file.\n" +
                     summary_text(reply.value(), false);
  co_return CallOutcome(control::ToolResult::text(std::move(text)));
}

// Checks the batch locally before anything is sent, which is what lets the refusal say that the
// drawing is unchanged.
asio::awaitable<CallOutcome> apply_drawing_operations_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<ApplyDrawingOperationsArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  if (auto refusal = drawing_operations_refusal(args->operations)) {
    co_return CallOutcome(control::tool_error_result(bad_request(std::move(*refusal)), true,
                                                     "Nothing was sent to Vantorel; the drawing is unchanged."));
  }
  // as_array needs an array, and the refusal check above has just established that. Moving this
  // line before the check would break on malformed input.
  const std::size_t count = args->operations.as_array().size();
  json::Map params{{"modelId", args->model_id}, {"ops", args->operations}};
  // "dryRun" is sent only when it is true; leaving it out and giving false lead to the same
  // request.
  if (args->dry_run.value_or(false)) params.insert_or_assign("dryRun", true);
  if (args->request_id) params.insert_or_assign("requestId", *args->request_id);
  control::ReplyOutcome reply =
      co_await context.control->call("apply_drawing_operations", json::Value(std::move(params)));
  if (!reply) {
    const std::optional<std::string> note = applied_error_note(reply.error());
    co_return CallOutcome(control::tool_error_result(reply.error(), true, note));
  }
  co_return CallOutcome(control::ToolResult::text(applied_headline(*args, count, reply.value()) + "\n" +
                                                  summary_text(reply.value(), false)));
}

// The target is settled before the request, so a path or format that cannot be resolved ends the
// call without reaching the desktop.
asio::awaitable<CallOutcome> export_drawing_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<ExportDrawingArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  auto target = resolve_export_target(args->path, args->format);
  if (!target) co_return CallOutcome(control::tool_error_result(target.error(), true));
  json::Map params{{"modelId", args->model_id},
                   {"path", target->path},
                   {"format", std::string(drawing_format_name(target->format))}};
  // A blank sheet argument counts as none and is left out of the request.
  if (args->sheet && !control::trim_unicode(*args->sheet).empty()) params.insert_or_assign("sheet", *args->sheet);
  control::ReplyOutcome reply = co_await context.control->call("export_drawing", json::Value(std::move(params)));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  co_return CallOutcome(control::ToolResult::text(exported_sentence(reply.value(), *target)));
}

}  // namespace vantorel::apps::mcp::tools
