/*
 * Turns a format name into an enum value by lower-casing a copy and comparing it with the known
 * names. The mesh parser answers an unknown name with an error, the drawing parser with nullopt.
 */
#include "core/document/values/export_format.hpp"

#include <string>

#include "core/part/material/white_space.hpp"

namespace vantorel::core::document {

base::Result<MeshExportFormat, operation::OpError> parse_export_format(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Works byte by byte on A to Z, so the result doesn't depend on the locale and the bytes of
    // UTF-8 letters pass unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "step" || lower == "stp") return MeshExportFormat::kStep;
  if (lower == "stl") return MeshExportFormat::kStl;
  if (lower == "3mf") return MeshExportFormat::k3mf;
  if (lower == "obj") return MeshExportFormat::kObj;
  return base::Err(operation::OpError::make(
      operation::ErrorCode::kBadRequest,
      "unknown export format '" + lower + "' (use \"step\", \"stl\", \"3mf\" or \"obj\")"));
}

}  // namespace vantorel::core::document

namespace vantorel::core::document {

std::optional<DrawingExportFormat> parse_drawing_export_format(std::string_view text) {
  // Trimming comes first, so " PDF " matches while "p df" keeps its inner space and doesn't.
  std::string lower(part::trim_white_space(text));
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "pdf") return DrawingExportFormat::kPdf;
  if (lower == "dxf") return DrawingExportFormat::kDxf;
  if (lower == "svg") return DrawingExportFormat::kSvg;
  return std::nullopt;
}

}  // namespace vantorel::core::document
