#pragma once
// Applying a feature's tool solids to the part's bodies in order. Runs of
// cut tools aimed at one body are merged first: the kernel groups them into
// clusters, each cluster becomes one tool (registered as a cut batch, so a
// failed merged cut falls back to its pieces) and is cut once. Drill-point
// cones never join a run, and a cone that cannot be cut only leaves a
// warning note. The scratch cells of the feature (drill points, cut
// batches) are emptied at the end whatever the outcome.
#include <cstdint>
#include <vector>

#include "base/result.hpp"
#include "core/part/features/feature.hpp"
#include "core/regen/features/tool_solid.hpp"

namespace vantorel::core::regen {

// The first failing tool's error; the tools before it stay applied.
base::Result<void, std::string> apply_feature_tools(RegenContext& context,
                                                    std::vector<ToolSolid> tools);

// Whether a feature's tools can be made before the cuts of the features or
// copies before it are applied: a hole drilled from a plane (neither its
// plane nor its end a face) reads nothing of the bodies but its target's box.
bool drills_from_planes(const part::FeatureKind& kind);

// What the context held before tools were made to be cut together, so that
// an attempt that fails can be undone and the tools made and cut one by one.
struct KeptContext {
  std::vector<BodyEntry> bodies;
  std::uint64_t next_body_number = 0;
  std::size_t holes = 0, threads = 0, notes = 0, drill_points = 0;
  RegenContext::CutTally tally;
};
KeptContext keep_context(RegenContext& context);
void give_back(RegenContext& context, const KeptContext& kept);

// Groups of tools made on the bodies as they stand (one group per feature or
// copy) cut together, the way one feature's tools are: each group's cuts are
// counted on the bodies as they stand (its tally in `tallies`, the context's
// tally left alone) and the records of holes that miss dropped, then all
// tools are applied as one list. True when every step succeeded and no
// target's box moved: each group then read the box it would have read after
// the groups before it had cut (cuts only shrink a body). False leaves the
// context changed; the caller gives back what it kept.
bool cut_groups_together(RegenContext& context, std::vector<std::vector<ToolSolid>> groups,
                         std::vector<RegenContext::CutTally>& tallies);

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
