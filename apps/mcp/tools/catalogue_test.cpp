/*
 * Checks the compiled-in tool catalogue at three levels: the router built from it, the published
 * schemas and records on its routes, and the reading of call arguments. Tests of the first two
 * share one full router, built on first use and kept until the program ends, so schema addresses
 * can be compared between tools. The argument tests bypass the router: they look up a catalogue
 * entry, make its unavailable handler and run that coroutine to its end on a local io_context. The
 * death test builds a router of its own with one schema replaced.
 */
#include "apps/mcp/tools/catalogue.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "apps/mcp/tools/args/arguments.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;

// Returns the one router these tests share, built with the default schema lookup and without the
// core profile. It has a null control client, so tests may read its routes but should not call
// their handlers; call_unavailable makes separate handlers for that.
const ToolRouter& full_router() {
  // A function-local static is built at the first call, not at program start. References into its
  // routes stay valid for the whole run, which the address comparisons below rely on.
  static const ToolRouter router = build_tool_router(nullptr);
  return router;
}

// Gives the schema object the route itself holds, not a copy, so two results can be compared by
// address as well as by value. The tool has to be in the catalogue, since the route is
// dereferenced after the check.
const json::Value& schema_of(std::string_view tool) {
  const Route* r = full_router().find(tool);
  EXPECT_NE(r, nullptr) << tool;
  return *r->record.input_schema;
}

// A tool's answer before its handler is built: the argument read, then
// the not-available result.
CallOutcome call_unavailable(std::string_view tool, std::string_view arguments) {
  const CatalogueEntry* entry = find_catalogue_entry(tool);
  EXPECT_NE(entry, nullptr) << tool;
  // The handler is made straight from the catalogue entry, so no router and no control client take
  // part. It is a named local because the coroutine below uses it by reference.
  const ToolHandler handler = unavailable_handler(*entry);
  json::Value args = json::parse(arguments).value();
  // Starts empty because the outcome exists only once the coroutine has finished; emplace then
  // builds it in place.
  std::optional<CallOutcome> out;
  asio::io_context io;
  // The lambda captures by reference, so handler, args and out must outlive the coroutine. They
  // do, because io.run() below finishes it before this function returns.
  auto run = [&]() -> asio::awaitable<void> { out.emplace(co_await handler(std::move(args))); };
  asio::co_spawn(io, run, asio::detached);
  // co_spawn only queues the coroutine. run() executes it on this thread and returns when no work
  // is left, so out has to be read after this line.
  io.run();
  return std::move(*out);
}

// Counts the routes and the catalogue entries separately, so an entry without a route, or a route
// without an entry, shows up as a differing size. The set keeps each group number once, which
// makes its size the number of distinct groups.
TEST(Catalogue, TheFullProfileHolds47ToolsInTwelveGroups) {
  EXPECT_EQ(full_router().size(), 47u);
  EXPECT_EQ(catalogue_entries().size(), 47u);
  std::set<int> groups;
  for (const CatalogueEntry& e : catalogue_entries()) groups.insert(e.group);
  EXPECT_EQ(groups.size(), 12u);
  // The full router does not know add_feature, and the lookup is case-sensitive: the tool is
  // called measure, so Measure finds nothing.
  EXPECT_EQ(full_router().find("add_feature"), nullptr);
  EXPECT_EQ(full_router().find("Measure"), nullptr);
}

// The first two checks compare addresses: equal but separate schema objects would fail them. The
// last compares the value, an object type with an empty properties map and no other member.
TEST(Catalogue, ToolsWithoutArgumentsShareOneEmptySchemaObject) {
  const json::Value& status = schema_of("vantorel_status");
  EXPECT_EQ(&status, &schema_of("list_models"));
  EXPECT_EQ(&status, &schema_of("get_selection"));
  EXPECT_EQ(status, json::Value(json::Map{{"type", "object"}, {"properties", json::Map{}}}));
}

