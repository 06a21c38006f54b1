/*
 * Runs the interference check on the assembly's current regeneration result, taken as a shared
 * pointer under the lock. The loader passed along turns a STEP path into solids through the
 * store's cache when the check asks for it.
 */
#include "core/document/store/interference.hpp"

#include <mutex>
#include <shared_mutex>

#include "core/document/files/file_access.hpp"
#include "core/document/store/part_access.hpp"

namespace vantorel::core::document {

using operation::ErrorCode;
using operation::OpError;

base::Result<assembly::InterferenceReport, OpError> check_interference(
    const ModelStore& store, const std::string& model_id, const std::optional<std::vector<std::string>>& component_ids) {
  auto found = store.find_assembly(model_id);
  if (!found) return base::Err(std::move(found).error());
  std::shared_ptr<const assembly::regen::AssemblyRegenResult> result;
  {
    std::shared_lock lock(found.value()->state_lock);
    result = found.value()->result;
  }
  // With an empty result standing in, requested ids still go through the check below and are
  // refused there as unknown.
  if (!result) {
    assembly::regen::AssemblyRegenResult empty;
    empty.scale = 100.0;  // the size scale of an empty assembly
    result = std::make_shared<const assembly::regen::AssemblyRegenResult>(std::move(empty));
  }

  const assembly::StepModelLoader step_models = [&store](const std::filesystem::path& path) -> regen::ImportedModel {
    auto bytes = read_file_capped(path);
    // Null tells the check that no exact solids can be had from this file; the pair then stays
    // marginal.
    if (!bytes) return nullptr;
    return cached_step_import(store, *bytes);
  };
  auto report = assembly::check_interference(*result, component_ids, store.kernel()->operations(), step_models);
  if (!report) return base::Err(OpError::make(ErrorCode::kBadRequest, std::move(report).error()));
  return std::move(report).value();
}

}  // namespace vantorel::core::document
