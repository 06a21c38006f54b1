/*
 * Opens a part from its geometry cache at once or, without a usable one, by a regeneration the
 * caller waits for. A part shown from a cache is then confirmed on a detached thread, which
 * regenerates it from its features and compares the solids through the kernel and the display
 * records under the state lock. A match keeps the shown records and takes over the fresh solids; a
 * difference commits the fresh result as a new revision. That thread holds the part's edit lock
 * before the opening returns, and edits queue on it in wait_for_background_regen. The edit lock is
 * taken before the state lock.
 */
#include "core/document/store/part_opening.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <shared_mutex>
#include <thread>

#include "base/json/value.hpp"
#include "base/panic_message.hpp"
#include "core/document/files/file_access.hpp"
#include "core/document/geometry_cache/part_cache.hpp"
#include "core/operation/scope.hpp"
#include "core/regen/driver/regenerate_part.hpp"
#include "kernel/api/kdm_buffer.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::document {
namespace {

using operation::ErrorCode;
using operation::OpError;

// An exception_ptr shows its type only by being rethrown. The pointer must not be null, so callers
// test it first.
bool is_cancellation(std::exception_ptr crash) {
  try {
    std::rethrow_exception(crash);
  } catch (const kernel::Cancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Declared ahead because the background job calls it, while the comparisons it rests on follow
// further down.
bool cached_solids_match(const kernel::api::KernelOperations& kernel, const regen::RegenResult& shown,
                         const regen::RegenResult& fresh);

// All that the background thread works with, owned by that thread alone once it runs.
// open_part_file fills it by position, so a change in the order of the fields must be made there
// too.
struct BackgroundJob {
  // First, so that it ends last: the store may end once it has.
  BackgroundWork::Ticket ticket;
  std::shared_ptr<OpenPart> part;
  std::shared_ptr<const kernel::api::Kernel> kernel;
  // The document as it was opened; a part whose document has since become another makes the result
  // stale.
  part::PartDocument document;
  regen::PartFiles files;
  std::shared_ptr<operation::OperationRegistry> registry;
  operation::OperationGuard guard;
  // May be null or hold an empty function; both are tested before the call.
  std::shared_ptr<ChangeListener> listener;
  // Fulfilled once the edit lock is held, which is what the opening call waits for.
  std::promise<void> started;
};

void regenerate_in_background(BackgroundJob& job) {
  // Taken before the start is signalled: signalled first, an edit made right after the opening
  // could get the lock ahead of this thread.
  std::unique_lock edit(job.part->edit_lock());
  try {
    job.started.set_value();
  } catch (...) {
  }
  // Makes this operation the current one of the thread, so that the stage and the cancel queries
  // below refer to it. The token returned is put back at the end.
  const auto previous = operation::push_current_operation(job.guard.operation());
  operation::set_operation_stage("regenerating " + job.part->id() + " in the background");
  // Stands as the outcome only when the kernel has no operations; each branch below replaces it.
  operation::OperationOutcome outcome = operation::Failed{"the kernel does not support parametric modeling"};
  bool changed = false;
  const kernel::api::KernelOperations* ops = job.kernel->operations();
  if (ops != nullptr) {
    std::optional<regen::RegenResult> fresh;
    std::exception_ptr crash;
    // The shown result is only replaced under the state lock below; its
    // solids are compared before, so no kernel query runs under that lock.
    std::shared_ptr<const regen::RegenResult> shown;
    bool solids_same = false;
    {
      // The copied handle keeps the result alive during the long regeneration and later tells
      // whether another result has taken its place.
      std::shared_lock state(job.part->state_lock());
      shown = job.part->state().result;
    }
    try {
      // No regeneration caches are passed, so nothing from earlier results enters the check.
      fresh = regen::regenerate_part(*ops, job.document, {}, job.files);
      // With no shown result this stays false and the fresh one is committed. A cancellation
      // thrown by the comparison ends in the same catch as one from the regeneration.
      solids_same = shown && cached_solids_match(*ops, *shown, *fresh);
    } catch (...) {
      crash = std::current_exception();
    }
    // The cancel request is asked for first, so a result that was finished all the same is dropped
    // and the shown one stays.
    if (operation::current_operation_cancelled() || (crash && is_cancellation(crash))) {
      outcome = operation::CancelledOutcome{"background regeneration cancelled; the next edit regenerates the whole part"};
    } else if (crash) {
      outcome = operation::Failed{"kernel crashed during regeneration: " + base::panic_message(crash)};
    } else {
      std::unique_lock state(job.part->state_lock());
      PartState& s = job.part->state();
      base::json::Map value;
      value.insert_or_assign("modelId", base::json::Value(job.part->id()));
      // The fresh result belongs to the copied document; shown for a changed one it would undo
      // what the user sees, so it is discarded.
      if (!(s.document == job.document)) {
        value.insert_or_assign("stale", base::json::Value(true));
        outcome = operation::NoChange{base::json::Value(std::move(value)), s.revision};
      } else if (s.result && s.result == shown && solids_same && regen_results_match(*s.result, *fresh)) {
        // The shown records stay (the viewer keeps its meshes), but the
        // solids are the regenerated ones: every later query, export and
        // boolean works on what the features make, not on the file's text.
        auto kept = std::make_shared<regen::RegenResult>(std::move(*fresh));
        std::vector<operation::DisplayBody> bodies = s.result->bodies;
        for (std::size_t i = 0; i < bodies.size() && i < kept->bodies.size(); ++i) bodies[i].solid = kept->bodies[i].solid;
        kept->bodies = std::move(bodies);
        // The time shown stays that of the shown result, in keeping with its other records.
        kept->regen_ms = s.result->regen_ms;
        s.result = kept;
        // The history entry of the current revision must hold the same result as the state. At
        // revision 1 the pair (1, shown) becomes (1, kept); entries of other revisions stay as
        // they are.
        for (auto& [revision, result] : s.result_history)
          if (revision == s.revision) result = kept;
        value.insert_or_assign("sameAsCache", base::json::Value(true));
        outcome = operation::NoChange{base::json::Value(std::move(value)), s.revision};
      } else {
        std::fprintf(stderr, "[vantorel] %s: regeneration differs from the geometry cache; showing the regenerated model\n",
                     job.part->id().c_str());
        // Read before the commit, which raises the revision. With saved and current both 1, the
        // commit makes the current one 2 and the saved one follows to 2, so a part without edits
        // does not turn into an unsaved one.
        const bool clean = s.saved_revision && *s.saved_revision == s.revision;
        job.part->commit(job.document, std::make_shared<const regen::RegenResult>(std::move(*fresh)));
        if (clean) s.saved_revision = s.revision;
        // The blob describes the result just replaced and must not be kept beside the new one.
        s.cache_blob.reset();
        value.insert_or_assign("sameAsCache", base::json::Value(false));
        outcome = operation::Committed{base::json::Value(std::move(value)), s.revision};
        changed = true;
      }
    }
  }
  operation::pop_current_operation();
  operation::restore_cancel_token(previous);
  // Cleared before the operation finishes, so that whoever waits for the finish no longer finds
  // the operation on the part.
  job.part->set_background_operation(std::nullopt);
  job.guard.finish(std::move(outcome));
  // Released before the listener runs: a listener that edits the part on this thread would
  // otherwise wait for a lock the thread itself holds.
  edit.unlock();
  if (changed && job.listener && *job.listener) (*job.listener)(job.part->id());
}

// A detached thread of the platform's default stack size, named as the
// operation lists show it.
bool start_background_thread(std::unique_ptr<BackgroundJob> job) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  // 2 shifted left by 20 is 2,097,152 bytes, or 2 MiB.
  pthread_attr_setstacksize(&attr, 2u << 20);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  // The job stays owned here until the thread exists, so a failed start frees it on return.
  BackgroundJob* raw = job.get();
  const int error = pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        // From here the thread owns the job and destroys it when this function ends, the ticket
        // last.
        std::unique_ptr<BackgroundJob> owned(static_cast<BackgroundJob*>(arg));
        owned->ticket.held_on_this_thread();
        pthread_setname_np(pthread_self(), "vtpt-background");
        // An exception that left a thread's start function would end the whole process.
        try {
          regenerate_in_background(*owned);
        } catch (...) {
        }
        return nullptr;
      },
      raw);
  pthread_attr_destroy(&attr);
  if (error != 0) return false;
  // The thread may have deleted the job by now. Giving up the pointer does not touch the object,
  // and nothing after a successful start may.
  job.release();
  return true;
}

