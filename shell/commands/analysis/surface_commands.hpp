#pragma once
// The page's surface-quality commands: the full surface analysis of a part
// or imported model, and the curvature combs and field of one body. They
// only read; no event, no operation record.
#include <string>
#include <vector>

#include "core/check/surface/curvature.hpp"
#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands::analysis {

void analyze_surfaces(CommandCall& call);
void curvature_combs(CommandCall& call);
void curvature_field(CommandCall& call);

// The answers, written straight from the records.
std::string curvature_combs_text(const std::vector<core::check::EdgeCurvatureComb>& combs);
std::string curvature_field_text(const core::check::CurvatureField& field);

}  // namespace vantorel::shell::commands::analysis
