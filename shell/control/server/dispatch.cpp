/*
 * Routes one control request, a method name with JSON parameters, to the code that answers it. The
 * dispatch function first turns away editing methods when the version is blocked, then empty and
 * unknown names, and then walks a chain of comparisons in which the first match wins. Some answers
 * are built here from the model store, some are asked of the page through ask_page, and others are
 * passed to the open, drawing or core runners. Where a handler checks parameters or looks a model
 * up, it does so before the page or a runner is involved, so a refused request changes nothing
 * there.
 */
#include <sys/stat.h>

#include <array>

#include "base/json/json.hpp"
#include "core/document/store/model_summary.hpp"
#include "shell/commands/events/recovery_keep.hpp"
#include "shell/control/requests/control_params.hpp"
#include "shell/control/requests/view_args.hpp"
#include "shell/control/results/control_texts.hpp"
#include "shell/control/results/status_result.hpp"
#include "shell/control/server/analysis_methods.hpp"
#include "shell/control/server/bug_report_method.hpp"
#include "shell/control/server/context.hpp"
#include "shell/control/server/drawing_route.hpp"
#include "shell/control/server/operations.hpp"
#include "shell/files/path_access.hpp"
#include "shell/files/recovery_state.hpp"

namespace vantorel::shell::control {

namespace json = base::json;

namespace {

// The size is written out: a 45th name does not compile until the number is raised, and dropping a
// name without lowering it leaves an empty entry at the end. A name missing here is answered with
// "unknown_method" even if dispatch has a branch for it.
constexpr std::array<std::string_view, 44> kMethods = {
    "status",          "list_models",        "get_model",         "close_model",
    "open_file",       "get_document",       "new_part",          "new_assembly",
    "get_assembly",    "save_part",          "export_model",      "export_sketch_dxf",
    "rebuild_part",    "undo",               "redo",              "apply_operations",
    "apply_assembly_operations",             "convert_to_part",   "mass_properties",
    "solve_sketch",    "edit_sketch",        "import_dxf",        "inspect_dxf",
    "recognize_features", "check_interference", "assembly_bom",   "mate_options",
    "solve_assembly",  "new_drawing",        "get_drawing",       "export_drawing",
    "apply_drawing_operations",              "check_design",      "analyze_surfaces",
    "measure",         "list_materials",     "prepare_bug_report", "operation_status",
    "set_view",        "fit",                "set_display_mode",  "get_selection",
    "set_selection",   "render_views"};

constexpr const char* kVersionBlocked =
    "This version of Vantorel is no longer supported: editing is disabled until it is updated. Saving and exporting "
    "still work.";

// The comparison is exact and case-sensitive: "undo" is known, "Undo" is not.
bool known_method(std::string_view method) {
  for (const auto name : kMethods) {
    if (name == method) return true;
  }
  return false;
}

// For a name that kMethods lists but no branch of dispatch takes; a name outside the list gets
// "unknown_method" instead.
ControlError not_available(const std::string& method) {
  return ControlError{"unsupported", method + " is not available in this version", {}, {}, {}};
}

Answer from_core(const core::operation::OpError& error) { return base::Err(control_error_from_core(error)); }

Answer status(const ControlContext& context) {
  // Without the hook an empty optional is passed on, which keeps "no listing available" apart from
  // a listing with no entries.
  const auto recovery = context.hooks.recovery_entries ? context.hooks.recovery_entries() : std::optional<RecoveryListing>();
  json::Value out = control_model_json(core::document::summarize_open_models(context.store()), recovery,
                                       context.shell->app_version, std::string(context.store().kernel()->name()),
                                       context.bridge->ready());
  // The "busy" array is present even when nothing runs, and is then empty; get_model instead
  // leaves its "busy" key out.
  json::Value::Array busy;
  for (const auto& running : context.store().registry()->running()) busy.push_back(busy_entry_json(running));
  out.as_object().insert_or_assign("busy", json::Value(std::move(busy)));
  return out;
}

Answer get_model(const ControlContext& context, const json::Value& params) {
  auto id = required_str_param(params, "modelId");
  if (!id) return base::Err(std::move(id).error());
  auto info = core::document::describe_model(context.store(), *id);
  if (!info) return from_core(info.error());
  json::Value out = core::regen::to_json_value(*info);
  const auto running = context.store().registry()->running(*id);
  // Only the first running operation of the model is shown, as a single object and not as an
  // array.
  if (!running.empty()) out.as_object().insert_or_assign("busy", busy_entry_json(running.front()));
  return out;
}


// The order matters: check that the model is open, mark the close, keep the unsaved work, and only
// then ask the page. Once the page has let the model go, it would be too late to refuse because
// the work could not be kept.
Answer close_model(const ControlContext& context, const json::Value& params) {
  auto id = required_str_param(params, "modelId");
  if (!id) return base::Err(std::move(id).error());
  if (auto info = core::document::describe_model(context.store(), *id); !info) return from_core(info.error());
  // Until the page has let the model go, a removal of its snapshot (the
  // window's word of an earlier save, still on its way) leaves it: marked
  // before the keep, so that none can come between the two.
  struct KeptClose {
    // Shared ownership keeps the recovery state alive until the destructor has used it.
    std::shared_ptr<files::RecoveryState> recovery;
    std::string id;
    // Runs on every way out of close_model, including the refusal below and a failed page request,
    // so the mark set by begin_kept_close does not outlast this call.
    ~KeptClose() {
      if (recovery) recovery->end_kept_close(id);
    }
  } closing{context.shell->states.get<files::RecoveryState>(), *id};
  if (closing.recovery) closing.recovery->begin_kept_close(*id);
  // An AI client's close asks nobody, so the unsaved work is kept first; a model whose work cannot be kept
  // stays open.
  auto kept = commands::files::keep_unsaved_work(*context.shell, *id);
  // The result of keep_unsaved_work has four cases. A kUnsupported error lets the close go on with
  // a note, any other error refuses it, success with nothing inside means that no recovery entry
  // was made, and success with a value carries the entry reported below.
  const bool no_recovery = !kept && kept.error().code == core::operation::ErrorCode::kUnsupported;
  if (!kept && !no_recovery) {
    ControlError refused = control_error_from_core(kept.error());
    refused.message = "model " + *id + " was not closed: its unsaved changes could not be kept for recovery (" +
                      refused.message + ")";
    refused.hint = "save the model first, then close it";
    return base::Err(std::move(refused));
  }
  // The page is told that the work was kept, so that a question still up about it can say where it
  // is.
  json::Map asked{{"modelId", json::Value(*id)}};
  if (kept && kept.value()) asked.insert_or_assign("kept", json::Value(true));
  auto answer = ask_page(context, "close_model", json::Value(std::move(asked)));
  // When kept holds the kUnsupported error, the second test is false by its first half, so control
  // goes on to the note. The page's answer passes through untouched if it is an error or if there
  // is no entry to report.
  if (!answer || (kept && !kept.value())) return answer;
  // An answer that is not an object is replaced by an empty one, because the keys below need an
  // object to go into.
  json::Value out = answer->is_object() ? std::move(answer).value() : json::Value(json::Map{});
  if (no_recovery) {
    out.as_object().insert_or_assign(
        "note", json::Value("Its unsaved changes, if any, were not kept: " + kept.error().message + "."));
    return out;
  }
  // The entry becomes a json::Value by being written as text and parsed again. If that parse
  // fails, only "recovery" is left out; the note is still added.
  if (auto entry = json::parse(json::to_text(*kept.value()))) {
    out.as_object().insert_or_assign("recovery", std::move(entry).value());
  }
  out.as_object().insert_or_assign("note", json::Value(commands::files::kept_work_note(*kept.value())));
  return out;
}

void grant_for_run(const ControlContext& context, const std::string& path) {
  // Granted for this run only: an AI's choice is never remembered across runs.
  if (context.paths) context.paths->grant(path, false);
}

Reply open_file(const std::shared_ptr<const ControlContext>& context, const json::Value& params) {
  // The text as the client gave it is kept beside the absolute path, so that the error names what
  // the client wrote.
  auto given = required_str_param(params, "path");
  if (!given) return base::Err(std::move(given).error());
  auto path = absolute_path_param(params);
  if (!path) return base::Err(std::move(path).error());
  struct stat st {};
  // stat follows links, so a link to a regular file passes, while a folder or a pipe gets the same
  // "not_found" as a missing path.
  if (::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return base::Err(ControlError{"not_found", "no file at " + *given, {}, {}, {}});
  }
  // Granted after the check, so a path that names no file earns no grant, and before the run, so
  // the grant is in place when the opening starts.
  grant_for_run(*context, *path);
  return run_open_file(context, *given, *path, params);
}

// The page draws the rendered views; the model to render must be open.
Answer render_views(const ControlContext& context, const json::Value& params) {
  auto forwarded = render_views_params(params);
  if (!forwarded) return base::Err(std::move(forwarded).error());
  // The lookup is made only for a string modelId; without one the request goes to the page with no
  // check here.
  if (const json::Value* id = param(params, "modelId"); id != nullptr && id->is_string()) {
    if (auto info = core::document::describe_model(context.store(), id->as_string()); !info) return from_core(info.error());
  }
  return ask_page(context, "render_views", std::move(*forwarded));
}

// False also for a missing or non-string modelId and for a model that cannot be described. An undo
// or redo of that kind therefore does not take the drawing route, and dispatch goes on to its core
// check.
bool names_drawing(const ControlContext& context, const json::Value& params) {
  const json::Value* id = params.find("modelId");
  if (id == nullptr || !id->is_string()) return false;
  const auto info = core::document::describe_model(context.store(), id->as_string());
  return info && info->kind == core::regen::ModelKind::kDrawing;
}

Reply core_route(const std::shared_ptr<const ControlContext>& context, const std::string& method,
                 const json::Value& params, const std::optional<std::string>& label) {
  auto read = read_core_params(method, params);
  if (!read) return base::Err(std::move(read).error());
  if (method == "save_part" && read->path) grant_for_run(*context, *read->path);
  // These two names are added for recording alone. The version check in dispatch asks only
  // is_editing_method, so adding a name here does not make it subject to that check.
  const bool recorded = is_editing_method(method) || method == "rebuild_part" || method == "import_dxf";
  return run_core_call(context, method, std::move(*read), recorded, label);
}

}  // namespace

Answer ask_page(const ControlContext& context, const std::string& method, json::Value params) {
  // The lambda holds context by reference, so it may be used only while the caller's context
  // lives.
  const auto emit = [&](const std::string& event, std::string payload) {
    return context.app().emit(event, std::move(payload));
  };
  return context.bridge->request(emit, method, std::move(params), context.timings.ui_request);
}

Reply dispatch(const std::shared_ptr<const ControlContext>& context, const std::string& method,
               json::Value params, const std::optional<std::string>& label) {
  // Handlers that finish within this call get the plain reference. The open, core and drawing
  // routes get the shared_ptr, so that work they hand on can keep the context alive.
  const ControlContext& c = *context;
  // An unset version_blocked hook counts as not blocked. This test comes before the name checks,
  // so on a blocked version an editing method gets this answer whatever its parameters are.
  if (is_editing_method(method) && c.hooks.version_blocked && c.hooks.version_blocked()) {
    return base::Err(ControlError{"version_blocked", kVersionBlocked, {}, {}, {}});
  }
  if (method.empty()) return base::Err(bad_request("missing 'method'"));
  if (!known_method(method)) return base::Err(ControlError{"unknown_method", "unknown method '" + method + "'", {}, {}, {}});

  if (method == "status") return status(c);
  if (method == "list_models") return model_list_json(core::document::summarize_open_models(c.store()));
  if (method == "get_model") return get_model(c, params);
  if (method == "operation_status") return operation_status(c, params);
  if (method == "open_file") return open_file(context, params);
  if (method == "close_model") return close_model(c, params);
  // The parameters go to the page as they came; nothing about them is checked here.
  if (method == "fit" || method == "set_display_mode" || method == "get_selection") {
    return ask_page(c, method, std::move(params));
  }
  if (method == "set_view" || method == "set_selection") {
    // A Refusal that holds a value means the parameters were turned down; an empty one lets the
    // request go on.
    const Refusal refused = method == "set_view" ? validate_set_view_params(params) : validate_selection_items(params);
    if (refused) return base::Err(*refused);
    // A view for a model that is not open is refused here, before the page changes anything of the view.
    if (const json::Value* id = param(params, "modelId"); method == "set_view" && id != nullptr && id->is_string()) {
      if (auto info = core::document::describe_model(c.store(), id->as_string()); !info) return from_core(info.error());
    }
    return ask_page(c, method, std::move(params));
  }
  if (method == "render_views") return render_views(c, params);
  if (method == "prepare_bug_report") {
    // A hook, when set, replaces the built-in report method entirely.
    if (c.hooks.prepare_bug_report) return c.hooks.prepare_bug_report(params);
    return prepare_bug_report_method(c, params);
  }
  if (method == "measure") return measure_method(c, params);
  if (method == "list_materials") return list_materials_method(params);
  if (method == "check_design") return check_design_method(c, params);
  if (method == "analyze_surfaces") return analyze_surfaces_method(c, params);
  // Undo and redo serve drawings and other models alike, so the kind of the named model decides.
  // This must stand before the core check: an undo on a drawing is taken here, while one on a part
  // fails names_drawing and falls to the next test.
  if (is_drawing_method(method) || ((method == "undo" || method == "redo") && names_drawing(c, params))) {
    return run_drawing_request(context, method, params, label);
  }
  if (is_core_method(method)) return core_route(context, method, params, label);
  return base::Err(not_available(method));
}

}  // namespace vantorel::shell::control
