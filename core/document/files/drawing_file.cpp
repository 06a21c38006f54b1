#include "core/document/files/drawing_file.hpp"

#include "core/document/files/part_file.hpp"
#include "core/document/io/atomic_write.hpp"
#include "core/part/non_finite.hpp"

namespace vantorel::core::document {

using drawing::DrawingDocument;

std::string drawing_file_schema(const DrawingDocument& document) {
  const std::string needed = DrawingDocument::storage_schema(document);
  return needed == drawing::kDrawingSchemaV2 ? needed : document.schema;
}

base::Result<std::string, operation::OpError> write_drawing_file(const DrawingDocument& document) {
  std::string text;
  const std::string schema = drawing_file_schema(document);
  if (schema == document.schema) {
    text = DrawingDocument::write_json(document);
  } else {
    DrawingDocument raised = document;
    raised.schema = schema;
    text = DrawingDocument::write_json(raised);
  }
  // The writer spells a non-finite number null, which the reader refuses:
  // the drawing would be saved but never open again. Null stands for
  // nothing else in the text (unset members are left out).
  if (auto field = part::find_null_path(text)) {
    return base::Err(operation::OpError::make(operation::ErrorCode::kBadRequest, non_finite_save_error(*field)));
  }
  text += '\n';
  return text;
}

base::Result<void, operation::OpError> save_drawing_file(const std::filesystem::path& path,
                                                         const DrawingDocument& document) {
  auto text = write_drawing_file(document);
  if (!text) return base::Err(std::move(text).error());
  return write_atomic(path, text.value());
}

}  // namespace vantorel::core::document
