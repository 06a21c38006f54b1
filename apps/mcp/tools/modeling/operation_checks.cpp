/*
 * Checks the shape of one part operation and returns the first problem as text, or nothing when it
 * passes. Control runs from check_operation, which settles the label and the operation name, to
 * check_named, which picks the checks for that name. Those lean on a few small predicates and on
 * require_string_field for mandatory strings. Checks look at presence and type, not at whether
 * ids, feature types or files exist, and they keep no state between calls.
 */
#include "apps/mcp/tools/modeling/operation_checks.hpp"

#include <array>

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// The order here is the order shown in error texts. A name added here also needs a branch in
// check_named, because a name without one is checked as edit_sketch. The array size must grow with
// the list.
constexpr std::array<std::string_view, 15> kOperations = {
    "add_feature",      "update_feature", "delete_feature",   "move_feature",  "suppress_feature",
    "set_parameter",    "delete_parameter", "rename_part",    "set_rollback",  "add_reference",
    "update_reference", "remove_reference", "set_material",   "set_appearance", "edit_sketch",
};

// Serves as help text only. A type outside this list, such as "gizmo", still passes the check, so
// the list does not limit what may be sent.
constexpr std::string_view kFeatureTypes =
    "sketch, extrude, revolve, box, cylinder, sphere, hole, fillet, chamfer, linear_pattern, circular_pattern, "
    "mirror, plane, loft, sweep, shell, draft, import, delete_face, offset_face, move_face, resize_hole, thread, "
    "boundary";

using Check = std::optional<std::string>;

// Accepts a null pointer, so the result of `find` can be passed straight in; a missing member
// counts as blank. A string of spaces fails too.
bool nonblank_string(const json::Value* v) {
  return v != nullptr && v->is_string() && !control::trim_unicode(v->as_string()).empty();
}
// For optional members: missing and explicit null are treated alike.
bool null_or_string(const json::Value* v) { return v == nullptr || v->is_null() || v->is_string(); }
bool present_object(const json::Value* v) { return v != nullptr && v->is_object(); }

// Keeps the error text of require_string_field and drops the string, for callers that need only
// pass or fail. An empty result means the check passed.
Check require(const json::Value& op, std::string_view key, const std::string& lo, std::string_view example) {
  auto r = require_string_field(op, key, lo, example);
  if (!r) return r.error();
  return std::nullopt;
}

Check check_add_feature(const json::Value& op, const std::string& lo) {
  const json::Value* feature = op.find("feature");
  if (feature == nullptr) {
    std::string hint;
    // A `type` directly on the operation suggests the feature's fields were not wrapped, so the
    // error also shows the wrapped form. Without it the plain message is enough.
    if (op.find("type") != nullptr) {
      hint = " The feature fields must be wrapped: {\"op\": \"add_feature\", \"feature\": {\"id\": \"...\", \"type\": "
             "\"...\", ...}}.";
    }
    return lo + ": missing `feature` object." + hint;
  }
  if (!feature->is_object()) return lo + ": `feature` must be an object";
  if (!nonblank_string(feature->find("type"))) {
    return lo + ": feature needs a string `type` (one of " + std::string(kFeatureTypes) + ")";
  }
  // The id may be left out, but one that is given must be a string with visible characters; null
  // is refused.
  if (const json::Value* id = feature->find("id"); id != nullptr && !nonblank_string(id)) {
    return lo + ": feature `id` must be a non-empty string";
  }
  // An explicit null is refused here, whereas move_feature accepts null for its own `after`.
  if (const json::Value* after = op.find("after"); after != nullptr && !after->is_string()) {
    return lo + ": `after` must be a feature id string";
  }
  return std::nullopt;
}

Check check_set_parameter(const json::Value& op, const std::string& lo) {
  auto name = require_string_field(op, "name", lo, R"({"op":"set_parameter","name":"width","value":80})");
  if (!name) return name.error();
  // The name must fit the identifier pattern as well: "hole_d" passes and "2w" does not.
  // delete_parameter asks only for a non-blank name.
  if (!is_valid_parameter_name(*name)) {
    return lo + ": parameter name \"" + *name +
           "\" is invalid; use letters, digits and _ and start with a letter or _ (e.g. \"hole_d\")";
  }
  // The value may be missing, so that other fields can be sent alone. When present it is a number
  // or a non-blank expression string; null and "  " are refused. Expressions are not parsed here.
  if (const json::Value* value = op.find("value"); value != nullptr && !value->is_number() && !nonblank_string(value)) {
    return lo + ".value: must be a number or an expression string (e.g. 80 or \"width/2\"), got " +
           json::to_text(*value);
  }
  if (const json::Value* unit = op.find("unit")) {
    // The comparison is exact, so "MM" is refused. The empty string is a valid unit, while null is
    // not.
    const bool known =
        unit->is_string() && (unit->as_string() == "mm" || unit->as_string() == "deg" || unit->as_string().empty());
    if (!known) return lo + ": `unit` must be \"mm\", \"deg\" or \"\"";
  }
  // Each bound is optional but must be a JSON number; unlike `value`, it cannot be an expression,
  // so "1" is refused.
  for (std::string_view bound : {"min", "max"}) {
    if (const json::Value* v = op.find(bound); v != nullptr && !v->is_number()) {
      return lo + ": `" + std::string(bound) + "` must be a number";
    }
  }
  return std::nullopt;
}

