#pragma once
// Writing a file the user named (an export, a saved document): the bytes go
// through the atomic write, and every failure names the file the user
// chose.
#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::core::document {

// "cannot write <path>: <reason>" (code io), <path> always the target: the
// target is untouched then (a temporary file that could not be completed
// may stay behind; one whose rename failed is removed).
base::Result<void, operation::OpError> write_output_file(const std::filesystem::path& path,
                                                         std::string_view bytes);

}  // namespace vantorel::core::document