// Reads the x axis alone: a maximum below the minimum there marks a box with nothing in it. A flat
// box with equal bounds is not empty.
bool box_empty(const std::array<double, 3>& min, const std::array<double, 3>& max) { return max[0] < min[0]; }

// How far two measurements of one solid may differ, relative to the larger
// of 1 and the measured value: the tolerance the display records compare by.
constexpr double kSameSolidRelative = 1e-6;

// The scale never falls below 1, so values near zero get an absolute tolerance of 1e-6, while
// values near 1000 may differ by about 0.001. A NaN on either side compares as different.
bool close_enough(double a, double b) {
  return std::fabs(a - b) <= kSameSolidRelative * std::max({1.0, std::fabs(a), std::fabs(b)});
}

bool boxes_match(const kernel::api::BoundingBox& a, const kernel::api::BoundingBox& b) {
  // The coordinates of an empty box are not compared: two empty boxes match, an empty and a filled
  // one do not.
  if (a.empty() || b.empty()) return a.empty() == b.empty();
  return close_enough(a.min.x, b.min.x) && close_enough(a.min.y, b.min.y) && close_enough(a.min.z, b.min.z) &&
         close_enough(a.max.x, b.max.x) && close_enough(a.max.y, b.max.y) && close_enough(a.max.z, b.max.z);
}

