/*
 * Brings a source's cache of projections up to date for a drawing and hands back the ones its
 * views need. Jobs are planned under the cache lock, run without it, each writing its own result
 * slot, and are stored under the lock again before the final lookup. A crash inside a job travels
 * as an error outcome in its slot and becomes the call's error only while storing.
 */
#include "core/document/drawings/view_projection.hpp"

#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include "core/operation/scoped_thread.hpp"

namespace vantorel::core::document {

namespace pj = drawing::projection;
using operation::ErrorCode;
using operation::OpError;

namespace {

OpError crashed(const std::string& text) { return OpError::make(ErrorCode::kPanic, "projection crashed: " + text); }

}  // namespace

base::Result<Projections, OpError> project_views_parallel(const drawing::DrawingDocument& document,
                                                          const DrawingSource& source, ProjectionRunStats* stats,
                                                          const ProjectionJobRunner& runner) {
  const drawing::ProjectionContext& context = source.projection;
  auto scenes = drawing::build_scene_set(document.views, context);
  if (!scenes) return base::Err(OpError::make(ErrorCode::kPanic, scenes.error().message));
  const auto pairs = drawing::view_projection_keys(document);

  std::vector<pj::ViewJob> jobs;
  {
    // Held only while the jobs are planned, so the projections themselves run without it. Two
    // overlapping calls may therefore compute the same key, and the later store replaces the
    // earlier.
    std::lock_guard lock(context.projected_lock);
    jobs = drawing::build_view_jobs(pairs, document, scenes.value(), context.projected);
  }

  const ProjectionJobRunner run = runner ? runner : ProjectionJobRunner(pj::project_body_edges_guarded);
  std::vector<std::optional<pj::GuardedView>> results(jobs.size());
  if (!jobs.empty()) {
    operation::WorkerGrant grant(static_cast<unsigned>(jobs.size()));
    std::vector<std::optional<operation::ScopedThread>> threads(jobs.size());
    std::size_t started = 0;
    for (std::size_t i = 0; i < jobs.size() && i < grant.count(); ++i) {
      // The index is copied because the loop goes on changing it; the vectors are taken by
      // reference and must not be resized before the joins.
      threads[i] = operation::ScopedThread::start([&, i] { results[i] = run(jobs[i]); }, "projection");
      if (threads[i]) ++started;
    }
    // Jobs without a thread run here while the workers run theirs.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (threads[i]) continue;
      try {
        results[i] = run(jobs[i]);
      } catch (...) {
        results[i] = pj::GuardedView{jobs[i].view_id, base::Err(std::string("thread panicked"))};
      }
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (!threads[i]) continue;
      // An empty slot becomes an error too, since the storing loop dereferences every slot.
      if (threads[i]->join() || !results[i])
        results[i] = pj::GuardedView{jobs[i].view_id, base::Err(std::string("thread panicked"))};
    }
    if (stats != nullptr) {
      stats->jobs += jobs.size();
      stats->threads += started;
    }
  }

  {
    std::lock_guard lock(context.projected_lock);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      auto& outcome = results[i]->outcome;
      if (!outcome) return base::Err(crashed(outcome.error()));
      auto view = std::make_shared<pj::ProjectedView>(std::move(outcome).value());
      view->id = jobs[i].view_id;
      // Stored under the key the last loop looks up, so views with equal keys share one
      // projection.
      context.projected[jobs[i].view_id] = std::move(view);
    }
  }

  Projections out;
  std::lock_guard lock(context.projected_lock);
  for (const auto& [view_id, key] : pairs) {
    if (auto it = context.projected.find(key); it != context.projected.end()) out[view_id] = it->second;
  }
  return out;
}

}  // namespace vantorel::core::document