Check check_add_reference(const json::Value& op, const std::string& lo) {
  const json::Value* reference = op.find("reference");
  if (!present_object(reference)) {
    return lo +
           ": needs a `reference` object, e.g. "
           "{\"op\":\"add_reference\",\"reference\":{\"id\":\"photo\",\"image\":{\"path\":\"/Users/me/photo.jpg\"},"
           "\"plane\":{\"base\":\"XZ\"},\"placement\":{\"origin\":[0,40],\"width\":150}}}";
  }
  // The three parts are tested in this order, and the first one missing is named. After the loop
  // `image` is known to be an object, which lets the code below use its pointer without another
  // test.
  for (std::string_view key : {"image", "plane", "placement"}) {
    if (!present_object(reference->find(key))) return lo + ": reference needs a `" + std::string(key) + "` object";
  }
  const json::Value* image = reference->find("image");
  const json::Value* path = image->find("path");
  const json::Value* data_url = image->find("dataUrl");
  // One string of the two is enough. The path is not examined further, so "rel.png" passes
  // although the message asks for an absolute one.
  if (!(path != nullptr && path->is_string()) && !(data_url != nullptr && data_url->is_string())) {
    return lo + ": image needs `path` (absolute PNG/JPEG file) or `dataUrl`";
  }
  return std::nullopt;
}

// Shared by set_material and set_appearance, where `body` may be left out or null.
Check check_body(const json::Value& op, const std::string& lo) {
  if (!null_or_string(op.find("body"))) return lo + ": `body` must be a body id string such as \"b0\"";
  return std::nullopt;
}

Check check_set_appearance(const json::Value& op, const std::string& lo) {
  if (auto c = check_body(op, lo)) return c;
  const json::Value* appearance = op.find("appearance");
  // The member has to be present even for a removal: null removes the appearance, but leaving it
  // out is an error.
  if (appearance == nullptr || !(appearance->is_null() || appearance->is_object())) {
    return lo +
           ": needs `appearance` (object, or null to remove), e.g. "
           "{\"op\":\"set_appearance\",\"appearance\":{\"color\":\"#2a5db0\",\"finish\":\"satin\"}}";
  }
  // Without a face selector the check ends here and no body is needed.
  const json::Value* faces = op.find("faces");
  if (faces == nullptr || faces->is_null()) return std::nullopt;
  if (!faces->is_object()) return lo + ": `faces` must be a face selector object";
  // check_body has let a missing or null `body` through, so it is tested again: a face selector
  // needs the body its faces belong to. This also holds when the appearance is null.
  const json::Value* body = op.find("body");
  if (body == nullptr || !body->is_string()) {
    return lo + ": face appearance needs `body` (the body the faces belong to)";
  }
  return std::nullopt;
}

Check check_edit_sketch(const json::Value& op, const std::string& lo) {
  if (auto c = require(op, "id", lo,
                       R"({"op":"edit_sketch","id":"s1","edits":[{"edit":"trim","entity":"l2","at":[10,0]}]})")) {
    return c;
  }
  const json::Value* edits = op.find("edits");
  // An empty array passes, since only the type of `edits` is tested here and the loop below then
  // has nothing to look at.
  if (edits == nullptr || !edits->is_array()) {
    return lo +
           ": needs an `edits` array of sketch edits (trim, extend, split, offset, fillet, chamfer, mirror, move, "
           "rotate, scale, linear_pattern, circular_pattern, explode, construction, delete, project)";
  }
  const json::Value::Array& list = edits->as_array();
  for (std::size_t j = 0; j < list.size(); ++j) {
    // The kind of edit must be a string, but its value is not compared with the names listed
    // above. The index in the message counts from 0, so a bad second edit is reported as edits[1].
    const json::Value* edit = list[j].find("edit");
    if (edit == nullptr || !edit->is_string()) {
      return lo + ": edits[" + std::to_string(j) + "] needs a string `edit` (e.g. \"offset\")";
    }
  }
  return std::nullopt;
}