// Six tools have to point at the very same schema object, so giving one of them an argument of its
// own means giving it a separate argument type, as get_part has.
TEST(Catalogue, TheSingleModelToolsShareOneSchemaObject) {
  const json::Value& info = schema_of("get_model_info");
  for (const char* tool : {"close_model", "undo", "redo", "get_assembly", "convert_to_part"}) {
    EXPECT_EQ(&info, &schema_of(tool)) << tool;
  }
  EXPECT_EQ(info.find("$defs"), nullptr);
  EXPECT_EQ(*info.find("required"), json::Value(json::Value::Array{"model_id"}));
  // get_part also reads one feature a page at a time.
  const json::Value& part = schema_of("get_part");
  EXPECT_EQ(*part.find("required"), json::Value(json::Value::Array{"model_id"}));
  // Comparing the whole vector fixes the number, the names and the order of the properties at
  // once; a new argument of get_part has to be added here in sorted position.
  std::vector<std::string> names;
  for (const auto& p : part.find("properties")->as_object()) names.push_back(p.key);
  EXPECT_EQ(names, (std::vector<std::string>{"feature", "model_id", "start"}));
}

// All six properties are optional, and the schema then has no required member at all rather than
// an empty array.
TEST(Catalogue, SetViewListsItsPropertiesSortedAndRequiresNothing) {
  const json::Value& s = schema_of("set_view");
  std::vector<std::string> names;
  for (const auto& p : s.find("properties")->as_object()) names.push_back(p.key);
  EXPECT_EQ(names, (std::vector<std::string>{"fit", "from", "model_id", "projection", "section", "view"}));
  EXPECT_EQ(s.find("required"), nullptr);
}

// Looks only at entries of group 2, so a schema with definitions in another group neither passes
// nor fails here. A tool of group 2 whose argument type gains a nested definition has to join the
// expected set.
TEST(Catalogue, OnlyThreeModelingToolsCarryDefinitions) {
  std::set<std::string> with_defs;
  for (const CatalogueEntry& e : catalogue_entries()) {
    if (e.group == 2 && schema_of(e.name).find("$defs") != nullptr) with_defs.insert(std::string(e.name));
  }
  EXPECT_EQ(with_defs, (std::set<std::string>{"export_model", "modeling_reference", "set_parameters"}));
}

// An absent hint is left out of the annotations, while a false one is written. The status record
// shows both: openWorldHint appears as false, and the destructive and idempotent hints do not
// appear.
TEST(Catalogue, RecordsCarryTheirTitleAndOnlyThePresentHints) {
  const json::Value status = full_router().find("vantorel_status")->record.to_value();
  EXPECT_EQ(*status.find("annotations"),
            json::Value(json::Map{{"title", "Vantorel status"}, {"readOnlyHint", true}, {"openWorldHint", false}}));
  const json::Value import = full_router().find("import_dxf")->record.to_value();
  // A single absent hint checked on another tool: the member must be missing, not present with the
  // value false.
  EXPECT_EQ(import.find("annotations")->find("idempotentHint"), nullptr);
  for (const Route* r : full_router().routes()) {
    // The record is kept in a local because the loop below walks a map inside it; iterating over
    // the map of a temporary would leave the reference dangling.
    const json::Value record = r->record.to_value();
    std::vector<std::string> keys;
    for (const auto& m : record.as_object()) keys.push_back(m.key);
    // Each record has exactly these four members in sorted order, so an extra or missing one fails
    // for the tool named in the message.
    EXPECT_EQ(keys, (std::vector<std::string>{"annotations", "description", "inputSchema", "name"})) << r->record.name;
    EXPECT_FALSE(r->record.description.empty());
  }
}

// The description is compiled in with a placeholder for the address, and none may be left in the
// text that clients see.
TEST(Catalogue, TheBugReportDescriptionNamesTheSupportAddressTwice) {
  const std::string text = tool_description("prepare_bug_report");
  EXPECT_EQ(text.find("{support}"), std::string::npos);
  const auto first = text.find(kSupportAddress);
  // ASSERT stops the test here when the address is missing, because the next search starts from
  // its position.
  ASSERT_NE(first, std::string::npos);
  // Starting one character past the first hit finds a later occurrence. A third one would not fail
  // the test.
  EXPECT_NE(text.find(kSupportAddress, first + 1), std::string::npos);
}

