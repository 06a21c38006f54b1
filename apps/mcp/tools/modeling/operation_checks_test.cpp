/*
 * Pins the refusal texts of check_operation and the accepted forms of an operation list. The first
 * test runs a table of single operations, each with its expected message or none. The second
 * passes whole lists through normalize_operations, covering wrong types, lists given as JSON text,
 * a single object and the size limit. Messages are compared word for word, apart from one that
 * ends in the parser's own error.
 */
#include "apps/mcp/tools/modeling/operation_checks.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/args/operation_list.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;

// Meant for valid JSON literals written in the tests; `value()` is taken without a look at whether
// parsing succeeded.
json::Value parse(std::string_view text) { return json::parse(text).value(); }

// Written out by hand and not taken from operation_list_text, so a changed name or order in the
// catalogue is noticed.
const std::string kOps =
    "add_feature, update_feature, delete_feature, move_feature, suppress_feature, set_parameter, delete_parameter, "
    "rename_part, set_rollback, add_reference, update_reference, remove_reference, set_material, set_appearance, "
    "edit_sketch";

TEST(OperationChecks, EachOperationsRefusalText) {
  struct Row {
    std::string_view op;
    std::string refusal;  // empty: passes
  };
  const std::string af = "operations[0] (add_feature)";
  // The rows follow the checks from the outside in: first the value itself, then `op`, then the
  // fields of each operation. Neighbouring rows show where rules differ: a null `after` is refused
  // for add_feature but passes for move_feature, and the name "2w" is refused by set_parameter but
  // passes for delete_parameter. Rows with an empty refusal mark what is deliberately let through,
  // such as an unknown feature type, a relative image path or an empty `edits` array.
  const Row rows[] = {
      {"5", "operations[0]: must be an object with an `op` field, got 5"},
      {R"({"op": 3})", "operations[0]: missing string field `op` (one of " + kOps + ")"},
      {R"({"op": "Add_Feature"})", "operations[0]: unknown op \"Add_Feature\"; valid ops: " + kOps +
                                       ". To add a feature use {\"op\": \"add_feature\", \"feature\": {...}}"},
      {R"({"op": "add_feature", "type": "box"})",
       af + ": missing `feature` object. The feature fields must be wrapped: {\"op\": \"add_feature\", \"feature\": "
            "{\"id\": \"...\", \"type\": \"...\", ...}}."},
      {R"({"op": "add_feature"})", af + ": missing `feature` object."},
      {R"({"op": "add_feature", "feature": [1]})", af + ": `feature` must be an object"},
      {R"({"op": "add_feature", "feature": {"type": "  "}})",
       af + ": feature needs a string `type` (one of sketch, extrude, revolve, box, cylinder, sphere, hole, fillet, "
            "chamfer, linear_pattern, circular_pattern, mirror, plane, loft, sweep, shell, draft, import, delete_face, "
            "offset_face, move_face, resize_hole, thread, boundary)"},
      {R"({"op": "add_feature", "feature": {"type": "gizmo"}})", ""},
      {R"({"op": "add_feature", "feature": {"type": "box", "id": 7}})", af + ": feature `id` must be a non-empty string"},
      {R"({"op": "add_feature", "feature": {"type": "box"}, "after": null})", af + ": `after` must be a feature id string"},
      {R"({"op": "move_feature", "id": "f3", "after": null})", ""},
      {R"({"op": "delete_feature", "id": " "})",
       "operations[0] (delete_feature): `id` must be a non-empty string. Example: {\"op\":\"delete_feature\",\"id\":\"f3\"}"},
      {R"({"op": "update_feature", "patch": {}})",
       "operations[0] (update_feature): missing `id`. Example: "
       "{\"op\":\"update_feature\",\"id\":\"base\",\"patch\":{\"distance\":12}}"},
      {R"({"op": "suppress_feature", "id": "f3"})", "operations[0] (suppress_feature): needs boolean `suppressed`"},
      {R"({"op": "set_parameter", "name": "w"})", ""},
      {R"({"op": "set_parameter", "name": "2w"})",
       "operations[0] (set_parameter): parameter name \"2w\" is invalid; use letters, digits and _ and start with a "
       "letter or _ (e.g. \"hole_d\")"},
      {R"({"op": "set_parameter", "name": "w", "value": "  "})",
       "operations[0] (set_parameter).value: must be a number or an expression string (e.g. 80 or \"width/2\"), got "
       "\"  \""},
      {R"({"op": "set_parameter", "name": "w", "unit": "MM"})",
       "operations[0] (set_parameter): `unit` must be \"mm\", \"deg\" or \"\""},
      {R"({"op": "set_parameter", "name": "w", "unit": "", "min": "1"})",
       "operations[0] (set_parameter): `min` must be a number"},
      {R"({"op": "delete_parameter", "name": "2w"})", ""},
      {R"({"op": "set_rollback", "to": 3})",
       "operations[0] (set_rollback): `to` must be a feature id, \"@start\", or omitted (roll to the end), e.g. "
       "{\"op\":\"set_rollback\",\"to\":\"f3\"}"},
      {R"({"op": "add_reference", "reference": {"image": {}, "plane": {}}})",
       "operations[0] (add_reference): reference needs a `placement` object"},
      {R"({"op": "add_reference", "reference": {"image": {"url": "x"}, "plane": {}, "placement": {}}})",
       "operations[0] (add_reference): image needs `path` (absolute PNG/JPEG file) or `dataUrl`"},
      {R"({"op": "add_reference", "reference": {"image": {"path": "rel.png"}, "plane": {}, "placement": {}}})", ""},
      {R"({"op": "set_appearance", "appearance": null})", ""},
      {R"({"op": "set_appearance", "appearance": null, "faces": null})", ""},
      {R"({"op": "set_appearance", "appearance": {}, "faces": {}})",
       "operations[0] (set_appearance): face appearance needs `body` (the body the faces belong to)"},
      {R"({"op": "set_material", "material": null})", ""},
      {R"({"op": "set_material", "material": 5})",
       "operations[0] (set_material): needs `material`: a library id (list_materials), a custom {\"name\", "
       "\"density\"} object, or null to remove, e.g. {\"op\":\"set_material\",\"material\":\"aluminium_6061\"}"},
      {R"({"op": "edit_sketch", "id": "s1", "edits": []})", ""},
      {R"({"op": "edit_sketch", "id": "s1", "edits": [{"edit": "trim"}, {"edit": 4}]})",
       "operations[0] (edit_sketch): edits[1] needs a string `edit` (e.g. \"offset\")"},
  };
  for (const Row& r : rows) {
    // The index is 0 throughout, which is why the expected labels begin with operations[0].
    const auto refusal = check_operation(parse(r.op), 0);
    // No refusal becomes an empty string, so passing and failing rows share one comparison.
    EXPECT_EQ(refusal.value_or(""), r.refusal) << r.op;
  }
}

