#pragma once
// The surface analysis options as the page sends them: the face, edge and
// body filters, the samples per edge, the acceptance tolerances and the two
// extras. The reader checks shape and JSON types only; the tolerances are
// judged by the analysis itself.
#include <optional>
#include <string>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/check/surface/analysis.hpp"

namespace vantorel::shell::commands {

// An object or an array of the fields in declaration order (both records);
// unknown keys are ignored; null stands for absent where a field is
// optional ("faceIds", "edgeIds", "bodyIds", "required") and is refused
// elsewhere. The refusal is the JSON reader's sentence.
base::Result<core::check::AnalyzeOptions, std::string> read_analyze_options(const base::json::Value& value);

// The table row's reader: none when the value reads.
std::optional<std::string> analyze_options_reason(const base::json::Value& value);

}  // namespace vantorel::shell::commands
