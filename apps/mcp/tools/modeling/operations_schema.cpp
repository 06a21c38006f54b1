/*
 * Builds the JSON Schema of an array of operation objects as one JSON value. A single flat
 * property map serves every operation: it is filled member by member and then moved into the
 * array's `items`. Only `op` is required there, so which members go with which operation is told
 * by the description texts alone. The result must equal, as JSON text, the `operations` property
 * of the published ApplyOperationsArgs.json once that property's own description is taken out, so
 * a change to a name, a type or a wording has to be made in both places.
 */
#include "apps/mcp/tools/modeling/operations_schema.hpp"

#include "apps/mcp/tools/args/operation_list.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// `type` may be one type name or an array from type_list. A null description leaves the key out
// altogether, so typed("string") gives just {"type": "string"}.
json::Value typed(json::Value type, const char* description = nullptr) {
  json::Map m{{"type", std::move(type)}};
  if (description != nullptr) m.insert_or_assign("description", description);
  return m;
}

// Serves `enum` and `required` lists as well as lists of types. The order given is the order in
// the array, and the schema test compares text, so reordering names counts as a change.
json::Value type_list(std::initializer_list<const char*> names) {
  json::Value::Array a;
  for (const char* n : names) a.emplace_back(n);
  return a;
}

}  // namespace

json::Value operations_schema() {
  json::Map p;
  // This list is the closed set of values the schema admits for `op`. A new operation needs its
  // name here and a mention in the description of each member it uses.
  p.insert_or_assign("op", json::Map{{"type", "string"},
                                     {"enum", type_list({"add_feature", "update_feature", "delete_feature",
                                                         "move_feature", "suppress_feature", "set_parameter",
                                                         "delete_parameter", "rename_part", "set_rollback",
                                                         "add_reference", "update_reference", "remove_reference",
                                                         "set_material", "set_appearance", "edit_sketch"})}});
  // Only `type` is required and only four members are declared. Nothing forbids others, so
  // type-specific members such as an extrude's distance still fit the schema. `type` is a plain
  // string, which is why the known types are spelled out in the description.
  p.insert_or_assign(
      "feature",
      json::Map{{"type", "object"},
                {"required", type_list({"type"})},
                {"properties", json::Map{{"id", typed("string")},
                                         {"type", typed("string")},
                                         {"name", typed("string")},
                                         {"suppressed", typed("boolean")}}},
                {"description",
                 "add_feature: the feature object. Needs `type` (one of sketch, extrude, revolve, box, cylinder, "
                 "sphere, hole (plain, or standard holes by kind + size, e.g. tapped \"M6\"), thread, fillet "
                 "(optional `profile`: \"circular\" default or \"curvature\" for curvature-continuous G2 blends), "
                 "chamfer, linear_pattern, circular_pattern, mirror, loft, boundary, sweep, shell, draft; for "
                 "imported geometry: import, delete_face, offset_face, move_face, resize_hole) and should have a "
                 "unique `id` that later operations can reference."}});
  // One member with two defaults: left out, it puts an added feature at the end but a moved one
  // first.
  p.insert_or_assign("after", typed("string", "add_feature/move_feature: insert after this feature id (add: default "
                                              "end; move: omitted = first)."));
  p.insert_or_assign("id", typed("string", "update/delete/move/suppress_feature: the feature id; "
                                           "update/remove_reference: the reference id."));
  p.insert_or_assign("to", typed("string", "set_rollback: last feature that regenerates (\"@start\" = none); omit to "
                                           "roll to the end."));
  p.insert_or_assign("patch", typed("object", "update_feature / update_reference: fields to replace (shallow merge; "
                                              "null removes an optional field)."));
  // Unlike `feature`, this has no `properties`: the schema asks only that the three names be
  // there, and their shapes stand in the description.
  p.insert_or_assign(
      "reference",
      json::Map{{"type", "object"},
                {"required", type_list({"image", "plane", "placement"})},
                {"description",
                 "add_reference: a reference image (tracing underlay; never changes geometry): {id?, name?, image: "
                 "{path: absolute PNG/JPEG} | {dataUrl}, plane: (same as sketch planes), placement: {origin: [u, v] "
                 "image centre mm, width mm, rotation? deg}, opacity? 0..1, visible?, mode?: \"behind\"|\"depth\", "
                 "calibration?: {p1: [u,v], p2: [u,v], distance mm}}. See modeling_reference topic references."}});
  p.insert_or_assign("suppressed", typed("boolean", "suppress_feature: true = skip the feature."));
  p.insert_or_assign("name", typed("string", "set_parameter/delete_parameter: parameter name "
                                             "([A-Za-z_][A-Za-z0-9_]*); rename_part: new part name."));
  p.insert_or_assign("value", typed(type_list({"number", "string"}),
                                    "set_parameter: number or expression, e.g. 80 or \"width/2\"."));
  // The empty string has to stay in the enum, because it is a value of its own (unitless), while
  // an omitted unit means mm.
  p.insert_or_assign("unit", json::Map{{"type", "string"},
                                       {"enum", type_list({"mm", "deg", ""})},
                                       {"description", "set_parameter: default \"mm\"; \"\" = unitless (counts)."}});
  p.insert_or_assign("min", typed("number"));
  p.insert_or_assign("max", typed("number"));
  p.insert_or_assign("description", typed("string"));
  // "null" belongs in the type list because null is an instruction here, to remove the material,
  // and differs from leaving the member out.
  p.insert_or_assign("material", typed(type_list({"string", "object", "null"}),
                                       "set_material: library id/name (list_materials), a custom {name, density "
                                       "g/cm³, appearance?}, or null to remove. Prefer the set_material tool."));
  p.insert_or_assign("body", typed("string", "set_material / set_appearance: body id (default: the whole part)."));
  // That `faces` needs `body` is said only in words; the schema itself does not tie the two
  // members together.
  p.insert_or_assign("faces", typed("object", "set_appearance: face selector (same as shell/draft) for per-face "
                                              "appearance; needs body."));
  p.insert_or_assign("appearance",
                     typed(type_list({"object", "null"}),
                           "set_appearance: {color \"#rrggbb\", finish polished|brushed|satin|matte|glossy|textured, "
                           "metalness, roughness, clearcoat, opacity 0..1, name}; merges into the existing one; null "
                           "removes. Prefer the set_appearance tool."));
  // `p` is moved away here, so every member has to be inserted above. The upper limit comes from
  // the constant the operation list code declares, and the lower one agrees with apply_operations,
  // which refuses an empty list.
  return json::Map{{"type", "array"},
                   {"minItems", 1},
                   {"maxItems", static_cast<std::uint64_t>(kMaxOperationsPerCall)},
                   {"items", json::Map{{"type", "object"}, {"required", type_list({"op"})}, {"properties", std::move(p)}}}};
}

}  // namespace vantorel::apps::mcp::tools
