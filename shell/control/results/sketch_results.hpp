#pragma once
// Results of solve_sketch and edit_sketch as value trees (objects print
// sorted by key): the sketch's entities, constraints and dimensions in the
// part document's own form, the solver's summary, regions, profile and
// frame findings and the text outlines.
#include "base/json/value.hpp"
#include "core/document/store/sketch_edit_command.hpp"
#include "core/document/store/sketch_solve.hpp"

namespace vantorel::shell::control {

// entities, the summary members, regions, then profileError, openSegments,
// frame, frameError and outlines where present.
base::json::Value sketch_solve_result_json(const core::document::SketchSolveInPartResult& result);
// The solve result's members plus constraints, dimensions, created and
// notes (when not empty).
base::json::Value sketch_edit_result_json(const core::document::SketchEditResult& result);

// status, solved, dof, redundant?, conflicting?, underConstrained?,
// iterations, maxResidual, message? into `object`.
void add_solve_summary_members(base::json::Map& object, const core::sketch::SketchSolveResult& summary);

}  // namespace vantorel::shell::control
