#pragma once
// The arguments of measure: the model and its one or two entities, read
// before anything runs; a refusal is bad_request with a sentence that names
// the argument.
#include <optional>
#include <string>

#include "base/json/value.hpp"
#include "core/document/store/entity_resolution.hpp"
#include "shell/control/requests/params.hpp"

namespace vantorel::shell::control {

struct MeasureTargets {
  std::string model_id;
  core::document::EntityRef a;
  std::optional<core::document::EntityRef> b;
};

// Member `name` as an entity: none when params is no object or the member
// is absent or null; else the reference, or "parameter '<name>' must be
// {kind: ...}: <the reader's detail>".
Read<std::optional<core::document::EntityRef>> read_entity_param(const base::json::Value& params,
                                                                  std::string_view name);

// modelId (a string, empty allowed), then a (required), then b.
Read<MeasureTargets> read_measure_targets(const base::json::Value& params);

}  // namespace vantorel::shell::control
