#include "core/document/opening/open_drawing.hpp"

#include "core/document/drawings/drawing_source.hpp"
#include "core/document/drawings/source_lookup.hpp"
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

}  // namespace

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

  // A snapshot names its source by a file, or comes with the id its recovered
  // source has now: a bare id in its own text is one of the run that wrote
  // it, which here names another model or none.
  if (from_recovery && !source_override && !part::trim_white_space(document.source.model).empty() &&
      !names_source_file(document.source.model)) {
    const std::string named = document.name.empty() ? std::string() : " \"" + document.name + "\"";
    return base::Err(OpError::with_hint(
        OpError::make(
            ErrorCode::kNotFound,
            "cannot recover the drawing" + named +
                ": its snapshot names the part or assembly it was made from only by its id in the "
                "run that wrote it ('" +
                document.source.model + "'), not by a file"),
        "discard this snapshot; make the drawing again from its part or assembly"));
  }
  const std::string reference = source_override.value_or(document.source.model);
  std::optional<fs::path> base_folder;
  if (path && !path->parent_path().empty()) base_folder = path->parent_path();
  // Any part, assembly or STEP file named by the drawing opens as its source.
  auto found = locate_drawing_source(store, reference, base_folder);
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

  // The recovered source's id of this run, so that every later snapshot and
  // answer names the model the drawing is drawn from.
  if (source_override) document.source.model = found.value().model_id;
  auto entry = std::make_shared<OpenDrawing>();
  entry->id = store.next_model_id();
  entry->path = path;
  entry->document = std::move(document);
  entry->revision = 1;
  if (!from_recovery) entry->saved_revision = 1;
  entry->source_model_id = found.value().model_id;
  entry->source_kind = found.value().kind;
  // The source's warnings are shown with the drawing's first result.
  if (auto loaded = resolve_drawing_source(store, entry); !loaded)
    return base::Err(OpError::make(
        ErrorCode::kGeometry, "cannot project the drawing's source: " + loaded.error().message));
  regen::ModelInfo info = describe_drawing(*entry);
  store.add_model({entry->id, entry});
  return info;
}

}  // namespace vantorel::core::document