// Expects a name already found in kOperations. `lo` is the finished label, such as "operations[0]
// (move_feature)", and starts each message.
Check check_named(const json::Value& op, std::string_view name, const std::string& lo) {
  if (name == "add_feature") return check_add_feature(op, lo);
  if (name == "update_feature") {
    if (auto c = require(op, "id", lo, R"({"op":"update_feature","id":"base","patch":{"distance":12}})")) return c;
    if (!present_object(op.find("patch"))) {
      return lo + ": needs a `patch` object with the fields to change, e.g. {\"distance\": 12}";
    }
    return std::nullopt;
  }
  if (name == "delete_feature") return require(op, "id", lo, R"({"op":"delete_feature","id":"f3"})");
  if (name == "move_feature") {
    if (auto c = require(op, "id", lo, R"({"op":"move_feature","id":"f3","after":"f1"})")) return c;
    if (!null_or_string(op.find("after"))) return lo + ": `after` must be a feature id string";
    return std::nullopt;
  }
  if (name == "suppress_feature") {
    if (auto c = require(op, "id", lo, R"({"op":"suppress_feature","id":"f3","suppressed":true})")) return c;
    const json::Value* suppressed = op.find("suppressed");
    if (suppressed == nullptr || !suppressed->is_bool()) return lo + ": needs boolean `suppressed`";
    return std::nullopt;
  }
  if (name == "set_parameter") return check_set_parameter(op, lo);
  if (name == "delete_parameter") return require(op, "name", lo, R"({"op":"delete_parameter","name":"old_param"})");
  if (name == "rename_part") return require(op, "name", lo, R"({"op":"rename_part","name":"Motor bracket"})");
  if (name == "set_rollback") {
    // Leaving `to` out, or sending null, rolls to the end, so this operation has no mandatory
    // field.
    if (!null_or_string(op.find("to"))) {
      return lo + ": `to` must be a feature id, \"@start\", or omitted (roll to the end), e.g. "
                  "{\"op\":\"set_rollback\",\"to\":\"f3\"}";
    }
    return std::nullopt;
  }
  if (name == "add_reference") return check_add_reference(op, lo);
  if (name == "update_reference") {
    if (auto c = require(op, "id", lo, R"({"op":"update_reference","id":"photo","patch":{"opacity":0.5}})")) return c;
    if (!present_object(op.find("patch"))) {
      return lo + ": needs a `patch` object, e.g. {\"calibration\": {\"p1\": [0, 0], \"p2\": [60, 0], \"distance\": 100}}";
    }
    return std::nullopt;
  }
  if (name == "remove_reference") return require(op, "id", lo, R"({"op":"remove_reference","id":"photo"})");
  if (name == "set_material") {
    if (auto c = check_body(op, lo)) return c;
    const json::Value* material = op.find("material");
    // As with an appearance, null must be written out to remove the material. A custom object is
    // accepted without looking at its `name` or `density`.
    if (material == nullptr || !(material->is_null() || material->is_string() || material->is_object())) {
      return lo +
             ": needs `material`: a library id (list_materials), a custom {\"name\", \"density\"} object, or null to "
             "remove, e.g. {\"op\":\"set_material\",\"material\":\"aluminium_6061\"}";
    }
    return std::nullopt;
  }
  if (name == "set_appearance") return check_set_appearance(op, lo);
  // The last known name falls through to here without a comparison of its own.
  return check_edit_sketch(op, lo);
}

}  // namespace

std::string operation_list_text() {
  std::string out;
  for (std::string_view name : kOperations) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

base::Result<std::string, std::string> require_string_field(const json::Value& op, std::string_view key,
                                                            std::string_view label, std::string_view example) {
  const json::Value* v = op.find(key);
  if (v == nullptr) {
    return base::Err(std::string(label) + ": missing `" + std::string(key) + "`. Example: " + std::string(example));
  }
  // Blank strings and values of another type share this message, while a missing member has been
  // reported above.
  if (!nonblank_string(v)) {
    return base::Err(std::string(label) + ": `" + std::string(key) + "` must be a non-empty string. Example: " +
                     std::string(example));
  }
  // The string is returned as it was sent, surrounding spaces included; trimming serves only to
  // detect blanks.
  return v->as_string();
}

std::optional<std::string> check_operation(const json::Value& op, std::size_t index) {
  const std::string label = "operations[" + std::to_string(index) + "]";
  // Tested before any member is looked up, so a bare value such as 5 is quoted back in the
  // message.
  if (!op.is_object()) return label + ": must be an object with an `op` field, got " + json::to_text(op);
  const json::Value* name = op.find("op");
  if (name == nullptr || !name->is_string()) {
    return label + ": missing string field `op` (one of " + operation_list_text() + ")";
  }
  const std::string& op_name = name->as_string();
  bool known = false;
  // Names are compared exactly, so "Add_Feature" is unknown.
  for (std::string_view n : kOperations) known = known || n == op_name;
  if (!known) {
    return label + ": unknown op \"" + op_name + "\"; valid ops: " + operation_list_text() +
           ". To add a feature use {\"op\": \"add_feature\", \"feature\": {...}}";
  }
  return check_named(op, op_name, label + " (" + op_name + ")");
}

}  // namespace vantorel::apps::mcp::tools
