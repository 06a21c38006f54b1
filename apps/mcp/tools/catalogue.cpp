/*
 * Holds the table of tools and builds the router from it. build_tool_router walks the table, makes
 * a ToolRecord from each entry with its description, input schema and hints, and pairs it with a
 * built handler or with one that answers that the tool is unavailable. Routes are collected by
 * group, the groups are merged in order, and the core profile is applied last if asked for. A
 * missing description or schema stops the build of the router.
 */
#include "apps/mcp/tools/catalogue.hpp"

#include <array>
#include <vector>

#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/core_profile/core_profile.hpp"
#include "apps/mcp/tools/handlers/built_handlers.hpp"
#include "apps/mcp/tools/router/documents.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Short names that keep the hint columns of the table narrow.
constexpr Hint kAbsent = Hint::kAbsent;
constexpr Hint kFalse = Hint::kFalse;
constexpr Hint kTrue = Hint::kTrue;

// Must be at least the highest group number in kEntries, because build_tool_router uses the group
// as an index into an array of this size.
constexpr int kGroupCount = 12;

// Groups count from 1. An empty last column marks a tool without arguments, and several tools may
// share one argument type, as the users of ModelIdArgs do. Read-only tools leave the destructive
// and idempotent hints absent, since those two have meaning only for tools that change something.
constexpr CatalogueEntry kEntries[] = {
    {1, "vantorel_status", "Vantorel status", kTrue, kAbsent, kAbsent, kFalse, ""},
    {1, "operation_status", "Operation status", kFalse, kFalse, kTrue, kFalse, "OperationStatusArgs"},
    {1, "open_step_file", "Open STEP file", kFalse, kFalse, kFalse, kFalse, "OpenStepFileArgs"},
    {1, "list_models", "List open models", kTrue, kAbsent, kAbsent, kFalse, ""},
    {1, "get_model_info", "Get model info", kTrue, kAbsent, kAbsent, kFalse, "ModelIdArgs"},
    {1, "close_model", "Close model", kFalse, kTrue, kFalse, kFalse, "ModelIdArgs"},
    {1, "render_views", "Render views", kTrue, kAbsent, kAbsent, kFalse, "RenderViewsArgs"},
    {1, "set_view", "Set view", kFalse, kFalse, kTrue, kFalse, "SetViewArgs"},
    {1, "set_display_mode", "Set display mode", kFalse, kFalse, kTrue, kFalse, "SetDisplayModeArgs"},
    {1, "fit_view", "Fit view", kFalse, kFalse, kTrue, kFalse, "FitViewArgs"},
    {1, "get_selection", "Get user selection", kTrue, kAbsent, kAbsent, kFalse, ""},
    {2, "new_part", "New part", kFalse, kFalse, kFalse, kFalse, "NewPartArgs"},
    {2, "get_part", "Get part", kTrue, kAbsent, kAbsent, kFalse, "GetPartArgs"},
    {2, "apply_operations", "Apply modeling operations", kFalse, kFalse, kFalse, kFalse, "ApplyOperationsArgs"},
    {2, "set_parameters", "Set parameters", kFalse, kFalse, kTrue, kFalse, "SetParametersArgs"},
    {2, "undo", "Undo", kFalse, kFalse, kFalse, kFalse, "ModelIdArgs"},
    {2, "redo", "Redo", kFalse, kFalse, kFalse, kFalse, "ModelIdArgs"},
    {2, "rebuild_part", "Rebuild", kFalse, kFalse, kTrue, kFalse, "RebuildArgs"},
    {2, "save_part", "Save part (.vtpt)", kFalse, kTrue, kTrue, kFalse, "SavePartArgs"},
    {2, "export_model", "Export STEP/STL", kFalse, kTrue, kTrue, kFalse, "ExportModelArgs"},
    {2, "mass_properties", "Mass properties", kTrue, kAbsent, kAbsent, kFalse, "MassPropertiesArgs"},
    {2, "solve_sketch", "Solve sketch", kTrue, kAbsent, kAbsent, kFalse, "SolveSketchArgs"},
    {2, "modeling_reference", "Modeling reference", kTrue, kAbsent, kAbsent, kFalse, "ModelingReferenceArgs"},
    {3, "measure", "Measure", kTrue, kAbsent, kAbsent, kFalse, "MeasureArgs"},
    {4, "new_drawing", "New drawing", kFalse, kFalse, kFalse, kFalse, "NewDrawingArgs"},
    {4, "get_drawing", "Get drawing", kTrue, kAbsent, kAbsent, kFalse, "GetDrawingArgs"},
    {4, "apply_drawing_operations", "Apply drawing operations", kFalse, kFalse, kFalse, kFalse, "ApplyDrawingOperationsArgs"},
    {4, "export_drawing", "Export drawing", kFalse, kTrue, kTrue, kFalse, "ExportDrawingArgs"},
    {5, "new_assembly", "New assembly", kFalse, kFalse, kFalse, kFalse, "NewAssemblyArgs"},
    {5, "get_assembly", "Get assembly", kTrue, kAbsent, kAbsent, kFalse, "ModelIdArgs"},
    {5, "apply_assembly_operations", "Apply assembly operations", kFalse, kFalse, kFalse, kFalse, "ApplyAssemblyArgs"},
    {5, "assembly_bom", "Bill of materials", kTrue, kAbsent, kAbsent, kFalse, "BomArgs"},
    {5, "solve_assembly", "Solve / drag assembly", kTrue, kAbsent, kAbsent, kFalse, "SolveAssemblyArgs"},
    {5, "mate_options", "Mate options", kTrue, kAbsent, kAbsent, kFalse, "MateOptionsArgs"},
    {5, "check_interference", "Check interference", kTrue, kAbsent, kAbsent, kFalse, "InterferenceArgs"},
    {6, "check_design", "Design check", kTrue, kAbsent, kAbsent, kFalse, "CheckDesignArgs"},
    {7, "analyze_surfaces", "Analyze surfaces", kFalse, kFalse, kTrue, kFalse, "AnalyzeSurfacesArgs"},
    {8, "prepare_bug_report", "Prepare bug report", kFalse, kFalse, kFalse, kFalse, "PrepareBugReportArgs"},
    {9, "convert_to_part", "Convert imported model to part", kFalse, kFalse, kFalse, kFalse, "ModelIdArgs"},
    {9, "recognize_features", "Recognize features", kTrue, kAbsent, kAbsent, kFalse, "RecognizeArgs"},
    {10, "list_materials", "List materials", kTrue, kAbsent, kAbsent, kFalse, "ListMaterialsArgs"},
    {10, "set_material", "Set material", kFalse, kFalse, kTrue, kFalse, "SetMaterialArgs"},
    {10, "set_appearance", "Set appearance", kFalse, kFalse, kTrue, kFalse, "SetAppearanceArgs"},
    {11, "edit_sketch", "Edit sketch", kTrue, kAbsent, kAbsent, kFalse, "EditSketchArgs"},
    {11, "inspect_dxf", "Inspect DXF", kTrue, kAbsent, kAbsent, kFalse, "InspectDxfArgs"},
    {11, "import_dxf", "Import DXF", kFalse, kFalse, kAbsent, kFalse, "ImportDxfArgs"},
    {12, "set_selection", "Set user selection", kFalse, kFalse, kTrue, kFalse, "SetSelectionArgs"},
};