// The volume one solid has outside the other: 0 when the cut is refused as
// empty; none when the kernel cannot tell.
std::optional<double> volume_outside(const kernel::api::KernelOperations& kernel, const kernel::api::ShapeHandle& a,
                                     const kernel::api::ShapeHandle& b) {
  const auto rest = kernel.boolean(a, b, kernel::api::BooleanKind::Cut);
  if (!rest) {
    // An empty remainder arrives as an error and is known only by this piece of its message. The
    // text must stay in step with the kernel's wording, or a full match would count as unknown and
    // so as a difference.
    if (rest.error().message.find(": the result is empty (") != std::string::npos) return 0.0;
    return std::nullopt;
  }
  const auto mass = kernel.mass_properties(rest.value());
  if (!mass) return std::nullopt;
  // Without its sign, so that the two directions cannot cancel out when same_solid adds them.
  return std::fabs(mass.value().volume);
}

// Whether a cached solid is the one the features make. The display records
// came from the cache's header and mesh, which a file can hold apart from its
// body text, so the solids themselves are compared: equal body texts settle
// it; otherwise the material each has where the other has none must be
// nothing. Summary figures (box, counts, volume, even the centroid) agree
// for a plate whose holes moved, so they never settle it.
bool same_solid(const kernel::api::KernelOperations& kernel, const kernel::api::ShapeHandle& cached,
                const kernel::api::ShapeHandle& fresh) {
  if (cached.identity() == fresh.identity()) return true;
  const auto cached_text = kernel.serialize_body(cached);
  const auto fresh_text = kernel.serialize_body(fresh);
  // Unequal texts prove nothing, since one shape can be written in more than one way; the check
  // then goes on to the geometry.
  if (cached_text && fresh_text && cached_text.value() == fresh_text.value()) return true;
  // Boxes that differ settle it cheaply before the cuts.
  const auto cached_box = kernel.bounding_box(cached);
  const auto fresh_box = kernel.bounding_box(fresh);
  // A measurement that fails counts as a difference here and below, which leads to the regenerated
  // solid being shown.
  if (!cached_box || !fresh_box || !boxes_match(cached_box.value(), fresh_box.value())) return false;
  const auto fresh_mass = kernel.mass_properties(fresh);
  if (!fresh_mass) return false;
  // A solid of volume 1000 may differ by 0.001 in all; below a volume of 1 the limit stays at
  // 1e-6.
  const double allowed = kSameSolidRelative * std::max(1.0, std::fabs(fresh_mass.value().volume));
  const std::optional<double> extra = volume_outside(kernel, cached, fresh);
  if (!extra || !(*extra <= allowed)) return false;
  const std::optional<double> missing = volume_outside(kernel, fresh, cached);
  // Both directions share one allowance. A 4 mm hole moved clear of its old place in a 5 mm plate
  // leaves about 62.8 outside each way, against an allowance near 0.004 for a plate of volume
  // 3937.
  return missing && *missing + *extra <= allowed;
}

