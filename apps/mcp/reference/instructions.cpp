/*
 * Holds the two instruction texts handed to AI clients and the JSON pieces of one worked example,
 * an 80 x 50 x 8 mm plate with four holes. The full text is returned unchanged, while the compact
 * one is built on each call by copying a template and substituting its placeholders. The same
 * feature constants go into the single-step calls and into the combined call, so both forms of the
 * example agree on the features. Parameter values are the exception: they are written out twice,
 * once as a JSON object and once as name and value pairs.
 */
#include "apps/mcp/reference/instructions.hpp"

#include <array>
#include <utility>

namespace vantorel::apps::mcp::reference {
namespace {

// Adjacent literals join into one string with nothing put between them, so a piece that breaks
// mid-sentence must keep its trailing space, and a new line starts only where \n is written.
// Several sentences are pinned word for word by the FullInstructions test. The text also sends the
// client to topics by name, such as "constraints", "sketch_tools" and "surface_analysis", so
// renaming a topic marker in the modeling reference means changing the name here too.
constexpr std::string_view kFull =
    "Vantorel is a desktop CAD application running on the user's computer; these tools control the open Vantorel "
    "window, so the user watches everything you do.\n"
    "- Prefer these tools over writing CAD scripts unless the user asks for a script: you can see and measure your "
    "own result and fix it, and the user gets an editable parametric model, STEP export and manufacturability "
    "checks, all locally.\n"
    "- Call vantorel_status first to confirm the app is running and see which models are open. If it reports that "
    "Vantorel is not running, ask the user to open it; do not retry in a loop.\n"
    "- Big changes can take minutes. Pass a unique request_id to modeling calls; if one answers still_running or "
    "times out it is NOT rolled back: never resend it, wait with operation_status (vantorel_status lists running "
    "changes under busy).\n"
    "- Units are millimetres (areas mm², volumes mm³) and angles are degrees. Z is up. The front view looks along "
    "+Y (camera at -Y), so +X points right and +Z points up in the front view.\n"
    "- Never guess ids. Model ids come from vantorel_status, list_models, new_part or open_step_file; feature, "
    "parameter and body ids come from get_part.\n"
    "- You cannot see the user's screen: call render_views after opening or changing anything, and use numbers "
    "(bbox, volume, mass_properties, measure) for anything quantitative. render_views shows one model (by default "
    "the active one); never close the user's other models to get a clean image (scene: true shows everything; "
    "isolate / hide pick bodies for one render without changing what the user sees).\n"
    "- When the user says \"this face\" or \"the selected edge\", call get_selection; measure gives exact lengths, "
    "radii, areas, distances and angles; set_selection highlights something in the user's window.\n"
    "- check_design rates a design for one process (cnc, print_fdm, print_sla, injection, sheet_metal, general): "
    "run it when a design is done or the user asks, explain the issues, propose fixes (ask before changing the "
    "design) and check again; it also flags a body made of disconnected pieces.\n"
    "- prepare_bug_report: gather what happened, what was expected and the steps, and show the user the draft; "
    "the tool only drafts the report and opens the user's mail application. Never claim a report was sent.\n"
    "- analyze_surfaces reports continuity per edge (G0 gap, G1 tangent angle, G2 curvature), ripples and "
    "slivers; pair it with the zebra or curvature display and render_views. Numbers are necessary, not sufficient "
    "for \"class A\": always show the renders (modeling_reference topic \"surface_analysis\").\n"
    "- Viewing: open_step_file opens STEP (.step/.stp) files and part (.vtpt), assembly (.vtasm) and drawing "
    "(.vtdrw) files; get_model_info inspects them; render_views takes custom directions ({\"from\": [x,y,z]}), "
    "sections and perspective; set_view, set_display_mode and fit_view change what the user sees.\n"
    "- Parametric modeling on parts (kind \"part\"): (1) plan the features and key dimensions, and confirm vague "
    "or image-derived ones with the user; (2) new_part, or get_part for an open part, and read modeling_reference "
    "once before the first batch; (3) parameters first: a named parameter (width, depth, wall, hole_d, ...) for "
    "every key dimension, with expressions such as width/2 - margin; (4) apply_operations in small batches, one "
    "logical step: sketch + extrude, then holes, then fillets, with an explicit id for every new feature; (5) "
    "check each batch (every feature ok, bbox size, volume), then render_views, and mass_properties for exact "
    "numbers; (6) If a batch fails, nothing changed: fix the operation named by opIndex/featureId and resend "
    "(undo reverts the last committed step, set_rollback rolls the history back, rebuild_part regenerates, and "
    "force re-reads linked files); (7) prefer set_parameters for changes; (8) selectors: prefer "
    "parallel/plane/normal/type/radius over near/ids (ids break on regeneration); sketch on a face with plane "
    "{\"face\": {...}}; constrained sketches and solve_sketch are in topic \"constraints\", sketch tools and DXF "
    "import in topic \"sketch_tools\"; (9) save_part (.vtpt) and export_model (STEP/STL/3MF/OBJ, or one sketch as "
    "DXF) use absolute paths and only when the user asks or agrees; (10) image-to-CAD works through a reference "
    "image: add_reference on the plane it was taken from, e.g. XZ for a front view, calibrate its scale with "
    "update_reference and compare with render_views include_references: true (topic \"references\").\n"
    "- Assemblies (kind \"assembly\", .vtasm): build the parts first, then new_assembly and "
    "apply_assembly_operations (add_component, add_mate with coincident, concentric, distance, angle, parallel, "
    "gear, rack_pinion, cam, symmetric, width, limits with min/max; a saved .vtasm added as a component is a rigid "
    "sub-assembly). Mate references use the PART's own coordinates. Read topic \"assemblies\" first; use "
    "mate_options, check the solve status and dof after each batch, then check_interference, assembly_bom, and "
    "solve_assembly with a drag (nothing committed). Undo/redo, save, export and mass properties work on "
    "assemblies too.\n"
    "- Imported STEP models (kind \"imported\") can be viewed and measured only until convert_to_part; "
    "recognize_features lists holes, bosses, fillets and chamfers; apply_operations then edits them with "
    "delete_face, resize_hole, offset_face, move_face or regular features (topic \"imported\"); export them with "
    "export_model (STEP).\n"
    "- Materials and looks: list_materials gives density, modulus and strength; set_material works on a part, a "
    "body or an assembly component (mass_properties, the BOM and drawings then report the mass); set_appearance "
    "sets finishes (polished, brushed, satin, matte, glossy, textured; display only); render_views quality "
    "\"render\" makes a product shot (topic \"materials\").\n"
    "- 2D drawings: new_drawing (views with hidden lines and a title block; BOM table and balloons for "
    "assemblies), get_drawing (view edge ids), apply_drawing_operations (views, sheets, dimensions with "
    "tolerances, fits, ordinate sets, GD&T, surface finish, balloons, notes, title block), export_drawing (PDF "
    "with every sheet, DXF, SVG), and save_part with a .vtdrw path. Drawings follow later source changes. See "
    "topic \"drawings\".";

// Must hold the same names and numbers as the array in example_one_call(). The template's expected
// results are fixed text worked out from these values: bbox [80,50,8], and volume 80*50*8 -
// 4*pi*3^2*8 = 32000 - 904.8, about 31095. Changing a size here therefore means updating that text
// as well.
constexpr std::string_view kParameterValues = R"({"width":80,"depth":50,"thickness":8,"hole_d":6,"margin":10})";
// Sizes are given as parameter names in quotes, so a later set_parameters can resize the plate.
// The rectangle is centred on the origin and spans x from -40 to 40 and y from -25 to 25, which
// the symmetric hole positions rely on.
constexpr std::string_view kSketchFeature =
    R"({"id":"base_sk","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","center":[0,0],"width":"width","height":"depth"}]})";
// Refers to the sketch by its id "base_sk", so the two ids must change together. The ids base_sk,
// base and holes also appear in the get_part answer that the template shows.
constexpr std::string_view kExtrudeFeature =
    R"({"id":"base","type":"extrude","sketch":"base_sk","distance":"thickness"})";
// The plane offset lifts the drilling plane to the top face at z = 8, and the hole runs down from
// there. With width 80, depth 50 and margin 10 the centres lie at x = +-(40 - 10) = +-30 and y =
// +-(25 - 10) = +-15, which is 10 mm from each edge. One feature gives all four holes.
constexpr std::string_view kHoleFeature =
    R"({"id":"holes","type":"hole","plane":{"base":"XY","offset":"thickness"},"symmetric":{"x":"width/2-margin","y":"depth/2-margin"},"diameter":"hole_d","through":true})";

// {PARAMS}, {SKETCH}, {EXTRUDE}, {HOLE} and {ONE_CALL} are filled at every
// occurrence.
constexpr std::string_view kCompactTemplate =
    "Vantorel tools (compact set). They control the user's open Vantorel window. Units: mm and degrees, Z is up.\n"
    "\n"
    "RULES\n"
    "1. Act, do not just plan. Say in one short sentence what you do next, then make a real tool call (never type "
    "a call as text). Keep going until the part is built and checked.\n"
    "2. Start with new_part. Its answer says `Created part m1 ...`: \"m1\" is the model_id; use it exactly in "
    "every later call (never the part's name). For a part not created in this chat, call list_models first.\n"
    "3. Call set_parameters once with all key sizes, then ONE add_feature call per feature in this order: sketch, "
    "extrude, holes, fillets. Give every feature an id and use parameter names wherever a size occurs (never type "
    "a size number that has a parameter).\n"
    "4. Then call get_part: every feature ok, bodyCount must be at least 1, bbox size and volume must match your "
    "intent.\n"
    "5. A failed call changes nothing. Change the call before you retry; never send the same call again. "
    "\"operation\" (\"cut\" or \"add\") goes inside the feature; the first solid needs none.\n"
    "6. Never export_model or save_part a part with no body or an ERROR feature (export needs an absolute path), "
    "and export only when asked.\n"
    "7. Resize with set_parameters {model_id, values:{\"thickness\":15}}. For weight: set_material {model_id, "
    "material:\"aluminium_6061\"}, then mass_properties.\n"
    "8. Finish with render_views (the user sees it; you cannot) and answer with real numbers. If bodyCount is 0 "
    "or a feature has ERROR, say so; never claim success.\n"
    "\n"
    "WORKED EXAMPLE: 80 x 50 x 8 plate with four 6 mm holes, 10 mm from the edges.\n"
    "1. new_part {\"name\":\"Plate\"} -> model_id m1\n"
    "2. set_parameters {\"model_id\":\"m1\",\"values\":{PARAMS}}\n"
    "3. add_feature {\"model_id\":\"m1\",\"feature\":{SKETCH}}\n"
    "4. add_feature {\"model_id\":\"m1\",\"feature\":{EXTRUDE}}\n"
    "5. add_feature {\"model_id\":\"m1\",\"feature\":{HOLE}}\n"
    "6. get_part {\"model_id\":\"m1\"} -> features base_sk (sketch) ok, base (extrude) ok, holes (hole) ok: 4 holes; "
    "bodyCount 1; bbox size [80,50,8]; volume about 31095 (= 80*50*8 - 4*pi*3^2*8)\n"
    "The same plate as ONE apply_operations call (all or nothing; use it for several changes at once):\n"
    "apply_operations {ONE_CALL}\n"
    "\n"
    "FEATURE FORMS (the feature object of add_feature; any number may be a parameter expression like "
    "\"width/2-margin\")\n"
    "- sketch {\"id\":\"s\",\"type\":\"sketch\",\"plane\":{\"base\":\"XY\",\"offset\":0},\"profiles\":[P,...]} with P "
    "{\"kind\":\"rect\",\"center\":[0,0],\"width\":W,\"height\":H,\"cornerRadius\":R?} or "
    "{\"kind\":\"circle\",\"center\":[0,0],\"diameter\":D}. A profile inside another one becomes a hole in it.\n"
    "- planes: XY (extrudes up +Z), XZ (extrudes toward -Y!), YZ (toward +X); offset moves the plane along its "
    "normal; a sketch on a face of the body uses {\"face\":{\"plane\":\"max_z\"}}.\n"
    "- extrude {\"id\":\"e\",\"type\":\"extrude\",\"sketch\":\"s\",\"distance\":D}, optional direction reverse or "
    "symmetric and operation add or cut (add is the default after the first body; a cut sketched on the top face "
    "needs direction reverse).\n"
    "- box {\"type\":\"box\",\"size\":[x,y,z],\"center\":[0,0,\"z/2\"]}, cylinder "
    "{\"type\":\"cylinder\",\"radius\":R,\"height\":H,\"base\":[0,0,0],\"axis\":\"Z\"}, both with operation add or "
    "cut (a cut must overlap the body); revolve "
    "{\"type\":\"revolve\",\"sketch\":\"s\",\"axis\":{\"origin\":[0,0],\"direction\":[0,1]},\"angle\":360}.\n"
    "- hole {\"type\":\"hole\",\"plane\":{\"base\":\"XY\",\"offset\":\"thickness\"},\"points\":[[u,v],...],"
    "\"diameter\":D,\"through\":true} drills down from the plane at the top face (a depth instead of through), or "
    "four holes placed symmetrically with \"symmetric\":{\"x\":X,\"y\":Y} instead of points (holes at +-X, +-Y).\n"
    "- fillet {\"type\":\"fillet\",\"edges\":SEL,\"radius\":R}, chamfer "
    "{\"type\":\"chamfer\",\"edges\":SEL,\"distance\":D}; edge selectors {\"parallel\":\"Z\"} (vertical edges), "
    "{\"plane\":\"max_z\"} (edges of the top face; also min_z, max_x, ...), {\"all\":true}, optional type line or "
    "circle. Round outer corners before adding holes.\n"
    "- shell {\"type\":\"shell\",\"thickness\":T,\"openFaces\":{\"normal\":\"+Z\"}} hollows the body and removes "
    "its top (without openFaces: a closed hollow).\n"
    "- linear_pattern "
    "{\"type\":\"linear_pattern\",\"features\":[\"holes\"],\"direction\":[1,0,0],\"count\":3,\"spacing\":20}, "
    "circular_pattern "
    "{\"type\":\"circular_pattern\",\"features\":[\"holes\"],\"axis\":{\"origin\":[0,0,0],\"direction\":[0,0,1]},"
    "\"count\":6}.\n"
    "- other apply_operations ops: {\"op\":\"update_feature\",\"id\":\"base\",\"patch\":{\"distance\":12}} and "
    "{\"op\":\"delete_feature\",\"id\":\"holes\"}; modeling_reference {\"topic\":\"features\"} gives more detail "
    "(long text, rarely needed).";

// Edits the text in place and does nothing when the placeholder is absent. The placeholder must
// not be empty, because an empty one matches at every position and the loop would never end. The
// value must not be a view into the text, since a replacement can move or overwrite those
// characters.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  // The search resumes behind the inserted value, so inserted text is not scanned again and a
  // value containing its own placeholder cannot loop. For "a{P}b{P}" with value "12", the first
  // match at 1 gives "a12b{P}", the search goes on from 1 + 2 = 3, and the next match is at 4.
  for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

// This view and the four below point at string literals, so they stay valid for the whole run and
// callers need not copy them.
std::string_view full_instructions() { return kFull; }
std::string_view example_parameter_values() { return kParameterValues; }
std::string_view example_sketch_feature() { return kSketchFeature; }
std::string_view example_extrude_feature() { return kExtrudeFeature; }
std::string_view example_hole_feature() { return kHoleFeature; }

// Assembles the JSON by joining text, without a JSON writer, so the constants must already be
// valid JSON. The operations come in the order in which they depend on each other: five
// parameters, then the sketch, the extrude that uses it, and the holes, eight in all.
std::string example_one_call() {
  // Repeats kParameterValues as pairs, because here each parameter becomes an operation of its
  // own. The values are kept as text and are added without quotes, so they come out as JSON
  // numbers. Names and values are not escaped, so they must not contain characters that JSON would
  // need escaped.
  const std::array<std::pair<std::string_view, std::string_view>, 5> parameters{{
      {"width", "80"}, {"depth", "50"}, {"thickness", "8"}, {"hole_d", "6"}, {"margin", "10"}}};
  std::string out = R"({"model_id":"m1","operations":[)";
  for (const auto& [name, value] : parameters) {
    out += R"({"op":"set_parameter","name":")";
    out += name;
    out += R"(","value":)";
    out += value;
    // Every operation is written with a trailing comma, the last one included, which spares both
    // loops a check for the final element.
    out += "},";
  }
  // These features use the parameter names set above, so they have to follow the parameters in the
  // list.
  for (std::string_view feature : {kSketchFeature, kExtrudeFeature, kHoleFeature}) {
    out += R"({"op":"add_feature","feature":)";
    // The constant brings its own outer braces; the "}" appended next closes the surrounding
    // operation object.
    out += feature;
    out += "},";
  }
  // Turns the comma left by the last feature into the bracket that closes the operations array.
  // The text ends in `"through":true}},` at this point, becomes `"through":true}}]`, and the final
  // brace then closes the whole call. This works only because the feature list is not empty: with
  // no operations at all it would overwrite the opening bracket.
  out.back() = ']';
  out += "}";
  return out;
}

// Builds a new string on each call, so a caller that needs the text repeatedly should keep the
// result. A placeholder includes its braces and the value brings its own, so `"values":{PARAMS}}`
// becomes `"values":{"width":80,...}}`. Other braces in the template are ordinary text and stay,
// as only the exact tokens are searched for. A token added to the template needs a matching call
// here, or clients will see it unfilled.
std::string compact_instructions() {
  std::string text(kCompactTemplate);
  // ONE_CALL first: the other pieces occur inside its value.
  replace_all(text, "{ONE_CALL}", example_one_call());
  // The combined call does not contain this object, since it lists the parameters as separate
  // set_parameter operations. The object therefore appears once in the finished text.
  replace_all(text, "{PARAMS}", kParameterValues);
  // example_one_call() has already inserted the feature constants themselves, not their tokens, so
  // this pass and the two below fill only the places written in the template. Each feature ends up
  // in the text twice: in its own add_feature step and within the combined call.
  replace_all(text, "{SKETCH}", kSketchFeature);
  replace_all(text, "{EXTRUDE}", kExtrudeFeature);
  replace_all(text, "{HOLE}", kHoleFeature);
  return text;
}

}  // namespace vantorel::apps::mcp::reference
