#pragma once
// The blend construction of one shell along straight edges between planar
// faces. It runs in two phases: first every selected edge gets its
// cross-section (one EdgeBlend) and every end vertex of a blend its corner
// record (an inline rule, or the corner builder's ring); then the stages
// from corner points to shell closure turn those records into the faces of
// the blended shell. The input shell is never changed: on a failure
// nothing of what was made survives.
#include <span>

#include "base/result.hpp"
#include "kernel/adapter/blends/blend_records.hpp"
#include "kernel/adapter/blends/shell_closure.hpp"

namespace vantorel::kernel::adapter::blend {

// The cross-section of one selected edge (fillet, chamfer or the
// curvature-continuous fillet, from the context's flags and size).
base::Result<EdgeBlend, BlendError> edge_section(const BlendContext& context,
                                                  const Edge& selected);

// The first phase: edge_blends and blend_index_of_edge from the selected
// edges (an edge selected again keeps its first section), then a corner
// record for every end vertex of a blend, in the order the blends reach
// them. The first failure ends the phase.
base::Result<void, BlendError> classify_blend_vertices(const BlendContext& context,
                                                       std::span<const Edge> selected,
                                                       BlendTables& tables);

// The blended shell of the context's faces with the selected edges blended:
// the first phase, then corner points and contact edges, trimmed
// neighbouring edges and run-out curves, end caps, mitres and ball corners,
// the blend faces, and the rebuilt, closed shell with its notices. The
// first failure of any stage is the result.
base::Result<BlendResult, BlendError> build_blends(const BlendContext& context,
                                                   std::span<const Edge> edges);

}  // namespace vantorel::kernel::adapter::blend
