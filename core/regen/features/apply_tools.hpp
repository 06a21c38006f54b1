#pragma once
// Applying a feature's tool solids to the part's bodies in order. Runs of
// cut tools aimed at one body are merged first: the kernel groups them into
// clusters, each cluster becomes one tool (registered as a cut batch, so a
// failed merged cut falls back to its pieces) and is cut once. Drill-point
// cones never join a run, and a cone that cannot be cut only leaves a
// warning note. The scratch cells of the feature (drill points, cut
// batches) are emptied at the end whatever the outcome.
#include <vector>

#include "base/result.hpp"
#include "core/regen/features/tool_solid.hpp"

namespace vantorel::core::regen {

// The first failing tool's error; the tools before it stay applied.
base::Result<void, std::string> apply_feature_tools(RegenContext& context,
                                                    std::vector<ToolSolid> tools);

// Appends the tools that replace the pending run of cuts (merged clusters,
// or the tools themselves) to `out` and empties the run.
void flush_cut_batch(RegenContext& context, std::vector<ToolSolid>& pending,
                     std::vector<ToolSolid>& out);

// The threads recorded from `first_thread` on that run through their whole
// hole get the length of the hole's wall as the result body has it, found
// among the body's cylinders by radius and axis. A thread that cannot be
// measured (no direct editing, no body, no matching wall) keeps its mark
// and its length.
void measure_thread_lengths(RegenContext& context, std::size_t first_thread);

}  // namespace vantorel::core::regen