// Body by body; a kernel crash while comparing counts as a difference (the
// regenerated solids are shown), a cancellation goes to the caller.
bool cached_solids_match(const kernel::api::KernelOperations& kernel, const regen::RegenResult& shown,
                         const regen::RegenResult& fresh) {
  // Also keeps the index below valid for both lists.
  if (shown.bodies.size() != fresh.bodies.size()) return false;
  for (std::size_t i = 0; i < shown.bodies.size(); ++i) {
    const auto& a = shown.bodies[i].solid;
    const auto& b = fresh.bodies[i].solid;
    try {
      if (!same_solid(kernel, a, b)) return false;
    } catch (const kernel::Cancelled&) {
      // A cancelled comparison says nothing about the solids; taken for a difference, it would
      // commit a result.
      throw;
    } catch (const std::exception&) {
      return false;
    }
  }
  return true;
}

}  // namespace

base::Result<regen::RegenResult, OpError> regenerate_part_guarded(const kernel::api::KernelOperations& kernel,
                                                                  const part::PartDocument& document,
                                                                  const std::vector<regen::RegenCacheHandle>& caches,
                                                                  const regen::PartFiles& files) {
  std::optional<regen::RegenResult> result;
  std::exception_ptr crash;
  try {
    result = regen::regenerate_part(kernel, document, caches, files);
  } catch (...) {
    crash = std::current_exception();
  }
  // Asked before looking at the crash, so an error raised while the caller was cancelling is
  // reported as the cancellation.
  if (operation::current_operation_cancelled()) return base::Err(operation::cancelled_before_commit_error());
  // Without a crash the assignment above has completed, so the result is there.
  if (!crash) return std::move(*result);
  if (is_cancellation(crash)) return base::Err(operation::cancelled_before_commit_error());
  return base::Err(OpError::make(ErrorCode::kPanic, "kernel crashed during regeneration: " + base::panic_message(crash)));
}

// Compares plain records and asks the kernel's operations nothing, which lets the background job
// call it under the state lock. Timings and the solids are left out.
bool regen_results_match(const regen::RegenResult& shown, const regen::RegenResult& fresh) {
  if (shown.features.size() != fresh.features.size()) return false;
  for (std::size_t i = 0; i < shown.features.size(); ++i) {
    const auto& a = shown.features[i];
    const auto& b = fresh.features[i];
    // Features are paired by position, so the same features in another order do not match.
    if (a.id != b.id || a.status != b.status || a.message != b.message) return false;
  }
  if (shown.bodies.size() != fresh.bodies.size()) return false;
  for (std::size_t i = 0; i < shown.bodies.size(); ++i) {
    const operation::DisplayBody& a = shown.bodies[i];
    const operation::DisplayBody& b = fresh.bodies[i];
    if (a.id != b.id || a.name != b.name || a.exact != b.exact) return false;
    // A mesh from the cache says nothing of its body, the fresh one may: the
    // same mesh still.
    if (a.mesh != b.mesh && !(a.mesh && b.mesh && kernel::api::same_kdm_mesh(*a.mesh, *b.mesh))) return false;
    if (a.face_count != b.face_count || a.edge_count != b.edge_count) return false;
    if (a.volume.has_value() != b.volume.has_value()) return false;
    // Written as a negated comparison so that a NaN counts as a difference. A shown volume of 1000
    // allows 0.001.
    if (a.volume && !(std::fabs(*a.volume - *b.volume) <= 1e-6 * std::max(1.0, std::fabs(*a.volume)))) return false;
    const bool ea = box_empty(a.bbox_min, a.bbox_max);
    const bool eb = box_empty(b.bbox_min, b.bbox_max);
    if (ea || eb) {
      if (ea != eb) return false;
      continue;
    }
    double extent = 0.0;
    for (int k = 0; k < 3; ++k) extent = std::max(extent, b.bbox_max[k] - b.bbox_min[k]);
    // The tolerance follows the longest edge of the fresh box and not its distance from the
    // origin: 20 by 10 by 5 gives 2e-5, and edges under 1 give 1e-6.
    const double tol = 1e-6 * std::max(1.0, extent);
    for (int k = 0; k < 3; ++k)
      if (!(std::fabs(a.bbox_min[k] - b.bbox_min[k]) <= tol) || !(std::fabs(a.bbox_max[k] - b.bbox_max[k]) <= tol))
        return false;
  }
  return true;
}

