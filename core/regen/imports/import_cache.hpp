#pragma once
// The process-wide cache of recently imported models: a repeated import
// with the same key (a text naming the content and the import options)
// reuses the earlier result. It keeps the six most recently inserted
// models; a lookup does not refresh an entry. One lock guards the list for
// the moment of a lookup or an insertion; callers import outside it, so two
// threads missing the same key both import and the later insertion wins.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/api/model_import.hpp"

namespace vantorel::core::regen {

using ImportedModel = kernel::api::ModelImport;

class ImportCache {
 public:
  static constexpr std::size_t kCapacity = 6;

  // Replaces any entry with this key and makes it the newest; the oldest
  // entries beyond the capacity are dropped.
  void insert(std::string key, std::shared_ptr<const ImportedModel> model);
  // The model stored under exactly this key, or null.
  std::shared_ptr<const ImportedModel> get(std::string_view key) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::shared_ptr<const ImportedModel>>> entries_;  // oldest first
};

}  // namespace vantorel::core::regen
