#pragma once
// The drag of one solve step as the sketch editor sends it: the entity or
// point reference, the pointer position and where the entity was grabbed.
#include <optional>
#include <string>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/sketch/solver/sketch_solver.hpp"

namespace vantorel::shell::commands::sketches {

// {"entityId", "point", "grab"?} (unknown keys refused) or [entityId, point]
// / [entityId, point, grab]; points are [x, y]; a null grab is none. Null as
// a whole is no drag. The refusal is the JSON reader's sentence.
base::Result<std::optional<core::sketch::DragSpec>, std::string> read_drag_spec(const base::json::Value& value);

// The table row's reader of "dragged".
std::optional<std::string> drag_spec_reason(const base::json::Value& value);

}  // namespace vantorel::shell::commands::sketches
