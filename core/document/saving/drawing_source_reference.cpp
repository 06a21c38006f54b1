/*
 * Settles what the copy of a drawing says about its source just before that copy is written. The
 * source model's file is looked up in the store and shortened to a bare name when it shares the
 * target's folder. Without such a file, a reference that already names a model file stands, and
 * any other refuses the save. The open drawing itself is left alone; the save takes the result
 * over once the file is written.
 */
#include "core/document/saving/drawing_source_reference.hpp"

#include <mutex>
#include <shared_mutex>
#include <system_error>

#include "core/document/files/path_names.hpp"
#include "core/document/io/saved_file.hpp"
#include "core/document/store/model_summary.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
using drawing::SourceKind;
using operation::ErrorCode;
using operation::OpError;

// The file the source model was opened from or last saved to; none when it
// never had one or is no longer open.
std::optional<fs::path> source_file(const ModelStore& store, const std::string& id,
                                    SourceKind kind) {
  const auto found = store.find_model(id);
  if (!found) return std::nullopt;
  switch (kind) {
    case SourceKind::kPart:
      // A model of another type than the kind asks for counts as having no file.
      if (const auto* part = std::get_if<std::shared_ptr<OpenPart>>(&found->model)) {
        // The path is copied out while the shared lock is held, so a save recording a new path
        // cannot change it halfway.
        std::shared_lock lock((*part)->state_lock());
        return (*part)->state().path;
      }
      return std::nullopt;
    case SourceKind::kAssembly:
      if (const auto* assembly = std::get_if<std::shared_ptr<OpenAssembly>>(&found->model)) {
        std::shared_lock lock((*assembly)->state_lock);
        return (*assembly)->path;
      }
      return std::nullopt;
    case SourceKind::kStep: {
      const regen::ModelInfo info = model_summary(*found);
      if (info.source_path.empty()) return std::nullopt;
      return fs::path(info.source_path);
    }
  }
  return std::nullopt;
}

// The folder resolved to its canonical absolute form; none when it cannot
// be (missing, unreadable, or no folder at all).
std::optional<fs::path> resolved_folder(const fs::path& folder) {
  if (folder.empty()) return std::nullopt;
  std::error_code error;
  // Resolving links and dots lets two spellings of one folder compare equal, and the error code
  // overload keeps a missing folder from throwing.
  fs::path canonical = fs::canonical(folder, error);
  if (error) return std::nullopt;
  return canonical;
}

std::string reference_to(const fs::path& file, const fs::path& target) {
  if (!final_component(file.native())) return text_lossy(file.native());
  // Two bare names have empty folders, which both resolve to none and compare equal, so
  // "bracket.vtpt" beside "d.vtdrw" stays a name.
  if (resolved_folder(file.parent_path()) == resolved_folder(target.parent_path()))
    return text_lossy(file.filename().native());
  return text_lossy(file.native());
}

// Judges the text alone, without looking for the file: "Gear.STEP" passes, a model id such as "m1"
// does not.
bool names_a_source_file(const std::string& reference) {
  const std::string lowered = ascii_lowercase(reference);
  return lowered.ends_with(".vtpt") || lowered.ends_with(".vtasm") || lowered.ends_with(".step") ||
         lowered.ends_with(".stp");
}

}  // namespace

base::Result<void, OpError> prepare_drawing_source(
    const ModelStore& store, drawing::DrawingDocument& copy,
    const std::optional<std::string>& source_model_id, SourceKind kind, const fs::path& target) {
  const std::optional<fs::path> file =
      source_model_id ? source_file(store, *source_model_id, kind) : std::nullopt;
  if (file) {
    copy.source.model = reference_to(*file, target);
  } else if (!names_a_source_file(copy.source.model)) {
    // A STEP source shares the part's wording.
    const std::string what = kind == SourceKind::kAssembly ? "assembly (.vtasm)" : "part (.vtpt)";
    return base::Err(OpError::with_hint(
        OpError::make(ErrorCode::kBadRequest,
                      "the drawing's source " + what + " has not been saved yet"),
        "save the " + what + " first, then save the drawing"));
  }
  // For a part the copy's kind is left as it came.
  if (kind != SourceKind::kPart) copy.source.kind = kind;
  return {};
}

}  // namespace vantorel::core::document
