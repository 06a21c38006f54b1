#pragma once
// The guard against saving an assembly whose numbers cannot be read back:
// a non-finite number is written as null, which the reader refuses, so the
// file would never open again. Savers ask first and refuse with the path.
#include <optional>
#include <string>

#include "core/assembly/records/assembly_document.hpp"

namespace vantorel::core::assembly::checks {

// The path of the first non-finite number in written order
// ("components[2].transform.position[0]", "components[0].source.part.
// features[1].size[2]"), or none.
std::optional<std::string> find_non_finite_number(const AssemblyDocument& document);

}  // namespace vantorel::core::assembly::checks
