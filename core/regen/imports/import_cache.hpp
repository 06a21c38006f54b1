#pragma once
// The most recently imported STEP models, shared by every document of the
// running program, so that a repeated import of the same content (each
// regeneration of a part with an import feature, opening a STEP file,
// rebuilding a component) reuses the earlier result.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kernel/api/model_import.hpp"

namespace vantorel::core::regen {

using ImportedModel = std::shared_ptr<const kernel::api::StepImportResult>;

class ImportCache {
 public:
  // Large models are held whole: a few entries bound the memory.
  static constexpr std::size_t kCapacity = 6;

  // Makes {key, model} the newest entry, replacing one of the same key and
  // dropping the oldest beyond the capacity.
  void insert(std::string key, ImportedModel model);
  // The model stored under exactly this key, or none. A lookup does not
  // make an entry newer: eviction goes by insertion age.
  ImportedModel get(const std::string& key) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, ImportedModel>> entries_;  // oldest first
};

}  // namespace vantorel::core::regen
