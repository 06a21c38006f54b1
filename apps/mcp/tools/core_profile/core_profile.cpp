/*
 * Holds the compact tool table and lays it over a full router. The table gives each tool a name, a
 * short description and a schema put together from small helpers. Applying it first adds
 * add_feature as a second route to the apply_operations handler, then removes routes with no row,
 * and last goes through the rows to replace description and schema and wrap the handler. The
 * wrapper must come last, because it takes over the handler the route had until then. Names and
 * descriptions are views of string literals, so they stay valid after the table is gone.
 */
#include "apps/mcp/tools/core_profile/core_profile.hpp"

#include <memory>
#include <string>
#include <utility>

#include "apps/mcp/control/log.hpp"
#include "apps/mcp/tools/core_profile/core_call.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

using Array = json::Value::Array;

// Copies each view into a JSON string, so the result does not depend on the list it was made from.
json::Value strings(std::initializer_list<std::string_view> items) {
  Array out;
  for (std::string_view s : items) out.emplace_back(s);
  return out;
}

// The types offered to the model, shared by both feature schemas so that add_feature and
// apply_operations advertise the same set. The wrapper does not enforce it: a type left out here,
// such as loft, is still passed on.
json::Value feature_types() {
  return strings({"sketch", "extrude", "revolve", "box", "cylinder", "sphere", "hole", "fillet", "chamfer", "shell",
                  "linear_pattern", "circular_pattern", "mirror"});
}

json::Value typed(std::string_view type, std::string_view description) {
  return json::Map{{"type", type}, {"description", description}};
}

// One wording for each tool that takes a model; a test compares it word for word.
json::Value model_id() { return typed("string", "id from new_part, e.g. \"m1\""); }

// {"type": "object", "properties": ..., "required": ...}; no "required" when
// nothing is.
json::Value object_schema(json::Map properties, std::initializer_list<std::string_view> required) {
  json::Map schema{{"type", "object"}, {"properties", std::move(properties)}};
  // Leaving the key out, instead of writing an empty array, is what the schema test expects of
  // tools without required members.
  if (required.size() > 0) schema.insert_or_assign("required", strings(required));
  return schema;
}

// One schema for all five operations, so only "op" is required: which other fields matter depends
// on it. A parameter change uses name and value, as in {"op": "set_parameter", "name": "w",
// "value": 80}, while delete_feature uses id. The descriptions, not the schema, tell the model
// which field belongs to which operation.
json::Value operation_schema() {
  // Only "type" is required here, whereas add_feature_schema also asks for an id.
  json::Map feature{{"type", "object"},
                    {"description", "add_feature: {id, type, ...fields}"},
                    {"required", strings({"type"})},
                    {"properties", json::Map{{"id", json::Map{{"type", "string"}}},
                                             {"type", json::Map{{"type", "string"}, {"enum", feature_types()}}}}}};
  return object_schema(
      json::Map{
          {"op", json::Map{{"type", "string"},
                           {"enum", strings({"set_parameter", "add_feature", "update_feature", "delete_feature",
                                             "suppress_feature"})}}},
          {"name", typed("string", "set_parameter: parameter name")},
          {"value", json::Map{{"type", strings({"number", "string"})},
                              {"description", "set_parameter: number or expression"}}},
          {"feature", std::move(feature)},
          {"id", typed("string", "update/delete/suppress_feature: feature id")},
          {"patch", typed("object", "update_feature: fields to change")},
      },
      {"op"});
}

// Shows the nested form alone, to give the model a single shape to follow. rewrite_add_feature
// accepts more than this: flat members, "modelId" and an "after" that is not mentioned here.
json::Value add_feature_schema() {
  json::Map feature{{"type", "object"},
                    {"description", "{id, type, ...fields}, see the examples in the instructions"},
                    {"required", strings({"id", "type"})},
                    {"properties", json::Map{{"id", typed("string", "your name for it, e.g. base_sk")},
                                             {"type", json::Map{{"type", "string"}, {"enum", feature_types()}}}}}};
  return object_schema(json::Map{{"model_id", model_id()}, {"feature", std::move(feature)}}, {"model_id", "feature"});
}

}  // namespace

