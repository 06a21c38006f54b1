#pragma once
// The files the open models record as their own, and the one lookup that
// every way of opening a file and every save asks: which open model holds
// this file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

// A file an open model records as its own.
struct RecordedFile {
  std::string model_id;
  std::string kind;  // "part", "assembly", "drawing", "imported model"
  std::string name;
  std::filesystem::path path;
  // Changed since it was opened or last saved; an imported model never is.
  bool dirty = false;
};

// Every open model's recorded file, in store order (the order they opened).
// Each model's own lock is taken with the store's list free.
std::vector<RecordedFile> recorded_files(const ModelStore& store);

// Whether two paths name one file: the same file of one device (through
// links, hard ones too), or, where either is not there now, the same path
// once links, "." and ".." are resolved.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// The first open model, in store order, that records `path` as its file,
// leaving out the model `except`; none when no model holds it.
std::optional<RecordedFile> model_of_file(const ModelStore& store,
                                          const std::filesystem::path& path,
                                          std::string_view except = {});

}  // namespace vantorel::core::document
