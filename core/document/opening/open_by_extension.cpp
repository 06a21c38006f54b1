#include "core/document/opening/open_by_extension.hpp"

#include <mutex>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "base/freed_memory.hpp"
#include "core/document/drawings/source_lookup.hpp"
#include "core/document/files/input_file.hpp"
#include "core/document/files/part_file.hpp"
#include "core/document/files/path_names.hpp"
#include "core/document/io/saved_file.hpp"
#include "core/document/opening/import_step.hpp"
#include "core/document/opening/open_drawing.hpp"
#include "core/document/store/model_summary.hpp"
#include "core/document/store/open_files.hpp"
#include "core/document/store/part_opening.hpp"
#include "core/part/checks/document_checks.hpp"

namespace vantorel::core::document {
namespace {

using operation::ErrorCode;
using operation::OpError;

constexpr std::string_view kOpenableHint =
    "Vantorel opens STEP files (.step, .stp), Vantorel parts (.vtpt), assemblies (.vtasm) and "
    "drawings (.vtdrw)";

base::Result<regen::ModelInfo, OpError> summary_of(const ModelStore& store,
                                                   const base::Result<std::string, OpError>& id) {
  if (!id) return base::Err(id.error());
  return describe_model(store, id.value());
}

base::Result<PartFile, OpError> read_part_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  auto parsed = parse_part_file(bytes);
  if (!parsed)
    return base::Err(OpError::make(
        ErrorCode::kParse,
        text_lossy(path.native()) + " is not a valid Vantorel part: " + parsed.error()));
  return std::move(parsed).value();
}

base::Result<regen::ModelInfo, OpError> open_read_part(ModelStore& store, const std::filesystem::path& path,
                                                       PartFile file) {
  if (!store.use_geometry_cache()) file.geometry_cache.reset();
  return summary_of(
      store, open_part_file(store, std::move(file.document), path, false, std::move(file.embedded),
                            std::move(file.geometry_cache)));
}

base::Result<regen::ModelInfo, OpError> open_part_bytes(ModelStore& store,
                                                        const std::filesystem::path& path,
                                                        std::span<const std::uint8_t> bytes) {
  auto file = read_part_bytes(path, bytes);
  if (!file) return base::Err(std::move(file).error());
  return open_read_part(store, path, std::move(file).value());
}

base::Result<regen::ModelInfo, OpError> open_assembly_bytes(ModelStore& store,
                                                            const std::filesystem::path& path,
                                                            std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto document = assembly::AssemblyDocument::deserialize(text);
  if (!document) {
    const base::json::Error& e = document.error();
    return base::Err(OpError::make(
        ErrorCode::kParse, text_lossy(path.native()) + " is not a valid Vantorel assembly: " +
                               part::format_document_error(e.message, e.line, e.column)));
  }
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(path, error);
  if (error) canonical = path;
  return summary_of(store, open_assembly(store, std::move(document.value()), canonical, false));
}

// A file saved again and again while it is opened is given up after this
// many reads.
constexpr int kOpenReads = 3;

// The open model that holds the file, answered in place of a second copy:
// two models of one file could each be saved over the other's work.
base::Result<regen::ModelInfo, OpError> the_open_one(const ModelStore& store,
                                                     const std::string& id) {
  auto info = describe_model(store, id);
  if (info) info.value().already_open = true;
  return info;
}

// The open model of an earlier file at this path, told that the file there
// now differs: its unsaved changes stay the user's, and a save over the new
// file asks first.
base::Result<regen::ModelInfo, OpError> the_open_one_of_another_file(const ModelStore& store,
                                                                     const std::string& id) {
  auto info = the_open_one(store, id);
  if (info) info.value().file_changed = true;
  return info;
}

bool dirty_now(const ModelStore& store, const std::string& id) {
  for (const RecordedFile& file : recorded_files(store))
    if (file.model_id == id) return file.dirty;
  return false;
}

}  // namespace

base::Result<regen::ModelInfo, OpError> open_by_extension(ModelStore& store,
                                                          const std::filesystem::path& path,
                                                          std::span<const std::uint8_t> bytes,
                                                          double tolerance) {
  const std::string extension = ascii_lowercase(path_extension(path).value_or(""));
  if (extension == "vtdrw") {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return open_drawing(store, text, path, std::nullopt, false);
  }
  if (extension == "vtasm") return open_assembly_bytes(store, path, bytes);
  if (extension == "vtpt") return open_part_bytes(store, path, bytes);
  return import_step(store, path, bytes, tolerance);
}

base::Result<regen::ModelInfo, OpError> open_file(ModelStore& store,
                                                  const std::filesystem::path& path,
                                                  double tolerance) {
  return open_file(store, path, tolerance, {});
}