// Keeps "not stated" apart from false: kAbsent gives nullopt, kFalse gives an optional holding
// false.
std::optional<bool> hint_value(Hint h) {
  if (h == Hint::kAbsent) return std::nullopt;
  return h == Hint::kTrue;
}

// The answer of a tool whose handler is not part of this build yet, after
// its arguments were read as the finished tool will read them.
asio::awaitable<CallOutcome> unavailable_call(std::string_view tool, const ArgumentReader* reader,
                                              json::Value arguments) {
  // Bad arguments are refused first, so a client learns of a mistake in them even though the tool
  // cannot run. A null reader means the arguments are not looked at.
  if (reader != nullptr) {
    if (auto reason = reader->refusal(arguments)) {
      co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + *reason}));
    }
  }
  co_return CallOutcome(control::ToolResult::text("`" + std::string(tool) + "` is not available in this build yet", true));
}


// Every entry needs a description and, if it names an argument type, a schema. Both are resolved
// while the router is built, so a gap appears at that point and not when a client first calls the
// tool.
ToolRecord make_record(const CatalogueEntry& entry, const SchemaLookup& schemas) {
  ToolRecord record;
  record.name = std::string(entry.name);
  record.description = tool_description(entry.name);
  if (record.description.empty()) {
    // The report goes under the argument type, or under the tool's name when it has none. The
    // message names the tool in both cases.
    stop_invalid_input_schema(entry.argument_type.empty() ? entry.name : entry.argument_type,
                              "no description text for tool " + record.name + " is built into the program");
  }
  if (entry.argument_type.empty()) {
    record.input_schema = empty_input_schema();
  } else {
    // An empty `schemas` function falls back to tool_input_schema; a caller can pass its own
    // lookup to replace it.
    auto schema = schemas ? schemas(entry.argument_type) : tool_input_schema(entry.argument_type);
    // schema.value() is read right after this, so the stop must not return.
    if (!schema) stop_invalid_input_schema(entry.argument_type, schema.error());
    record.input_schema = std::move(schema).value();
  }
  // The values are positional, so their order has to match the fields of ToolAnnotations: title,
  // read-only, destructive, idempotent, open world.
  record.annotations = ToolAnnotations{std::string(entry.title), hint_value(entry.read_only),
                                       hint_value(entry.destructive), hint_value(entry.idempotent),
                                       hint_value(entry.open_world)};
  return record;
}

}  // namespace

