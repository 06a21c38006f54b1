/*
 * Looks up a tool by name in one constant table and wraps its calls so that the session's record
 * of models follows their outcome. built_tool_handler finds the row and returns a handler that
 * holds its own copy of the context. Running that handler starts tracked_call, which takes the
 * model id from the arguments, awaits the tool's body and then notes or forgets the model. The
 * answer of the body is passed on unchanged.
 */
#include "apps/mcp/tools/handlers/built_handlers.hpp"

#include <array>
#include <optional>
#include <string>

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/assembly/bom_tool.hpp"
#include "apps/mcp/tools/assembly/edit_tools.hpp"
#include "apps/mcp/tools/assembly/check_tools.hpp"
#include "apps/mcp/tools/assembly/solve_tool.hpp"
#include "apps/mcp/tools/drawing/drawing_tools.hpp"
#include "apps/mcp/tools/inspect/inspect_tools.hpp"
#include "apps/mcp/tools/materials/appearance_tool.hpp"
#include "apps/mcp/tools/materials/material_tools.hpp"
#include "apps/mcp/tools/modeling/export_model.hpp"
#include "apps/mcp/tools/modeling/history_tools.hpp"
#include "apps/mcp/tools/modeling/mass_properties.hpp"
#include "apps/mcp/tools/modeling/part_tools.hpp"
#include "apps/mcp/tools/modeling/reference_tool.hpp"
#include "apps/mcp/tools/modeling/solve_sketch.hpp"
#include "apps/mcp/tools/quality/analyze_surfaces.hpp"
#include "apps/mcp/tools/quality/check_design.hpp"
#include "apps/mcp/tools/report/bug_report.hpp"
#include "apps/mcp/tools/session/model_tools.hpp"
#include "apps/mcp/tools/session/session_tools.hpp"
#include "apps/mcp/tools/sketch/dxf_tools.hpp"
#include "apps/mcp/tools/sketch/edit_sketch.hpp"
#include "apps/mcp/tools/view/render_views.hpp"
#include "apps/mcp/tools/view/set_selection.hpp"
#include "apps/mcp/tools/view/view_tools.hpp"

namespace vantorel::apps::mcp::tools {

namespace {

using ToolBody = asio::awaitable<CallOutcome> (*)(ToolContext, base::json::Value);

// One row of the table. The body is a plain function pointer, which lets the table be constexpr
// and lets a call copy the pointer into its own coroutine.
struct BuiltTool {
  std::string_view name;
  ToolBody body;
};

// The lookup takes the first row whose name matches, so a name repeated further down would never
// be reached; apart from that the order of rows has no effect. Every body must take the context
// and the arguments by value, as ToolBody says, because both are moved into it.
constexpr BuiltTool kBuilt[] = {
    {"new_part", &new_part_tool},
    {"get_part", &get_part_tool},
    {"apply_operations", &apply_operations_tool},
    {"set_parameters", &set_parameters_tool},
    {"save_part", &save_part_tool},
    {"export_model", &export_model_tool},
    {"mass_properties", &mass_properties_tool},
    {"solve_sketch", &solve_sketch_tool},
    {"edit_sketch", &edit_sketch_tool},
    {"inspect_dxf", &inspect_dxf_tool},
    {"import_dxf", &import_dxf_tool},
    {"modeling_reference", &modeling_reference_tool},
    {"undo", &undo_tool},
    {"redo", &redo_tool},
    {"rebuild_part", &rebuild_part_tool},
    {"list_models", &list_models_tool},
    {"close_model", &close_model_tool},
    {"render_views", &render_views_tool},
    {"set_selection", &set_selection_tool},
    {"check_interference", &check_interference_tool},
    {"mate_options", &mate_options_tool},
    {"assembly_bom", &assembly_bom_tool},
    {"solve_assembly", &solve_assembly_tool},
    {"vantorel_status", &vantorel_status_tool},
    {"open_step_file", &open_step_file_tool},
    {"operation_status", &operation_status_tool},
    {"get_model_info", &get_model_info_tool},
    {"apply_assembly_operations", &apply_assembly_operations_tool},
    {"new_assembly", &new_assembly_tool},
    {"get_assembly", &get_assembly_tool},
    {"get_selection", &get_selection_tool},
    {"fit_view", &fit_view_tool},
    {"set_display_mode", &set_display_mode_tool},
    {"set_view", &set_view_tool},
    {"set_appearance", &set_appearance_tool},
    {"get_drawing", &get_drawing_tool},
    {"new_drawing", &new_drawing_tool},
    {"apply_drawing_operations", &apply_drawing_operations_tool},
    {"export_drawing", &export_drawing_tool},
    {"measure", &measure_tool},
    {"convert_to_part", &convert_to_part_tool},
    {"recognize_features", &recognize_features_tool},
    {"set_material", &set_material_tool},
    {"list_materials", &list_materials_tool},
    {"prepare_bug_report", &prepare_bug_report_tool},
    {"check_design", &check_design_tool},
    {"analyze_surfaces", &analyze_surfaces_tool},
};

// The model id a call's arguments name ("model_id", "modelId" or, for
// new_drawing, "source"), trimmed; none when they name none.
std::optional<std::string> named_model(const base::json::Value& arguments) {
  // Arguments that are not an object simply name no model here; the body still runs and judges
  // them itself.
  if (!arguments.is_object()) return std::nullopt;
  // The order of the keys decides when several are present. A blank or non-string value does not
  // end the search: {"model_id": " ", "modelId": "m2"} gives m2.
  for (std::string_view key : {"model_id", "modelId", "source"}) {
    const base::json::Value* v = arguments.find(key);
    if (v == nullptr || !v->is_string()) continue;
    const std::string_view id = control::trim_unicode(v->as_string());
    // The trimmed id is only a view into the arguments, so it is copied out to survive their move
    // into the body.
    if (!id.empty()) return std::string(id);
  }
  return std::nullopt;
}

// Runs one call and keeps the session's record of the model it worked on.
// A coroutine of its own with its state in parameters, so that nothing of
// the handler object is read while the call waits.
asio::awaitable<CallOutcome> tracked_call(ToolBody body, bool closes, ToolContext context,
                                          base::json::Value arguments) {
  // Both the id and the session pointer are taken before the body runs, since the call below moves
  // the arguments and the context away.
  const std::optional<std::string> model = named_model(arguments);
  const std::shared_ptr<SessionModel> session = context.session;
  CallOutcome outcome = co_await body(std::move(context), std::move(arguments));
  // The record changes only after a success: the outcome must hold a result, not a refused
  // argument list, and that result must not be an error. A failed close_model therefore leaves the
  // model on record, and a call that names no model, such as measure on the selection, records
  // nothing here.
  if (session && model && outcome && !outcome.value().is_error) {
    if (closes) session->forget(*model);
    else session->note(*model);
  }
  co_return outcome;
}

}  // namespace

// The name must match a row exactly, including case; otherwise the result is none.
std::optional<ToolHandler> built_tool_handler(std::string_view tool, const ToolContext& context) {
  for (const BuiltTool& t : kBuilt) {
    if (t.name != tool) continue;
    // The context is copied into every call's task.
    return ToolHandler([context, body = t.body, closes = t.name == "close_model"](base::json::Value arguments) {
      return tracked_call(body, closes, context, std::move(arguments));
    });
  }
  return std::nullopt;
}

}  // namespace vantorel::apps::mcp::tools
