#pragma once
// Reading an input file whole (documents, STEP and DXF inputs) with the
// document core's errors.
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::core::document {

// "cannot read <path>: <reason>" (not_found for a missing file, io
// otherwise; the path shown with U+FFFD for bytes that are not text), or
// "the file is larger than 512 MB" (bad_request).
base::Result<std::vector<std::uint8_t>, operation::OpError> read_input_file(const std::string& path);

}  // namespace vantorel::core::document
