#pragma once
// The second stage after the vertex pass: the final form of every edge that
// is not blended but ends at a blend corner (its ends moved to the corner's
// new vertices), the run-outs applied (edges they shorten take the run-out's
// new edges, an end edge they pass completely is dropped), and the run-out
// curves filed under the face corner whose gap they close. Each neighbouring
// edge is settled once, before any face is rebuilt.
#include "base/result.hpp"
#include "kernel/adapter/blends/blend_records.hpp"

namespace vantorel::kernel::adapter::blend {

// Fills trimmed_edges, dropped_edges, replaced_edges and run_out_curves; the
// first failure ends the construction.
base::Result<void, BlendError> trim_neighbouring_edges(const BlendContext& context,
                                                       BlendTables& tables);

}  // namespace vantorel::kernel::adapter::blend
