#pragma once
// Finding the source model of a drawing: the text that names it (an open
// model id, or a part, assembly or STEP file path, relative paths against an
// optional base folder) becomes an open model's id and kind, reusing a model
// already open from the same file or opening the file.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/result.hpp"
#include "core/document/store/model_store.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::core::document {

// The extension of a path's file name after its last '.', lower-cased for
// ASCII letters; none when the name is missing or "..", has no '.', has its
// only '.' first, or when the extension is not valid UTF-8.
std::optional<std::string> lowered_extension(const std::filesystem::path& path);

// Opens a file as a new model, answering its id.
using SourceFileOpener =
    std::function<base::Result<std::string, operation::OpError>(ModelStore& store, const std::filesystem::path& path)>;

// Opens the file by its extension (parts, assemblies, drawings, STEP files
// imported at the display tolerance 0.05) and answers the new model's id.
// Defined in opening/open_by_extension.cpp: opening a file of any kind sits
// above the lookup, which reaches it only through this default opener.
base::Result<std::string, operation::OpError> open_source_file(ModelStore& store, const std::filesystem::path& path);

// Whether a drawing's source text names a part, assembly or STEP file (by
// its extension) rather than an open model's id.
bool names_source_file(std::string_view text);

struct LocatedSource {
  std::string model_id;
  drawing::SourceKind kind = drawing::SourceKind::kPart;
  friend bool operator==(const LocatedSource&, const LocatedSource&) = default;
};

base::Result<LocatedSource, operation::OpError> locate_drawing_source(
    ModelStore& store, std::string_view text, const std::optional<std::filesystem::path>& base_folder,
    const SourceFileOpener& opener = open_source_file);

// The file path of the open assembly with this id; none for an unknown id,
// another kind of model, or an assembly without a file.
std::optional<std::filesystem::path> assembly_path(const ModelStore& store, const std::string& model_id);

// A path as text for messages and records: invalid UTF-8 replaced.
std::string path_display_text(const std::filesystem::path& path);

}  // namespace vantorel::core::document