// Polls with try_lock because a plain lock call could not notice a cancel request. A free lock is
// returned even to a cancelled caller, as the flag is read only after a failed try. The mutex
// lives in the part, so the part must outlast the returned lock.
base::Result<std::unique_lock<std::mutex>, OpError> wait_for_background_regen(const OpenPart& part) {
  std::unique_lock lock(part.edit_lock(), std::defer_lock);
  bool told = false;
  while (!lock.try_lock()) {
    if (!told) {
      operation::set_operation_stage("waiting for the background regeneration of this part (opened from its geometry cache)");
      told = true;
    }
    if (operation::current_operation_cancelled()) return base::Err(operation::cancelled_before_commit_error());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return lock;
}

base::Result<std::string, OpError> open_part_file(ModelStore& store, part::PartDocument document,
                                                  std::optional<std::filesystem::path> path, bool unsaved,
                                                  std::map<std::string, regen::EmbeddedFile> embedded,
                                                  std::optional<GeometryCacheBlob> cache) {
  const kernel::api::Kernel& kernel = *store.kernel();
  const kernel::api::KernelOperations* ops = kernel.operations();
  if (ops == nullptr)
    return base::Err(OpError::make(ErrorCode::kUnsupported,
                                   "kernel '" + std::string(kernel.name()) + "' does not support parametric modeling"));
  // Validation also fills in missing names in place, so it must run before the cache is matched
  // against the document.
  if (auto checked = part::PartDocument::validate(document); !checked) return base::Err(OpError::make(ErrorCode::kBadRequest, checked.error()));
  regen::PartFiles files = make_part_files(path, embedded, store.imports());

  std::shared_ptr<const regen::RegenResult> result;
  std::optional<part::PartDocument> background_copy;
  if (cache) {
    operation::set_operation_stage("reading the geometry cache");
    auto read = read_geometry_cache(*ops, kernel.name(), document, files, *cache);
    if (read) {
      result = std::make_shared<const regen::RegenResult>(std::move(read.value()));
      // Copied before the document is moved into the part's state. Its presence later marks the
      // part as one that still has to be confirmed.
      background_copy = document;
    } else {
      std::fprintf(stderr, "[vantorel] geometry cache not used (%s); regenerating\n", read.error().c_str());
      // Emptied so that the part does not keep a blob that did not fit it.
      cache.reset();
    }
  }
  if (!result) {
    auto fresh = regenerate_part_guarded(*ops, document, store.collect_regen_caches(), files);
    // A failure returns before an id is drawn or a model added, so the store's list of models is
    // unchanged.
    if (!fresh) return base::Err(fresh.error());
    result = std::make_shared<const regen::RegenResult>(std::move(fresh.value()));
    store.touch_recent(result->regen_cache);
  }

  const std::string id = store.next_model_id();
  auto part = std::make_shared<OpenPart>(id);
  {
    std::unique_lock lock(part->state_lock());
    PartState& s = part->state();
    s.document = std::move(document);
    s.result = result;
    s.revision = 1;
    if (!unsaved) s.saved_revision = 1;
    s.result_history.emplace_back(1, result);
    s.path = path;
    s.embedded = std::move(embedded);
    s.cache_blob = cache;
  }
  store.add_model({id, part});
  if (!background_copy) return id;

  auto started = store.registry()->start("background_regen", std::nullopt, std::nullopt);
  auto* guard = std::get_if<operation::OperationGuard>(&started);
  if (guard == nullptr) return id;  // the registry refuses no first start; nothing to confirm then
  // Set before the thread starts, because the thread clears it at its end; set afterwards, it
  // could name an operation that is already over.
  part->set_background_operation(guard->operation()->snapshot().operation_id);
  auto job = std::unique_ptr<BackgroundJob>(
      new BackgroundJob{BackgroundWork::begin(store.background_work()),
                        part,
                        store.kernel(),
                        std::move(*background_copy),
                        files,
                        store.registry(),
                        std::move(*guard),
                        store.change_listener(),
                        {}});
  // The future has to be fetched while the job is still owned here.
  std::future<void> signal = job->started.get_future();
  if (start_background_thread(std::move(job))) {
    // Waits only until the edit lock is taken, not for the regeneration.
    signal.wait();
  } else {
    std::fprintf(stderr, "[vantorel] %s: the background regeneration could not start; the part shows its geometry cache\n",
                 id.c_str());
    // No thread ran that would have cleared the id set above.
    part->set_background_operation(std::nullopt);
  }
  return id;
}

}  // namespace vantorel::core::document
