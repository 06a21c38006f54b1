/*
 * Turns the text naming a drawing's source into an open model's id and kind, trying an open id
 * first, then a model already held for the file, and the opener last. File names are judged by
 * extension alone, through one helper that both the lookup and the test for file-like text use, so
 * a new file type must be added in both places. Nothing is kept between calls: open models live in
 * the ModelStore passed in, and failures come back as an OpError.
 */
#include "core/document/drawings/source_lookup.hpp"

#include <system_error>
#include <variant>

#include "base/utf8.hpp"
#include "core/document/store/open_files.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::document {

namespace {

using operation::ErrorCode;
using operation::OpError;

// The kind of model a drawing source of this kind must be.
std::string_view recorded_kind(drawing::SourceKind kind) {
  // These words are compared with the kind model_of_file reports; if the spellings differ, an open
  // file is not reused and the lookup goes on to the opener.
  if (kind == drawing::SourceKind::kPart) return "part";
  if (kind == drawing::SourceKind::kAssembly) return "assembly";
  return "imported model";
}

}  // namespace

std::string path_display_text(const std::filesystem::path& path) { return base::lossy_utf8(path.native()); }

std::optional<std::string> lowered_extension(const std::filesystem::path& path) {
  // Taking the last component first keeps a dot in a folder's name out of it: "a.b/plan" has no
  // extension.
  const std::string name = path.filename().native();
  if (name.empty() || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  // A trailing dot gives an empty extension, not none: in "x." the dot is at 1 and substr(2) is
  // "".
  std::string ext = name.substr(dot + 1);
  if (!base::is_valid_utf8(ext)) return std::nullopt;
  for (char& c : ext) {
    // Bytes of multi-byte UTF-8 characters lie outside A to Z, so they stay as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

bool names_source_file(std::string_view text) {
  const std::optional<std::string> ext =
      lowered_extension(std::filesystem::path(std::string(part::trim_white_space(text))));
  // An absent extension equals none of these, so such text counts as an id.
  return ext == "vtpt" || ext == "vtasm" || ext == "stp" || ext == "step";
}

base::Result<LocatedSource, OpError> locate_drawing_source(ModelStore& store, std::string_view text,
                                                           const std::optional<std::filesystem::path>& base_folder,
                                                           const SourceFileOpener& opener) {
  const std::string trimmed(part::trim_white_space(text));
  if (trimmed.empty())
    return base::Err(OpError::make(ErrorCode::kBadRequest,
                                   "missing 'source' (a part, assembly or STEP model id, or a file path)"));
  if (const auto model = store.find_model(trimmed)) {
    if (std::holds_alternative<std::shared_ptr<OpenDrawing>>(model->model))
      return base::Err(OpError::make(ErrorCode::kBadRequest,
                                     "model '" + trimmed + "' is a drawing; draw its source model instead"));
    if (std::holds_alternative<std::shared_ptr<OpenImport>>(model->model))
      return LocatedSource{trimmed, drawing::SourceKind::kStep};
    if (std::holds_alternative<std::shared_ptr<OpenAssembly>>(model->model))
      return LocatedSource{trimmed, drawing::SourceKind::kAssembly};
    // Whatever is none of the three kinds above is answered as a part; a further kind of model
    // needs its own test before this.
    return LocatedSource{trimmed, drawing::SourceKind::kPart};
  }

  std::filesystem::path path(trimmed);
  // Without a base folder a relative path stays relative, and the file system resolves it against
  // the working directory.
  if (base_folder && !path.is_absolute()) path = *base_folder / path;
  const std::optional<std::string> ext = lowered_extension(path);
  drawing::SourceKind kind;
  if (ext == "vtpt") kind = drawing::SourceKind::kPart;
  else if (ext == "vtasm") kind = drawing::SourceKind::kAssembly;
  else if (ext == "stp" || ext == "step") kind = drawing::SourceKind::kStep;
  else
    return base::Err(OpError::with_hint(
        OpError::make(ErrorCode::kUnsupported, "drawings are made from parts (.vtpt), assemblies (.vtasm) or STEP "
                                               "files, not ." + ext.value_or("") + " files"),
        "open or create a Vantorel part or assembly"));

  // The lookup every open of a file uses: one file is one open model.
  if (const auto held = model_of_file(store, path); held && held->kind == recorded_kind(kind))
    return LocatedSource{held->model_id, kind};

  // With an error code, exists answers false instead of throwing, so a path that cannot be
  // examined ends in kNotFound, as a directory does.
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec)) {
    auto opened = opener(store, path);
    if (!opened) return base::Err(std::move(opened.error()));
    // The kind is the one read from the extension, not asked of the opened model.
    return LocatedSource{std::move(opened).value(), kind};
  }
  return base::Err(OpError::with_hint(
      OpError::make(ErrorCode::kNotFound,
                    "no open model '" + trimmed + "' and no file at " + path_display_text(path)),
      "pass the modelId of an open part / assembly / STEP model, or a file path"));
}

std::optional<std::filesystem::path> assembly_path(const ModelStore& store, const std::string& model_id) {
  const auto model = store.find_model(model_id);
  if (!model) return std::nullopt;
  const auto* assembly = std::get_if<std::shared_ptr<OpenAssembly>>(&model->model);
  if (assembly == nullptr) return std::nullopt;
  return (*assembly)->path;
}

}  // namespace vantorel::core::document
