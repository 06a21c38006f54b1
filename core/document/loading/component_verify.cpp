/*
 * Checks in the background the parts that were opened from their stored geometry. A detached
 * thread takes one job after another, regenerates the part and compares it with what is shown. On
 * a match nothing changes; on a difference the cache entry is replaced, the old source is marked
 * stale, and open assemblies that hold it are rebuilt and reported to the change listener. If a
 * check cannot finish, the source is forgotten so that the next load regenerates it. The cache and
 * the stale flag are shared with the loader.
 */
#include "core/document/loading/component_verify.hpp"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <shared_mutex>

#include "core/assembly/regen/component_cache.hpp"
#include "core/document/loading/component_loader.hpp"
#include "core/document/loading/crash_text.hpp"
#include "core/document/loading/part_component.hpp"
#include "core/document/store/part_opening.hpp"
#include "core/operation/registry.hpp"
#include "core/operation/scope.hpp"
#include "core/regen/driver/regenerate_part.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::document {
namespace {

using assembly::regen::BackgroundCheckJob;
using assembly::regen::SourceHandle;
using Clock = std::chrono::steady_clock;

// An exception pointer can be inspected by rethrowing it and no other way. It must not be null, so
// the caller tests it first.
bool is_cancellation(const std::exception_ptr& crash) {
  try {
    std::rethrow_exception(crash);
  } catch (const kernel::Cancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Taken out of the cache and marked stale, so that it is read and
// regenerated when it is loaded again.
void forget(ModelStore& store, const SourceHandle& source) {
  // Open assemblies keep their handle and go on showing the source; the flag makes them count as
  // stale at the next refresh.
  store.component_loading().cache.remove_entry(source);
  source->stale.store(true);
}

// One check; the ids of the assemblies it rebuilt.
std::vector<std::string> verify_one(ModelStore& store, BackgroundCheckJob& job) {
  auto started = store.registry()->start("background_regen", std::nullopt, std::nullopt);
  auto* guard = std::get_if<operation::OperationGuard>(&started);
  // If the operation could not start there will be no check, so the source must not stay in the
  // cache unchecked.
  if (guard == nullptr) {
    forget(store, job.source);
    return {};
  }
  const auto previous = operation::push_current_operation(guard->operation());
  operation::set_operation_stage("checking component " + job.source->label +
                                 " in the background (opened from its geometry cache)");
  const auto start = Clock::now();
  const std::string path = job.source->source_path ? job.source->source_path->string() : std::string();
  std::vector<std::string> refreshed;
  // Stands for the case without kernel operations; each other branch below overwrites it.
  operation::OperationOutcome outcome = operation::Failed{"the kernel does not support parametric modeling"};
  const kernel::api::KernelOperations* ops = store.kernel()->operations();
  if (ops == nullptr) {
    forget(store, job.source);
  } else {
    std::optional<regen::RegenResult> fresh;
    std::exception_ptr crash;
    try {
      fresh = regen::regenerate_part(*ops, job.document, {}, job.files);
    } catch (...) {
      crash = std::current_exception();
    }
    // Tested before the result is used: a regeneration may return normally although it was
    // cancelled, and such a result must not be compared.
    if (operation::current_operation_cancelled() || (crash && is_cancellation(crash))) {
      forget(store, job.source);
      outcome = operation::CancelledOutcome{"background check of component " + path +
                                            " cancelled; it regenerates when loaded again"};
    } else if (crash) {
      forget(store, job.source);
      outcome = operation::Failed{"kernel crashed during regeneration of " + path + ": " + crash_text(crash)};
    } else {
      store.touch_recent(fresh->regen_cache);
      base::json::Map value;
      value.insert_or_assign("component", base::json::Value(path));
      if (regen_results_match(*job.result, *fresh)) {
        value.insert_or_assign("sameAsCache", base::json::Value(true));
        outcome = operation::NoChange{base::json::Value(std::move(value)), std::nullopt};
      } else {
        std::fprintf(stderr,
                     "[vantorel] component %s: regeneration differs from the geometry cache; showing the regenerated "
                     "model\n",
                     path.c_str());
        assembly::regen::ComponentLoading& loading = store.component_loading();
        ComponentBodies made = component_bodies_and_messages(*fresh);
        assembly::regen::LoadedSourceParts parts;
        parts.id = loading.cache.next_model_id();
        // The same key lets later loads find the replacement, while the new id tells it apart from
        // the old source.
        parts.key = job.source->key;
        parts.label = job.source->label;
        parts.name = job.document.name;
        parts.bodies = std::move(made.bodies);
        parts.messages = std::move(made.messages);
        parts.source_path = job.source->source_path;
        parts.kind = job.source->kind;
        parts.load_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        auto built = assembly::regen::build_loaded_source(std::move(parts));
        if (!built)
          loading.cache.remove_entry(job.source);
        else
          loading.cache.replace_entry(job.source, std::move(built).value());
        // The order matters. The cache must hold the new source, and the old one must be stale,
        // before the refresh: it skips assemblies without stale sources and reloads through the
        // cache.
        job.source->stale.store(true);
        refreshed = refresh_dependent_assemblies(store);
        base::json::Value::Array models;
        for (const std::string& id : refreshed) models.emplace_back(id);
        value.insert_or_assign("sameAsCache", base::json::Value(false));
        value.insert_or_assign("models", base::json::Value(std::move(models)));
        outcome = operation::Committed{base::json::Value(std::move(value)), std::nullopt};
      }
    }
  }
  // Undoes the push above, so that the next job on this thread does not run under this operation
  // or its cancel token.
  operation::pop_current_operation();
  operation::restore_cancel_token(previous);
  guard->finish(std::move(outcome));
  return refreshed;
}

// One stale component is enough. Components that failed to load have no source and are skipped.
bool any_stale(const assembly::regen::AssemblyRegenResult& result) {
  for (const auto& component : result.components)
    if (component.source && assembly::regen::is_stale_tree(*component.source)) return true;
  return false;
}

}  // namespace

void run_component_verifier(ModelStore& store) {
  assembly::regen::ComponentLoading& loading = store.component_loading();
  while (std::optional<BackgroundCheckJob> job = loading.next_check_or_stop()) {
    std::vector<std::string> refreshed;
    try {
      refreshed = verify_one(store, *job);
    } catch (...) {
      // A failure outside the guarded kernel call still must not leave the
      // component shown unchecked.
      forget(store, job->source);
    }
    if (refreshed.empty()) continue;
    // Fetched anew for each job and held during the calls. The refresh has returned by then, so
    // its locks on the assemblies are released and a listener may read them.
    std::shared_ptr<ChangeListener> listener = store.change_listener();
    if (!listener || !*listener) continue;
    for (const std::string& id : refreshed) (*listener)(id);
  }
}

bool start_component_verifier(const std::shared_ptr<ModelStore>& store) {
  assembly::regen::ComponentLoading& loading = store->component_loading();
  // The exchange claims the slot in one step, so of two simultaneous callers one creates the
  // thread and the other returns true.
  if (loading.verifier_running.exchange(true)) return true;
  // A thread start takes a single pointer, so the shared pointer itself goes on the heap. The
  // thread's copy keeps the store alive while it runs.
  auto owned = std::make_unique<std::shared_ptr<ModelStore>>(store);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    loading.verifier_running.store(false);
    return false;
  }
  pthread_attr_setstacksize(&attr, 2u << 20);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int error = pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        std::unique_ptr<std::shared_ptr<ModelStore>> held(static_cast<std::shared_ptr<ModelStore>*>(arg));
        // Fifteen characters plus the terminator fill the 16 bytes Linux allows for a thread name.
        pthread_setname_np(pthread_self(), "vtpt-component-");
        try {
          run_component_verifier(**held);
        } catch (...) {
          // Out of memory between checks: the next guarded regeneration
          // starts a verifier again rather than finding the slot taken.
          (*held)->component_loading().verifier_running.store(false);
        }
        return nullptr;
      },
      owned.get());
  pthread_attr_destroy(&attr);
  if (error != 0) {
    loading.verifier_running.store(false);
    return false;
  }
  // The thread owns the pointer now; deleting it here too would free it twice.
  owned.release();
  return true;
}

