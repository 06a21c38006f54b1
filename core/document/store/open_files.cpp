/*
 * Finds which open model holds a file by comparing paths. The lookup gathers a fresh list of the
 * recorded files, then tests its entries in order until one names the same file. No model's lock
 * is held while the file system is asked, so the answer is a snapshot that a later save can
 * outdate.
 */
#include "core/document/store/open_files.hpp"

#include <system_error>
#include <variant>

namespace vantorel::core::document {

namespace fs = std::filesystem;

namespace {

// With no saved revision a model is dirty whatever its revision; with 7 saved, only 7 counts as
// unchanged.
bool changed(std::uint64_t revision, const std::optional<std::uint64_t>& saved) {
  return !saved || *saved != revision;
}

fs::path resolved_or_normal(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? path.lexically_normal() : resolved;
}

}  // namespace

std::vector<RecordedFile> recorded_files(const ModelStore& store) {
  std::vector<OpenModel> models;
  // The copies share ownership through their pointers, so a model closed meanwhile stays alive
  // while it is read below.
  store.visit_models([&](const OpenModel& m) { models.push_back(m); });
  std::vector<RecordedFile> files;
  for (const OpenModel& m : models) {
    const auto add = [&](std::string kind, const std::string& name,
                         const std::optional<fs::path>& path, bool dirty) {
      // A model without a path is left out, so the list can be shorter than the store's.
      if (path && !path->empty()) files.push_back({m.id, std::move(kind), name, *path, dirty});
    };
    if (const auto* part = std::get_if<std::shared_ptr<OpenPart>>(&m.model)) {
      std::shared_lock lock((*part)->state_lock());
      const PartState& s = (*part)->state();
      add("part", s.document.name, s.path, changed(s.revision, s.saved_revision));
    } else if (const auto* assembly = std::get_if<std::shared_ptr<OpenAssembly>>(&m.model)) {
      std::shared_lock lock((*assembly)->state_lock);
      add("assembly", (*assembly)->document.name, (*assembly)->path,
          changed((*assembly)->revision, (*assembly)->saved_revision));
    } else if (const auto* drawing = std::get_if<std::shared_ptr<OpenDrawing>>(&m.model)) {
      std::shared_lock lock((*drawing)->document_lock);
      add("drawing", (*drawing)->document.name, (*drawing)->path,
          changed((*drawing)->revision, (*drawing)->saved_revision));
    } else if (const auto* import = std::get_if<std::shared_ptr<OpenImport>>(&m.model)) {
      add("imported model", (*import)->name, (*import)->source, false);
    }
  }
  return files;
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::exists(a, error) && fs::exists(b, error)) {
    const bool same = fs::equivalent(a, b, error);
    // A failed comparison falls through to the resolved paths instead of counting as different.
    if (!error) return same;
  }
  return resolved_or_normal(a) == resolved_or_normal(b);
}

std::optional<RecordedFile> model_of_file(const ModelStore& store, const fs::path& path,
                                          std::string_view except) {
  for (RecordedFile& file : recorded_files(store)) {
    // The id is tested first, which spares the excluded model's file system queries.
    if (file.model_id != except && same_file(file.path, path)) return std::move(file);
  }
  return std::nullopt;
}

}  // namespace vantorel::core::document