TEST(OperationList, FormsAndBounds) {
  // Gives the error text, or an empty string when the list is accepted.
  auto refusal = [](std::string_view text) {
    auto r = normalize_operations(parse(text));
    return r ? std::string() : r.error();
  };
  const std::string not_array =
      "`operations` must be an array of operation objects, e.g. [{\"op\": \"set_parameter\", \"name\": \"width\", "
      "\"value\": 80}]";
  // An object without `op` is not taken for a single operation. The last three are strings holding
  // valid JSON that is no list of operations, and they get the same message as the bare values.
  for (std::string_view text : {"null", "true", "5", R"({"name": "x"})", R"("\"text\"")", R"("7")", R"("null")"}) {
    EXPECT_EQ(refusal(text), not_array) << text;
  }
  EXPECT_EQ(refusal("[]"), "`operations` is empty; send at least one operation");
  // Text that does not parse gets a message of its own. Searching backwards from position 0 can
  // match only at the start, so this tests the prefix and leaves the parser's wording open.
  EXPECT_EQ(refusal(R"("[1,")").rfind("`operations` must be a JSON array of operation objects (got a string that is "
                                      "not valid JSON: ", 0),
            0u);
  // A list sent as JSON text must give the same result as the list itself.
  EXPECT_EQ(normalize_operations(parse(R"("[{\"op\":\"rename_part\",\"name\":\"a\"}]")")).value(),
            normalize_operations(parse(R"([{"op":"rename_part","name":"a"}])")).value());
  // A lone object with an `op` member is wrapped into a list of one. The value 1 is no valid name,
  // but that is left to check_operation.
  EXPECT_EQ(normalize_operations(parse(R"({"op": 1})")).value().size(), 1u);
  // Exactly 200 operations are accepted, which fixes the limit as inclusive.
  json::Value::Array many(200, json::Value(json::Map{{"op", "set_rollback"}}));
  EXPECT_TRUE(normalize_operations(json::Value(many)));
  // One more entry makes 201. It is an empty object, yet the error is about the count, so the size
  // is judged without a complaint about the entry.
  many.emplace_back(json::Map{});
  EXPECT_EQ(normalize_operations(json::Value(many)).error(),
            "at most 200 operations per call (got 201); split the work into smaller batches");
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
