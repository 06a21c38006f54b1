#pragma once
// Whether a mate is well formed for its type before anything is resolved or
// solved: which references it must and must not have, that they name
// existing components and select exactly one kind of entity, and which of
// value, min, max and ratio it needs or refuses. The first problem is
// returned as one sentence that starts with "mate '<id>'" and says what to
// write.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/assembly/records/assembly_document.hpp"

namespace vantorel::core::assembly::solver {

using FieldCheck = base::Result<void, std::string>;

FieldCheck check_mate_fields(const AssemblyDocument& document, const Mate& mate);

// A reference that must be present and name an existing component:
// "<prefix>: a <type> mate needs '<field>'<hint>" or
// "<prefix>: no component with id '<component>'".
FieldCheck check_mate_reference(const std::vector<Component>& components, std::string_view prefix,
                                std::string_view type, std::string_view field, std::string_view hint,
                                const std::optional<MateRef>& reference);

// "<prefix>: 'ratio' does not apply to a <type> mate" when a ratio is given.
FieldCheck check_ratio_absent(std::string_view prefix, std::string_view type, bool ratio_given);

}  // namespace vantorel::core::assembly::solver
