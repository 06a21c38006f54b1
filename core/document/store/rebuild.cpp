/*
 * Rebuilds an open part in three steps: copy its state under a shared lock, regenerate from the
 * copy with no lock held, and commit under an exclusive lock. The revision copied in the first
 * step is compared again in the last, so a result computed from outdated state is dropped.
 */
#include "core/document/store/rebuild.hpp"

#include <mutex>
#include <shared_mutex>

#include "core/document/files/file_access.hpp"
#include "core/document/store/part_opening.hpp"
#include "core/operation/scope.hpp"

namespace vantorel::core::document {

using operation::ErrorCode;
using operation::OpError;

base::Result<RebuiltPart, OpError> rebuild_part(ModelStore& store, const std::string& model_id, bool force) {
  const kernel::api::Kernel& kernel = *store.kernel();
  const kernel::api::KernelOperations* ops = kernel.operations();
  if (ops == nullptr)
    return base::Err(OpError::make(ErrorCode::kUnsupported,
                                   "kernel '" + std::string(kernel.name()) + "' does not support parametric modeling"));
  auto found = store.find_part(model_id);
  if (!found) return base::Err(found.error());
  OpenPart& part = *found.value();
  auto edit = wait_for_background_regen(part);
  if (!edit) return base::Err(edit.error());

  part::PartDocument document;
  ResultHandle current;
  std::optional<std::filesystem::path> path;
  std::map<std::string, regen::EmbeddedFile> embedded;
  std::uint64_t base_revision = 0;
  {
    std::shared_lock lock(part.state_lock());
    const PartState& s = part.state();
    document = s.document;
    current = s.result;
    path = s.path;
    embedded = s.embedded;
    base_revision = s.revision;
  }
  std::vector<regen::RegenCacheHandle> caches;
  // With an empty list regeneration has no earlier results to take over, which is how force gets
  // each feature computed again.
  if (!force && current && current->regen_cache) caches.push_back(current->regen_cache);
  const regen::PartFiles files =
      make_part_files(path, std::move(embedded), force ? std::make_shared<regen::ImportCache>() : store.imports());

  auto fresh = regenerate_part_guarded(*ops, document, caches, files);
  if (!fresh) return base::Err(std::move(fresh.error()));
  auto result = std::make_shared<const regen::RegenResult>(std::move(fresh.value()));

  RebuiltPart answer;
  {
    std::unique_lock lock(part.state_lock());
    PartState& s = part.state();
    // Must be tested under the exclusive lock: if the copy was taken at revision 3 and an edit has
    // since made it 4, committing would put the older document back over that edit.
    if (operation::current_operation_cancelled() || s.revision != base_revision)
      return base::Err(operation::cancelled_before_commit_error());
    // A rebuild changes what the part shows, not what its file holds: a
    // saved part stays saved.
    const bool clean = s.saved_revision && *s.saved_revision == s.revision;
    // The saved test above has to come before this call, which moves the revision: a part saved at
    // 2 and committed as 3 would otherwise compare as unsaved.
    part.commit(document, result);
    if (clean) s.saved_revision = s.revision;
    answer.report = regen::regen_report(model_id, s.revision, *result);
  }
  answer.document = std::move(document);
  return answer;
}

}  // namespace vantorel::core::document