base::Result<regen::ModelInfo, OpError> open_file(ModelStore& store, const std::filesystem::path& path,
                                                  double tolerance, const std::function<void()>& after_read) {
  const std::string extension = ascii_lowercase(path_extension(path).value_or(""));
  if (extension != "step" && extension != "stp" && extension != "vtpt" && extension != "vtasm" &&
      extension != "vtdrw")
    return base::Err(OpError::with_hint(
        OpError::make(ErrorCode::kUnsupported, "unsupported file type '." + extension + "'"),
        kOpenableHint));
  // An open model of the file is answered, unless another program has put
  // a different file at the path since the model read or wrote it: then a
  // model without unsaved changes gives way to the file read again, and one
  // with changes stays as it is, marked so.
  std::string stale;
  if (const auto held = model_of_file(store, path)) {
    if (!store.file_changed_since(held->model_id, path)) return the_open_one(store, held->model_id);
    if (held->dirty) return the_open_one_of_another_file(store, held->model_id);
    stale = held->model_id;
  }
  for (int read = 1;; ++read) {
    const std::optional<FileStamp> before = file_stamp_now(path);
    auto bytes = read_input_file(path.native());
    if (!bytes) return base::Err(std::move(bytes).error());
    const bool read_whole_file = before && file_stamp_now(path) == before;
    // Kept with the model, so that the same bytes under another stamp later
    // count as the file it read.
    const std::string content_key = file_content_key(std::span<const std::uint8_t>(bytes.value()));
    if (after_read) after_read();
    auto opened = [&]() -> base::Result<regen::ModelInfo, OpError> {
      if (extension != "vtpt") return open_by_extension(store, path, bytes.value(), tolerance);
      // The file's text goes once the part is read from it: the part's
      // regeneration that follows would otherwise hold it beside its own
      // figures for nothing (a saved sketch's text is several times the
      // records read from it).
      const std::size_t text_bytes = bytes.value().size();
      auto file = read_part_bytes(path, bytes.value());
      std::vector<std::uint8_t>().swap(bytes.value());
      if (!file) return base::Err(std::move(file).error());
      // The text and the value tree it was read through are several times
      // the part's records, freed now; glibc keeps such pages resident
      // unless asked, so without this the whole regeneration, and the
      // page's first read of the document after it, sat on top of them.
      base::give_back_freed_memory(base::Freed::kText, text_bytes);
      auto read = open_read_part(store, path, std::move(file).value());
      // The regeneration's workers freed as much again across their arenas.
      base::give_back_freed_memory(base::Freed::kText, text_bytes);
      return read;
    }();
    if (!opened) return opened;
    std::optional<std::string> first;
    bool stale_changed = false;
    bool keep = false;
    {
      // A save holds this lock from its check that no other model records
      // the file to its record of it: once the new model is recorded here,
      // a save to this file is refused, and one that began earlier has put
      // its file in place by now, which the model must then hold instead.
      std::lock_guard saving(store.saving_lock());
      // Of two opens of one file that ran side by side, the model that
      // opened first stays; under this lock each sees the same first one.
      const auto held = model_of_file(store, path, stale);
      if (held && held->model_id != opened.value().model_id) first = held->model_id;
      // The earlier model took a change while the file was read: it stays.
      stale_changed = !stale.empty() && dirty_now(store, stale);
      keep = !first && !stale_changed && read_whole_file && file_stamp_now(path) == before;
      if (keep)
        store.set_known_file(opened.value().model_id, path, KnownFile{*before, content_key, {}});
    }
    if (keep) {
      if (!stale.empty()) {
        (void)store.close_model(stale);
        opened.value().replaced_model_id = stale;
      }
      return opened;
    }
    (void)store.close_model(opened.value().model_id);
    if (stale_changed) return the_open_one_of_another_file(store, stale);
    if (first) return the_open_one(store, *first);
    if (read == kOpenReads)
      return base::Err(OpError::make(ErrorCode::kIo, "cannot open " + text_lossy(path.native()) +
                                                         ": it was replaced while it was being opened; open it again"));
  }
}

// Declared with the drawing source lookup, which opens a source file through
// it unless its caller hands in another opener; defined here, beside the
// opening by extension it is, since opening a drawing file looks up its
// source in turn.
base::Result<std::string, OpError> open_source_file(ModelStore& store, const std::filesystem::path& path) {
  auto opened = open_file(store, path, 0.05);
  if (!opened) return base::Err(std::move(opened.error()));
  return std::move(opened.value().model_id);
}

}  // namespace vantorel::core::document