// Building the router ends the process, so EXPECT_EXIT runs it in a child process and checks the
// exit code and the text on standard error.
TEST(CatalogueDeathTest, ABrokenSchemaDocumentStopsTheStartNamingItsType) {
  const SchemaLookup broken = [](std::string_view type) -> base::Result<PublishedSchema, std::string> {
    // Only this one type gets a document with the wrong root; the others go through the normal
    // lookup, so the message can come from no other schema.
    if (type == "SetViewArgs") return publish_schema_document(R"({"type": "array"})");
    return tool_input_schema(type);
  };
  // The expected text is a regular expression, which is why the final full stop is escaped.
  EXPECT_EXIT(build_tool_router(nullptr, broken), testing::ExitedWithCode(1),
              "Invalid input schema for `SetViewArgs`: MCP specification requires tool inputSchema to have root "
              "type 'object', but found 'array'\\.");
}

// One row of the argument table: a tool, the JSON text sent to it and the expected outcome. An
// empty refusal means the arguments are accepted, so the pointer must never be null.
struct ArgumentCase {
  const char* tool;
  const char* arguments;
  const char* refusal;  // the text after "failed to deserialize parameters: "; empty: accepted
};

// Runs each row through the unavailable handler, which reads arguments as the finished tool will.
// The refusal texts are compared in full, so a changed wording, path or list of variants fails its
// row.
TEST(ToolArguments, MisfitArgumentsAreRefusedAndFittingOnesReachTheTool) {
  // Rules the rows pin down: a camelCase alias fits, but sending both spellings is a duplicate,
  // reported under one field name. Nested misfits carry a path, as in section[0].x, spelled as the
  // caller sent it. When face_ids and samples_per_edge both misfit, face_ids is reported although
  // it was sent second. The edge id 4294967296 is one more than the largest u32 and is refused.
  // Null is not the same as missing: set_material accepts a null material but refuses a call
  // without one, while steps_to_reproduce refuses null.
  const ArgumentCase cases[] = {
      {"vantorel_status", R"({"anything": [1, 2]})", ""},
      {"get_model_info", R"({})", "missing field `model_id`"},
      {"get_model_info", R"({"modelId": "m1"})", ""},
      {"get_model_info", R"({"model_id": "m1", "modelId": "m1"})", "duplicate field `model_id`"},
      {"get_model_info", R"({"model_id": 7})", "invalid type: integer `7`, expected a string"},
      {"set_display_mode", R"({})", "missing field `mode`"},
      {"set_display_mode", R"({"mode": "zebra", "autoRange": true, "kind": null})", ""},
      {"render_views", R"({"views": ["iso", {"from": [0, 0, -1], "name": "under"}], "width": 5000})", ""},
      {"render_views", R"({"views": ["sideways"]})",
       "views[0]: unknown variant `sideways`, expected one of `front`, `back`, `left`, `right`, `top`, `bottom`, `iso`"},
      {"render_views", R"({"views": "iso"})", "views: invalid type: string \"iso\", expected a sequence"},
      {"render_views", R"({"hide": "b0"})", "hide: invalid type: string \"b0\", expected a sequence"},
      {"render_views", R"({"hide": ["b0", 3]})", "hide[1]: invalid type: integer `3`, expected a string"},
      {"render_views", R"({"hide": ["b0"], "isolate": {}})", "isolate: missing field `bodies`"},
      {"render_views", R"({"isolate": {"bodies": "b0"}})",
       "isolate.bodies: invalid type: string \"b0\", expected a sequence"},
      {"render_views", R"({"section": {"axis": "w"}})",
       "section.axis: unknown variant `w`, expected one of `x`, `y`, `z`, `off`"},
      {"render_views", R"({"section": "x", "width": "wide"})",
       "section: invalid type: string \"x\", expected struct SectionArgs"},
      {"render_views", R"({"projection": "fish", "section": "x"})",
       "unknown variant `fish`, expected `ortho` or `persp`"},
      {"set_view", R"({"from": [1, 0]})", "from: invalid length 2, expected an array of length 3"},
      {"set_view", R"({"section": [{"x": 1}, 0, false]})",
       "section[0].x: invalid type: integer `1`, expected unit"},
      {"export_model", R"({"model_id": "m1", "path": "/a.step", "format": "STEP"})",
       "unknown variant `STEP`, expected one of `step`, `stl`, `3mf`, `obj`, `dxf`"},
      {"export_model", R"({"model_id": "m1", "path": "/a.dxf", "sketchId": "s1"})", ""},
      {"export_model", R"({"model_id": "m1", "path": "/a.dxf", "sketchId": "s1", "sketch_id": "s1"})",
       "duplicate field `sketch`"},
      {"set_parameters", R"({"model_id": "m1", "values": {"width": 90, "d": "w/2"}})", ""},
      {"set_parameters", R"({"model_id": "m1", "values": {"width": true}})",
       "values.width: invalid type: boolean `true`, expected a number or an expression text (e.g. 80 or \"width/2\")"},
      {"apply_operations", R"({"model_id": "m1", "ops": [], "dryRun": true})", ""},
      {"rebuild_part", R"({"model_id": "m1", "force": null, "request_id": null})", ""},
      {"modeling_reference", R"({"topic": "Sketch"})",
       "unknown variant `Sketch`, expected one of `all`, `full`, `overview`, `operations`, `expressions`, "
       "`sketch`, `constraints`, `features`, `selectors`, `examples`, `drawings`, `assemblies`, `references`, "
       "`design_check`, `imported`, `holes`, `sketch_tools`, `materials`, `surface_analysis`"},
      {"measure", R"({"a": {"kind": "vertex"}})",
       "a: unknown variant `vertex`, expected one of `face`, `edge`, `body`, `point`"},
      {"measure", R"({"a": {"kind": "face", "bodyId": "b0", "id": 3}})", ""},
      {"measure", R"({"a": {"kind": "point", "point": [1, 2]}})", "a.point: invalid length 2, expected an array of length 3"},
      {"measure", R"({"a": {"kind": "edge", "id": 4294967296}})",
       "a: invalid value: integer `4294967296`, expected u32"},
      {"assembly_bom", R"({"modelId": "m1", "densityGCm3": 2.7, "structure": "indented"})", ""},
      {"assembly_bom", R"({"model_id": "m1", "density": 2.7, "density_g_cm3": 2.7})",
       "duplicate field `density_g_cm3`"},
      {"solve_assembly", R"({"model_id": "a1", "drag": {"component": "c1", "grab": [0, 0], "target": [1, 2, 3]}})",
       "drag.grab: invalid length 2, expected an array of length 3"},
      {"solve_assembly", R"({"model_id": "a1", "drag": {"component": "c1", "grab": [0, 0, 0], "target": [1, "2", 3]}})",
       "drag.target[1]: invalid type: string \"2\", expected f64"},
      {"solve_assembly", R"({"model_id": "a1", "drag": "c1"})", "drag: invalid type: string \"c1\", expected struct DragArg"},
      {"mate_options", R"({"model_id": "a1", "a": 1})", "missing field `b`"},
      {"check_design", R"({"modelId": "m1", "buildDirection": [0, 0, 1], "maxIssues": 10, "params": {"minWall": null}})",
       ""},
      {"check_design", R"({"model_id": "m1", "params": [1]})", "params: invalid type: sequence, expected a map"},
      {"check_design", R"({"model_id": "m1", "max_issues": -1})", "invalid value: integer `-1`, expected usize"},
      {"analyze_surfaces", R"({"spec": {"required": "g1", "g1AngleDeg": 0.5}, "faceIds": [3, 7]})", ""},
      {"analyze_surfaces", R"({"spec": {"tolerance": 1}})",
       "spec: unknown field `tolerance`, expected one of `required`, `g0GapMm`, `g0_gap_mm`, `g1AngleDeg`, `g1_angle_deg`, "
       "`g2CurvatureRel`, `g2_curvature_rel`, `g2CurvatureAbs`, `g2_curvature_abs`, `sliverMinWidthMm`, "
       "`sliver_min_width_mm`, `rippleCurvatureTol`, `ripple_curvature_tol`, `nearMissAngleDeg`, "
       "`near_miss_angle_deg`"},
      {"prepare_bug_report", R"({"title": "t", "whatHappened": "w", "expected": "e"})", ""},
      {"prepare_bug_report", R"({"title": "t", "what_happened": "w", "expected": "e", "steps_to_reproduce": null})",
       "steps_to_reproduce: invalid type: null, expected a sequence"},
      {"prepare_bug_report", R"({"title": "t", "whatHappened": "w", "expected": "e", "stepsToReproduce": ["a", 1]})",
       "stepsToReproduce[1]: invalid type: integer `1`, expected a string"},
      {"set_material", R"({"model_id": "m1", "material": null})", ""},
      {"set_material", R"({"model_id": "m1"})", "missing field `material`"},
      {"set_appearance", R"({"model_id": "m1", "finish": "chrome"})",
       "unknown variant `chrome`, expected one of `polished`, `brushed`, `satin`, `matte`, `glossy`, `textured`"},
      {"list_materials", R"({"category": null})", ""},
      {"set_selection", R"({"items": [{"modelId": "m1", "kind": "face", "bodyId": "b0", "id": 3}]})", ""},
      {"set_selection", R"({})", "missing field `items`"},
      {"set_selection", R"({"items": [{"modelId": "m1", "kind": "face", "bodyId": "b0"}, {"modelId": "m1"}]})",
       "items[1]: missing field `kind`"},
      {"set_selection", R"({"items": [{"modelId": "m1", "kind": 3, "bodyId": "b0"}]})",
       "items[0].kind: invalid type: integer `3`, expected a string"},
      {"set_selection", R"({"items": {"modelId": "m1"}})", "items: invalid type: map, expected a sequence"},
      {"new_drawing", R"({"source": "m1", "title_block": ["t"]})", "title_block: invalid type: sequence, expected a map"},
      {"check_interference", R"({"model_id": "a1", "components": "c1"})",
       "components: invalid type: string \"c1\", expected a sequence"},
      {"analyze_surfaces", R"({"faceIds": [1, -1]})", "faceIds[1]: invalid value: integer `-1`, expected u32"},
      {"analyze_surfaces", R"({"samples_per_edge": "x", "face_ids": "y"})",
       "face_ids: invalid type: string \"y\", expected a sequence"},
      {"analyze_surfaces", R"({"body_id": 3, "edge_ids": "y"})", "invalid type: integer `3`, expected a string"},
      {"analyze_surfaces", R"({"spec": {"required": "G3"}})",
       "spec.required: unknown variant `G3`, expected one of `NONE`, `None`, `none`, `G0`, `g0`, `G1`, `g1`, `G2`, `g2`"},
      {"import_dxf", R"({"path": "/a.dxf", "layers": "0"})", "layers: invalid type: string \"0\", expected a sequence"},
  };
  for (const ArgumentCase& c : cases) {
    // All rows share one test, so the trace adds the tool and its arguments to a failure message.
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
    CallOutcome outcome = call_unavailable(c.tool, c.arguments);
    if (*c.refusal == '\0') {
      // Accepted arguments give a successful outcome that holds an error result; a refusal is a
      // failed outcome without a result. ASSERT guards the value() calls below and ends the whole
      // test, later rows included.
      ASSERT_TRUE(outcome);
      EXPECT_TRUE(outcome.value().is_error);
      // Comparing the JSON text of the whole result covers the error flag and each content item,
      // not only the message.
      EXPECT_EQ(json::to_text(outcome.value().to_value()),
                json::to_text(control::ToolResult::text("`" + std::string(c.tool) +
                                                        "` is not available in this build yet", true)
                                  .to_value()));
    } else {
      ASSERT_FALSE(outcome);
      // The table leaves out the common prefix, so it is put back here before the comparison.
      EXPECT_EQ(outcome.error().message, std::string(kArgumentRefusalPrefix) + c.refusal);
    }
  }
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
