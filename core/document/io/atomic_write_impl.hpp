#pragma once
// The system calls behind write_atomic (base's table), so that tests can
// watch their order and make single calls fail or write short.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/atomic_file.hpp"
#include "base/result.hpp"
#include "core/document/io/atomic_write.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::core::document::io_detail {

using FileCalls = base::FileCalls;

inline const FileCalls& system_file_calls() { return base::system_file_calls(); }

// Which file a failure before the rename names: the temporary file
// (write_atomic) or the target the user chose (write_output_file).
enum class FailureNames : std::uint8_t { kTemporaryFile, kTarget };

base::Result<void, operation::OpError> write_atomic_with(const FileCalls& calls, const std::filesystem::path& target,
                                                         std::string_view bytes,
                                                         FailureNames names = FailureNames::kTemporaryFile);

base::Result<void, operation::OpError> write_atomic_files_with(const FileCalls& calls, std::span<const FileToWrite> files);

}  // namespace vantorel::core::document::io_detail