// Row names must equal the names in the full router, apart from add_feature, which
// apply_core_profile adds. A row also decides what survives: a full tool without one is removed.
std::vector<CoreTool> core_profile_tools() {
  std::vector<CoreTool> rows;
  rows.push_back({"vantorel_status", "Check that Vantorel is running and list the open models (model_id, bbox, volume).",
                  object_schema({}, {})});
  rows.push_back({"list_models", "List the open models with their model_id.", object_schema({}, {})});
  rows.push_back({"new_part",
                  "Create an empty part. The answer contains its model_id (like \"m1\"); use that exact id in every "
                  "later call.",
                  object_schema(json::Map{{"name", typed("string", "part name")}}, {})});
  rows.push_back({"add_feature",
                  "Add ONE feature to a part (sketch, extrude, box, cylinder, hole, fillet, chamfer, shell ...). "
                  "Easiest way to build: one call per feature, then get_part. Define sizes first with set_parameters.",
                  add_feature_schema()});
  // The batch counterpart of add_feature. Both end in the same full handler, so they differ in the
  // shape of their input and not in how features are built.
  rows.push_back(
      {"apply_operations",
       "Several changes in ONE batch (all or nothing): set_parameter ops, then add_feature ops (sketch, extrude, hole, "
       "fillet ...). The error names the failing operation. See the worked example in the instructions.",
       object_schema(json::Map{{"model_id", model_id()},
                               {"operations", json::Map{{"type", "array"},
                                                        {"description", "operations applied in order"},
                                                        {"items", operation_schema()}}}},
                     {"model_id", "operations"})});
  rows.push_back({"get_part",
                  "Show a part: every feature with ok or ERROR, bodyCount, bbox size, volume and the parameters. Call "
                  "after each apply_operations.",
                  object_schema(json::Map{{"model_id", model_id()}}, {"model_id"})});
  // Parameter names are free, so the schema cannot list them as properties; additionalProperties
  // restricts just the values, to a number or an expression.
  rows.push_back({"set_parameters", "Change named parameters (resize a part), e.g. values {\"thickness\": 15}.",
                  object_schema(json::Map{{"model_id", model_id()},
                                          {"values", json::Map{{"type", "object"},
                                                               {"description", "parameter name -> number or expression"},
                                                               {"additionalProperties",
                                                                json::Map{{"type", strings({"number", "string"})}}}}}},
                                {"model_id", "values"})});
  rows.push_back({"mass_properties", "Exact volume (mm3), area, centre of mass and mass in g (after set_material).",
                  object_schema(json::Map{{"model_id", model_id()},
                                          {"density_g_cm3",
                                           typed("number", "optional density; default: the part's material")}},
                                {"model_id"})});
  rows.push_back({"set_material", "Assign a material to a part so mass_properties gives grams.",
                  object_schema(json::Map{{"model_id", model_id()},
                                          {"material", typed("string", "e.g. aluminium_6061, steel, stainless_304, abs, pla")}},
                                {"model_id", "material"})});
  // The one tool that offers model_id without requiring it; the schema test names it as an
  // exception, so a change here has to be matched there.
  rows.push_back({"render_views", "Show the part to the user in images (you cannot see them). Use get_part for checking.",
                  object_schema(json::Map{{"model_id", model_id()},
                                          {"views", json::Map{{"type", "array"},
                                                              {"description", "default iso, front, top, right"},
                                                              {"items", json::Map{{"type", "string"},
                                                                                  {"enum", strings({"iso", "front", "top",
                                                                                                    "right"})}}}}}},
                                {})});
  // "format" stays optional because the file extension can stand in for it. The wish for a body is
  // more than advice: the wrapper refuses the call when the part document shows none.
  rows.push_back({"export_model", "Write the part to a file. Only when asked, and only for a part with a body.",
                  object_schema(json::Map{{"model_id", model_id()},
                                          {"path", typed("string", "absolute file path, e.g. /Users/me/cup.step")},
                                          {"format", json::Map{{"type", "string"},
                                                               {"enum", strings({"step", "stl", "3mf"})},
                                                               {"description", "default: from the file extension"}}}},
                                {"model_id", "path"})});
  rows.push_back({"save_part", "Save the editable part file (.vtpt). Only when asked.",
                  object_schema(json::Map{{"model_id", model_id()},
                                          {"path", typed("string", "absolute file path, e.g. /Users/me/cup.vtpt")}},
                                {"model_id", "path"})});
  rows.push_back({"undo", "Undo the last change of a part.",
                  object_schema(json::Map{{"model_id", model_id()}}, {"model_id"})});
  rows.push_back({"close_model", "Close a model in the user's window.",
                  object_schema(json::Map{{"model_id", model_id()}}, {"model_id"})});
  rows.push_back({"modeling_reference", "Long reference text. Rarely needed: the instructions have what you need.",
                  object_schema(json::Map{{"topic", json::Map{{"type", "string"},
                                                              {"enum", strings({"features", "selectors", "sketch",
                                                                                "examples"})}}}},
                                {})});
  return rows;
}

