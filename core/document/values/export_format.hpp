#pragma once
// The export format a user or client names, in any letter case.
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::core::document {

enum class MeshExportFormat : std::uint8_t { kStep, kStl, k3mf, kObj };

// "step"/"stp", "stl", "3mf" or "obj", ASCII letters in any case, nothing
// trimmed; otherwise bad_request naming the lower-cased text.
base::Result<MeshExportFormat, operation::OpError> parse_export_format(std::string_view text);

}  // namespace vantorel::core::document

namespace vantorel::core::document {

enum class DrawingExportFormat : std::uint8_t { kPdf, kDxf, kSvg };

// "pdf", "dxf" or "svg" after trimming Unicode white space and lower-casing
// ASCII letters; none for anything else, empty text included.
std::optional<DrawingExportFormat> parse_drawing_export_format(std::string_view text);

}  // namespace vantorel::core::document
