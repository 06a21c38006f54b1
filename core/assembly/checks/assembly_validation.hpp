#pragma once
// The gate every assembly document passes before it is regenerated or
// stored: schema and units, ids filled in where missing, each embedded part
// validated (and completed) as a part of its own, parameter names, then
// the id, material, source and mate checks.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/assembly/records/assembly_document.hpp"

namespace vantorel::core::assembly::checks {

// Stops at the first failure with its sentence; the ids given and the
// embedded parts completed up to there stay in the document.
base::Result<void, std::string> validate_assembly_document(AssemblyDocument& document);

// "component <id>: embedded part: <message>" for components[index].
std::string describe_component_error(const std::vector<Component>& components, std::size_t index,
                                     std::string_view message);

}  // namespace vantorel::core::assembly::checks
