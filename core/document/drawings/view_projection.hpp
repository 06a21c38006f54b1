#pragma once
// Projecting a drawing's views against its source: the scenes of the views'
// explode factors, one job per projection key the source has not projected
// yet, the jobs run at once on scoped worker threads (one each, as far as the
// process's worker budget allows; the rest on the caller, results the same),
// the results stored in the source and every keyed view's projection
// collected. Projections take no cancel token and always run to their end.
#include <cstddef>
#include <functional>

#include "base/result.hpp"
#include "core/document/drawings/drawing_source.hpp"
#include "core/drawing/ops/auto_dimensions.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::core::document {

using drawing::Projections;

// Runs one job; the default is the guarded hidden-line projection.
using ProjectionJobRunner = std::function<drawing::projection::GuardedView(const drawing::projection::ViewJob&)>;

struct ProjectionRunStats {
  std::size_t jobs = 0;     // projections computed
  std::size_t threads = 0;  // of them, run on a worker thread
};

// View id → projection; views without key or frame have none. A job that
// crashed fails the call with "projection crashed: <text>" (panic), the
// first in job order; the jobs stored before it stay cached.
base::Result<Projections, operation::OpError> project_views_parallel(const drawing::DrawingDocument& document,
                                                                     const DrawingSource& source,
                                                                     ProjectionRunStats* stats = nullptr,
                                                                     const ProjectionJobRunner& runner = {});

}  // namespace vantorel::core::document
