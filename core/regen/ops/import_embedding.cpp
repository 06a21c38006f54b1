/*
 * Walks the working copy's features once and turns each import path that is neither linked nor yet
 * embedded into stored data: resolve, read, key by content, settle the defaults, then rewrite the
 * source and file the bytes. Linked sources take a quieter branch that skips over failures, since
 * there the read serves only the defaults. A failure while embedding returns at once, with earlier
 * sources in the copy already rewritten, so the caller must drop that copy.
 */
#include "core/regen/ops/import_embedding.hpp"

#include <utility>

#include "core/regen/imports/import_source.hpp"
#include "core/regen/imports/step_content_key.hpp"

namespace vantorel::core::regen {

namespace {

bool has_feature(const part::PartDocument& document, const std::string& id) {
  for (const part::Feature& f : document.features)
    if (f.id == id) return true;
  return false;
}

// Sets a default flag that is still unset; a set flag is never changed and
// a flag is never set to false.
void settle_defaults(part::ImportFeature& import, const Bytes& data, const LoadStepForImport& load) {
  // An empty loader, like data that it cannot load, leaves both flags as they were.
  if (!load) return;
  const auto traits = load(data);
  if (!traits) return;
  if (traits->hides_bodies && !import.skip_hidden) import.skip_hidden = true;
  if (traits->needs_placing && !import.placed) import.placed = true;
}

base::Result<Bytes, std::string> read_bytes(const PartFiles& files, const std::filesystem::path& path) {
  // Calling an empty std::function would throw, so this case becomes an ordinary error.
  if (!files.read_file) return base::Err(std::string("files cannot be read here"));
  return files.read_file(path);
}

}  // namespace

base::Result<std::vector<NewStoredFile>, operation::OpError> embed_import_sources(
    AppliedOps& applied, const part::PartDocument& snapshot, PartFiles& files, const LoadStepForImport& load) {
  std::vector<NewStoredFile> added;
  for (part::Feature& feature : applied.document.features) {
    auto* import = part::feature_body<part::ImportFeature>(feature.kind);
    if (import == nullptr || !import->source.path) continue;
    const std::string path = *import->source.path;
    const bool unsettled = !import->skip_hidden || !import->placed;

    if (import->source.link.value_or(false)) {
      // A feature found in the snapshot is not new: its unset flags stay unset and its file is not
      // read.
      if (import->source.embedded || !unsettled || has_feature(snapshot, feature.id)) continue;
      auto resolved = resolve_import_path(files, path);
      if (!resolved) continue;
      auto bytes = read_bytes(files, resolved.value());
      if (bytes) settle_defaults(*import, bytes.value(), load);
      continue;
    }
    if (import->source.embedded) continue;

    const auto fail = [&](std::string reason) {
      operation::OpError e = operation::OpError::make(operation::ErrorCode::kBadRequest,
                                                      "feature '" + feature.id + "': " + std::move(reason));
      e.hint = "nothing was applied; give an existing STEP file (absolute path)";
      e.feature_id = feature.id;
      // The index stays unset when no operation of the batch touched the feature.
      if (auto touched = applied.touched.find(feature.id); touched != applied.touched.end())
        e.op_index = touched->second;
      return e;
    };
    auto resolved = resolve_import_path(files, path);
    if (!resolved) return base::Err(fail(std::move(resolved.error())));
    auto bytes = read_bytes(files, resolved.value());
    if (!bytes) return base::Err(fail("cannot read " + resolved.value().string() + ": " + bytes.error()));
    // A successful read may carry a null pointer; it counts as an empty file, so the dereference
    // below holds.
    const Bytes data = bytes.value() ? bytes.value() : std::make_shared<const std::vector<std::uint8_t>>();
    std::string key = step_content_key(*data);
    if (unsettled) settle_defaults(*import, data, load);
    std::string name = import->source.name ? *import->source.name : source_file_name(resolved.value());

    import->source.embedded = key;
    import->source.path.reset();
    import->source.name = name;
    import->source.link.reset();
    // Equal content gives one key: the map keeps the later name, while the list gets an entry per
    // source. The key is copied here because the next line moves it.
    files.embedded.insert_or_assign(key, EmbeddedFile{name, data});
    added.push_back(NewStoredFile{std::move(key), std::move(name), data});
  }
  return added;
}

}  // namespace vantorel::core::regen