// The span refers to the constant table and stays valid for the life of the program.
std::span<const CatalogueEntry> catalogue_entries() { return kEntries; }

// The reader is looked up once, when the handler is made, and is reused by each call.
ToolHandler unavailable_handler(const CatalogueEntry& entry) {
  const std::string_view tool = entry.name;
  const ArgumentReader* reader = entry.argument_type.empty() ? nullptr : find_argument_reader(entry.argument_type);
  // The lambda is not a coroutine itself; it passes its captures by value to unavailable_call. The
  // running call therefore holds its own copies and does not depend on the lambda still existing.
  // `tool` views a name in the static table.
  return [tool, reader](json::Value arguments) { return unavailable_call(tool, reader, std::move(arguments)); };
}

// A linear search by exact name. The pointer leads into the static table, so nobody owns or frees
// it; an unknown name gives nullptr.
const CatalogueEntry* find_catalogue_entry(std::string_view tool) {
  for (const CatalogueEntry& e : kEntries) {
    if (e.name == tool) return &e;
  }
  return nullptr;
}

// The text is looked up as the tool's name plus ".txt", so measure is read from measure.txt. Line
// ends at the close of the text are removed, and a text of nothing but line ends becomes empty,
// which make_record treats as missing.
std::string tool_description(std::string_view tool) {
  std::string text(reference::find_embedded(description_files(), std::string(tool) + ".txt"));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  static constexpr std::string_view kSupport = "{support}";
  // Replaces every occurrence of the placeholder, not just the first.
  for (std::size_t at = text.find(kSupport); at != std::string::npos; at = text.find(kSupport, at)) {
    text.replace(at, kSupport.size(), kSupportAddress);
    // Steps past the inserted text, so it is never searched itself and the loop is sure to end.
    at += kSupportAddress.size();
  }
  return text;
}

// One SessionModel is created per router, and the copies of the context share it through the
// pointer. Tools built for the same router can therefore see the same session state, while a
// second router starts with its own.
ToolRouter build_tool_router(std::shared_ptr<control::ControlClient> control, const SchemaLookup& schemas,
                             bool core_profile) {
  // Built handlers reach the desktop through `control`; the others read
  // their arguments and answer that they are not available yet.
  const ToolContext context{control, core_profile, std::make_shared<SessionModel>()};
  // One router per group, filled in table order and merged below from group 1 upwards.
  std::array<ToolRouter, kGroupCount> groups;
  for (const CatalogueEntry& entry : kEntries) {
    std::optional<ToolHandler> built = built_tool_handler(entry.name, context);
    // The group is turned into an index by subtracting 1, so group 12 lands in slot 11. A group of
    // 0 or above kGroupCount would reach outside the array.
    add_route(groups[static_cast<std::size_t>(entry.group - 1)], make_record(entry, schemas),
              built ? std::move(*built) : unavailable_handler(entry));
  }
  ToolRouter router;
  for (ToolRouter& group : groups) router = merge_routers(std::move(router), std::move(group));
  // Runs after the merge because it works on the complete router and not on a single group.
  if (core_profile) apply_core_profile(router, context);
  return router;
}

}  // namespace vantorel::apps::mcp::tools
