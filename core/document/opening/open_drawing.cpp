#include "core/document/opening/open_drawing.hpp"

#include <system_error>

#include "core/document/files/path_names.hpp"
#include "core/document/io/saved_file.hpp"
#include "core/document/opening/open_by_extension.hpp"
#include "core/document/store/model_summary.hpp"
#include "core/part/checks/document_checks.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
using drawing::SourceKind;
using operation::ErrorCode;
using operation::OpError;

std::string_view kind_phrase(SourceKind kind) {
  switch (kind) {
    case SourceKind::kPart:
      return "a part";
    case SourceKind::kAssembly:
      return "an assembly";
    case SourceKind::kStep:
      return "a STEP model";
  }
  return "a part";
}

std::optional<SourceKind> kind_of(const OpenModel& model) {
  if (std::holds_alternative<std::shared_ptr<OpenPart>>(model.model)) return SourceKind::kPart;
  if (std::holds_alternative<std::shared_ptr<OpenAssembly>>(model.model))
    return SourceKind::kAssembly;
  if (std::holds_alternative<std::shared_ptr<OpenImport>>(model.model)) return SourceKind::kStep;
  return std::nullopt;
}

fs::path canonical_or_same(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  return error ? path : canonical;
}

}  // namespace

base::Result<DrawingSourceHooks::Found, OpError> find_drawing_source(
    ModelStore& store, const std::string& reference, const std::optional<fs::path>& base_folder) {
  const std::string text(part::trim_white_space(reference));
  if (text.empty())
    return base::Err(
        OpError::make(ErrorCode::kBadRequest,
                      "missing 'source' (a part, assembly or STEP model id, or a file path)"));
  if (auto open = store.find_model(text)) {
    if (auto kind = kind_of(*open)) return DrawingSourceHooks::Found{text, *kind};
    return base::Err(
        OpError::make(ErrorCode::kBadRequest,
                      "model '" + text + "' is a drawing; draw its source model instead"));
  }
  fs::path path(text);
  if (base_folder && !path.is_absolute()) path = *base_folder / path;
  const std::string extension = ascii_lowercase(path_extension(path).value_or(""));
  SourceKind kind = SourceKind::kStep;
  if (extension == "vtpt") {
    kind = SourceKind::kPart;
  } else if (extension == "vtasm") {
    kind = SourceKind::kAssembly;
  } else if (extension != "stp" && extension != "step") {
    return base::Err(OpError::with_hint(
        OpError::make(
            ErrorCode::kUnsupported,
            "drawings are made from parts (.vtpt), assemblies (.vtasm) or STEP files, not ." +
                extension + " files"),
        "open or create a Vantorel part or assembly"));
  }
  const fs::path canonical = canonical_or_same(path);
  for (const regen::ModelInfo& info : summarize_open_models(store)) {
    const bool same_kind =
        (kind == SourceKind::kPart && info.kind == regen::ModelKind::kPart) ||
        (kind == SourceKind::kAssembly && info.kind == regen::ModelKind::kAssembly) ||
        (kind == SourceKind::kStep && info.kind == regen::ModelKind::kImported);
    if (same_kind && !info.source_path.empty() &&
        canonical_or_same(fs::path(info.source_path)) == canonical)
      return DrawingSourceHooks::Found{info.model_id, kind};
  }
  std::error_code error;
  if (fs::exists(path, error) && !fs::is_directory(path, error)) {
    auto opened = open_file(store, path, 0.05);
    if (!opened) return base::Err(std::move(opened).error());
    return DrawingSourceHooks::Found{opened.value().model_id, kind};
  }
  return base::Err(OpError::with_hint(
      OpError::make(ErrorCode::kNotFound,
                    "no open model '" + text + "' and no file at " + text_lossy(path.native())),
      "pass the modelId of an open part / assembly / STEP model, or a file path"));
}

base::Result<regen::ModelInfo, OpError> open_drawing(
    ModelStore& store, std::string_view text, const std::optional<fs::path>& path,
    const std::optional<std::string>& source_override, bool from_recovery) {
  const std::string label =
      path ? text_lossy(path->native()) : std::string("the recovery snapshot");
  auto read = drawing::DrawingDocument::deserialize(text);
  if (!read) {
    const auto& e = read.error();
    return base::Err(OpError::make(ErrorCode::kParse,
                                   label + " is not a valid Vantorel drawing: " +
                                       part::format_document_error(e.message, e.line, e.column)));
  }
  drawing::DrawingDocument& document = read.value();
  if (document.schema != drawing::kDrawingSchemaV1 && document.schema != drawing::kDrawingSchemaV2)
    return base::Err(OpError::with_hint(
        OpError::make(ErrorCode::kParse, "unsupported drawing schema '" + document.schema + "'"),
        "this drawing was made by a newer Vantorel version"));
  if (auto invalid = drawing::DrawingDocument::validate(document))
    return base::Err(OpError::make(ErrorCode::kParse, *invalid));

  const std::string reference = source_override.value_or(document.source.model);
  std::optional<fs::path> base_folder;
  if (path && !path->parent_path().empty()) base_folder = path->parent_path();
  const auto hooks = store.drawing_source_hooks();
  auto found = hooks && hooks->locate ? hooks->locate(store, reference, base_folder)
                                      : find_drawing_source(store, reference, base_folder);
  if (!found) {
    OpError e = OpError::make(found.error().code,
                              "cannot open the drawing's source: " + found.error().message);
    return base::Err(OpError::with_hint(
        std::move(e), "the drawing refers to '" + document.source.model +
                          "'; keep the source next to the drawing or fix 'source.model'"));
  }
  if (document.source.kind && *document.source.kind != found.value().kind)
    return base::Err(
        OpError::make(ErrorCode::kParse, "the drawing's source should be " +
                                             std::string(kind_phrase(*document.source.kind)) +
                                             " but '" + document.source.model + "' is " +
                                             std::string(kind_phrase(found.value().kind))));

  auto entry = std::make_shared<OpenDrawing>();
  entry->id = store.next_model_id();
  entry->path = path;
  entry->document = std::move(document);
  entry->revision = 1;
  if (!from_recovery) entry->saved_revision = 1;
  entry->source_model_id = found.value().model_id;
  entry->source_kind = found.value().kind;
  if (hooks && hooks->load) {
    // The source's warnings are shown with the drawing's first result.
    if (auto loaded = hooks->load(store, entry); !loaded)
      return base::Err(OpError::make(
          ErrorCode::kGeometry, "cannot project the drawing's source: " + loaded.error().message));
  }
  regen::ModelInfo info = describe_drawing(*entry);
  store.add_model({entry->id, entry});
  return info;
}

}  // namespace vantorel::core::document
