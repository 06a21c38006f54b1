/*
 * Reads the model and entities of a measurement in a fixed order, modelId, a, b, so that the first
 * bad argument decides the refusal.
 */
#include "shell/control/requests/measure_targets.hpp"

namespace vantorel::shell::control {

namespace json = base::json;
using core::document::EntityRef;

Read<std::optional<EntityRef>> read_entity_param(const json::Value& params, std::string_view name) {
  const json::Value* member = param(params, name);
  // Absence is a success that holds an empty optional. Callers therefore test twice: the Read for
  // a refusal, then the optional for a missing entity, as is done for a.
  if (member == nullptr) return std::optional<EntityRef>();
  auto read = core::document::read_entity_ref(*member);
  if (!read) {
    return base::Err(bad_request("parameter '" + std::string(name) +
                                 "' must be {kind: \"face\"|\"edge\"|\"body\"|\"point\", bodyId?, id?, point?}: " +
                                 read.error()));
  }
  return std::optional<EntityRef>(std::move(*read));
}

Read<MeasureTargets> read_measure_targets(const json::Value& params) {
  const json::Value* id = param(params, "modelId");
  // Absent, null and a wrong type share this one sentence.
  if (id == nullptr || !id->is_string()) return base::Err(bad_request("missing string parameter 'modelId'"));
  MeasureTargets out;
  out.model_id = id->as_string();
  auto a = read_entity_param(params, "a");
  if (!a) return base::Err(std::move(a).error());
  if (!*a) return base::Err(bad_request("missing parameter 'a' (the entity to measure)"));
  out.a = std::move(**a);
  auto b = read_entity_param(params, "b");
  if (!b) return base::Err(std::move(b).error());
  // An empty optional is passed on as it is, because the second entity may be left out.
  out.b = std::move(*b);
  return out;
}

}  // namespace vantorel::shell::control
