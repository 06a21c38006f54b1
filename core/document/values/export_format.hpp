#pragma once
// The export format a user or client names, in any letter case.
#include <cstdint>
#include <string_view>

#include "base/result.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::core::document {

enum class MeshExportFormat : std::uint8_t { kStep, kStl, k3mf, kObj };

// "step"/"stp", "stl", "3mf" or "obj", ASCII letters in any case, nothing
// trimmed; otherwise bad_request naming the lower-cased text.
base::Result<MeshExportFormat, operation::OpError> parse_export_format(std::string_view text);

}  // namespace vantorel::core::document
