#pragma once
// One measured entity (a face, edge or body of a body id, or a point) as
// the measure request carries it: the check that it names what its kind
// needs, its JSON form, and the entity a selected item stands for.
#include <optional>
#include <string_view>

#include "apps/mcp/control/errors.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

// None when `entity` carries what its kind needs, else the refusal naming
// the argument ("a" or "b"). Changes nothing.
std::optional<control::ControlClientError> check_entity_arg(const EntityArg& entity, std::string_view name);

// {"kind", "bodyId"?, "id"?, "point"?, "modelId"?}
base::json::Value entity_arg_json(const EntityArg& entity);

// The entity of one get_selection item. A face or an edge keeps its body
// and id; a vertex with a usable "point" is that point (the user picked a
// point, not the body); anything else is its body. An id beyond 32 bits
// names no face of ours and counts as absent.
EntityArg selection_entity(const base::json::Value& item);

}  // namespace vantorel::apps::mcp::tools
