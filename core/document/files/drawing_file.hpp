#pragma once
// The drawing file (".vtdrw"): the drawing's pretty JSON and one line
// feed, stored under the newer schema text once the drawing uses anything
// only that version describes.
#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "core/drawing/records/drawing_document.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::core::document {

// The schema a save stores: version 2 when the drawing needs it, else the
// text it already holds (a drawing read as version 2 is never lowered).
std::string drawing_file_schema(const drawing::DrawingDocument& document);

// The file's text, the document's schema raised as drawing_file_schema
// says. Refused (code bad_request): a number that could not be read back
// ("cannot save: views[0].explode is not a finite number; give it a value
// and save again").
base::Result<std::string, operation::OpError> write_drawing_file(const drawing::DrawingDocument& document);

// write_drawing_file's text put in place through the atomic write; on any
// refusal the old file stays.
base::Result<void, operation::OpError> save_drawing_file(const std::filesystem::path& path,
                                                         const drawing::DrawingDocument& document);

}  // namespace vantorel::core::document
