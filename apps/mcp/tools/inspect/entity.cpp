/*
 * Checks, writes and derives the entities that a measurement works on. selection_entity turns a
 * selected item into an entity without ever failing, so its result may lack a body or an id;
 * check_entity_arg is what refuses such an entity before entity_arg_json puts it into a request.
 * The functions share no state and change none of their inputs.
 */
#include "apps/mcp/tools/inspect/entity.hpp"

#include <cmath>
#include <limits>

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/args/geometry_json.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// entity_arg_json indexes this by the numeric value of EntityKind, so the order here has to follow
// that enum.
constexpr std::string_view kKindNames[] = {"face", "edge", "body", "point"};

// Trims only to test for blanks. The id itself stays as given, so " b1 " passes and is later sent
// with its spaces.
bool names_something(const std::optional<std::string>& id) {
  return id && !control::trim_unicode(*id).empty();
}

// A member of the wrong type counts as missing, so {"bodyId": 5} gives none.
std::optional<std::string> string_member(const json::Value& item, std::string_view key) {
  const json::Value* v = item.find(key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->as_string();
}

// All or nothing: [1, 2] and [1, null, 2] both give none, never a partly filled point.
std::optional<std::array<double, 3>> finite_point(const json::Value& item) {
  const json::Value* v = item.find("point");
  if (v == nullptr || !v->is_array() || v->as_array().size() != 3) return std::nullopt;
  std::array<double, 3> p{};
  for (std::size_t i = 0; i < 3; ++i) {
    const json::Value& c = v->as_array()[i];
    if (!c.is_number()) return std::nullopt;
    p[i] = c.as_number().as_f64();
    if (!std::isfinite(p[i])) return std::nullopt;
  }
  return p;
}

}  // namespace

std::optional<control::ControlClientError> check_entity_arg(const EntityArg& entity, std::string_view name) {
  const std::string n(name);
  switch (entity.kind) {
    case EntityKind::kFace:
    case EntityKind::kEdge:
      // The id is tested for presence, not for value, so id 0 is accepted.
      if (names_something(entity.body_id) && entity.id) return std::nullopt;
      return bad_request(n + ": a face or edge needs body_id and id (from get_selection)");
    case EntityKind::kBody:
      if (names_something(entity.body_id)) return std::nullopt;
      return bad_request(n + ": a body needs body_id");
    case EntityKind::kPoint:
      if (entity.point && std::isfinite((*entity.point)[0]) && std::isfinite((*entity.point)[1]) &&
          std::isfinite((*entity.point)[2])) {
        return std::nullopt;
      }
      return bad_request(n + ": a point needs point: [x, y, z] (mm)");
  }
  return std::nullopt;
}

json::Value entity_arg_json(const EntityArg& entity) {
  json::Map m{{"kind", std::string(kKindNames[static_cast<std::size_t>(entity.kind)])}};
  // Members are written whenever they are set, whatever the kind: a body that came with id 5 still
  // sends "id":5.
  if (entity.body_id) m.insert_or_assign("bodyId", *entity.body_id);
  if (entity.id) m.insert_or_assign("id", *entity.id);
  if (entity.point) m.insert_or_assign("point", xyz_to_json(*entity.point));
  if (entity.model_id) m.insert_or_assign("modelId", *entity.model_id);
  return json::Value(std::move(m));
}

EntityArg selection_entity(const json::Value& item) {
  EntityArg e;
  // Body is the fallback kind for an unknown kind, a missing one or an item that is no object.
  e.kind = EntityKind::kBody;
  if (!item.is_object()) return e;
  const std::optional<std::string> kind = string_member(item, "kind");
  e.model_id = string_member(item, "modelId");
  // A vertex without a usable point falls through to the code below and keeps the body kind,
  // together with its bodyId and id.
  if (kind == "vertex") {
    if (auto point = finite_point(item)) {
      e.kind = EntityKind::kPoint;
      e.point = *point;
      return e;
    }
  }
  if (kind == "face") e.kind = EntityKind::kFace;
  if (kind == "edge") e.kind = EntityKind::kEdge;
  e.body_id = string_member(item, "bodyId");
  // The range is tested before the cast because the cast would wrap: 4294967308 would become 12
  // and name a different face. Negative and floating point ids fail the is_u64 test and are left
  // out too.
  if (const json::Value* id = item.find("id"); id != nullptr && id->is_number() && id->as_number().is_u64() &&
                                               id->as_number().u64() <= std::numeric_limits<std::uint32_t>::max()) {
    e.id = static_cast<std::uint32_t>(id->as_number().u64());
  }
  return e;
}

}  // namespace vantorel::apps::mcp::tools
