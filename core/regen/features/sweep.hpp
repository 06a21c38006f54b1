#pragma once
// The sweep of a sketch's single region along a path: a chain of lines and
// arcs written in a path plane (the XY plane unless given), or a helix about
// a world axis. The profile turns with the path (frenet) or keeps its
// orientation (fixed).
#include "core/part/features/sweep.hpp"
#include "core/regen/features/tool_solid.hpp"

namespace vantorel::core::regen {

SolidsResult evaluate_sweep(RegenContext& context, const part::Sweep& sweep,
                            const Placement& placement);

// The path in model coordinates, or the first sentence that refuses it.
base::Result<kernel::api::skin::SweepCurve, std::string> sweep_path_curve(
    const RegenContext& context, const part::SweepPath& path);

}  // namespace vantorel::core::regen