// Changes the router in place. The context is copied into each wrapper, so the caller's object
// need not outlive this call.
void apply_core_profile(ToolRouter& router, const ToolContext& context) {
  std::vector<CoreTool> rows = core_profile_tools();
  // add_feature and apply_operations reach the one full apply_operations
  // handler, each through its own wrapper.
  std::shared_ptr<const ToolHandler> apply_handler;
  // Without apply_operations there is nothing to back add_feature, so that route is not made and
  // both rows end up in the error log below.
  if (const Route* apply = router.find("apply_operations")) {
    apply_handler = std::make_shared<const ToolHandler>(apply->handler);
    // Only the name has to differ in the copied record: description, schema and annotations are
    // overwritten in the loop over the rows, as for the other tools.
    ToolRecord copy = apply->record;
    copy.name = "add_feature";
    add_route(router, std::move(copy), apply->handler);
  }
  // Names are gathered first and removed afterwards, so the router does not change while its
  // routes are being walked. They are copied as strings because a removed route takes its own
  // record along.
  std::vector<std::string> outside;
  for (const Route* r : router.routes()) {
    bool kept = false;
    for (const CoreTool& row : rows) kept = kept || row.name == r->record.name;
    if (!kept) outside.push_back(r->record.name);
  }
  for (const std::string& name : outside) remove_route(router, name);
  for (CoreTool& row : rows) {
    Route* route = find_route(router, row.name);
    // A missing tool costs just its own row; the remaining ones are still applied.
    if (route == nullptr) {
      control::log(control::Level::kError, control::kTargetServer,
                   "core profile: tool " + std::string(row.name) + " is not registered");
      continue;
    }
    route->record.annotations.reset();
    route->record.description = std::string(row.description);
    // The schema is moved out of the row, which is not needed again, and then shared as const. The
    // name and description views are untouched by this, so row.name can still be used below.
    route->record.input_schema = std::make_shared<const json::Value>(std::move(row.input_schema));
    const bool applies = row.name == "add_feature" || row.name == "apply_operations";
    // The two applying rows share the handler object set aside earlier. For the other rows the
    // route's handler is moved out, which is fine because the route gets the wrapper in its place
    // right after.
    std::shared_ptr<const ToolHandler> full =
        applies && apply_handler ? apply_handler : std::make_shared<const ToolHandler>(std::move(route->handler));
    route->handler = core_call_wrapper(row.name, std::move(full), context);
  }
}

}  // namespace vantorel::apps::mcp::tools
