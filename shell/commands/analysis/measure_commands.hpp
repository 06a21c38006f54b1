#pragma once
// The page's measuring commands: one or two picked entities, and the mass
// properties of a body or a whole model. They only read.
#include <optional>
#include <string>

#include "base/json/value.hpp"
#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands::analysis {

void measure(CommandCall& call);
void mass_properties(CommandCall& call);

// The row's reader of "a" and "b": an entity reference as an object or as
// the array [kind, modelId, bodyId, id, point].
std::optional<std::string> entity_ref_reason(const base::json::Value& value);

}  // namespace vantorel::shell::commands::analysis
