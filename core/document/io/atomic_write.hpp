#pragma once
// Writes a file so that readers see either its old content or the whole
// new one, also after a crash and while other programs save it too (the
// mechanics, locking and the kept mode, owner and links are base's
// write_file_atomically): the bytes go to a temporary file
// "<target>.<unique>.tmp" beside the target, are flushed to disk, and the
// temporary file is renamed onto the target; then the folder is flushed.
// Whatever step fails, no temporary file is left behind.
#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::core::document {

// Errors (code io): "cannot write <temporary>.tmp: <reason>" when the
// temporary file cannot be written (it is removed again), "cannot write
// <target>: <reason>" when the target is refused ("the file is read-only",
// "another program is still saving this file", "it is not a regular file",
// "it is a link to <file>, which is not a regular file", "…, which does not
// exist", "…, a file of another type") or the file cannot be put in place.
base::Result<void, operation::OpError> write_atomic(const std::filesystem::path& target, std::string_view bytes);

// Several files that belong together (the sheets of one export): all are
// written to temporary files first and renamed onto their targets only
// when every one was written, so a failure leaves none of them changed and
// no temporary file behind. Errors (code io) name the target whose step
// failed: "cannot write <target>: <reason>".
struct FileToWrite {
  std::filesystem::path target;
  std::string_view bytes;
};
base::Result<void, operation::OpError> write_atomic_files(std::span<const FileToWrite> files);

}  // namespace vantorel::core::document