// Collects the open assemblies first and rebuilds them after the visit, each kept alive by its
// shared pointer.
std::vector<std::string> refresh_dependent_assemblies(ModelStore& store) {
  std::vector<std::shared_ptr<OpenAssembly>> open;
  store.visit_models([&](const OpenModel& model) {
    if (const auto* a = std::get_if<std::shared_ptr<OpenAssembly>>(&model.model)) open.push_back(*a);
  });
  std::vector<std::string> rebuilt;
  for (const std::shared_ptr<OpenAssembly>& a : open) {
    // Held through the whole rebuild, whereas the state lock is taken just to copy and to swap, so
    // readers do not wait for the regeneration.
    std::lock_guard batch(a->batch_lock);
    assembly::AssemblyDocument document;
    std::shared_ptr<const assembly::regen::AssemblyRegenResult> current;
    std::optional<std::filesystem::path> folder;
    {
      std::shared_lock state(a->state_lock);
      document = a->document;
      current = a->result;
      if (a->path && a->path->has_parent_path()) folder = a->path->parent_path();
    }
    if (!current || !any_stale(*current)) continue;
    auto result = regenerate_assembly_guarded(store, document, folder, std::nullopt);
    if (!result) {
      std::fprintf(stderr, "[vantorel] %s: could not reload a changed component: %s\n", a->id.c_str(),
                   result.error().c_str());
      continue;
    }
    const assembly::AssemblyDocument before = document;
    const std::size_t n = std::min(result->components.size(), document.components.size());
    for (std::size_t k = 0; k < n; ++k) {
      const auto& c = result->components[k];
      // A component in error keeps the transform its document had.
      if (c.source && c.state != assembly::refs::ComponentLoadState::kError)
        document.components[k].transform = c.transform;
    }
    auto shared = std::make_shared<const assembly::regen::AssemblyRegenResult>(std::move(result).value());
    std::unique_lock state(a->state_lock);
    // Taken before the revision moves. With saved and current both at 7, the rebuild makes 8; if
    // no transform changed, 8 also counts as saved, otherwise saved stays 7 and the assembly has
    // unsaved changes.
    const bool clean = a->saved_revision && *a->saved_revision == a->revision;
    const bool unchanged = document == before;
    a->revision += 1;
    a->result = std::move(shared);
    a->document = std::move(document);
    if (clean && unchanged) a->saved_revision = a->revision;
    rebuilt.push_back(a->id);
  }
  return rebuilt;
}

}  // namespace vantorel::core::document
