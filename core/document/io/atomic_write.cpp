#include "core/document/io/atomic_write.hpp"

#include <cstring>
#include <string>
#include <vector>

#include "core/document/io/atomic_write_impl.hpp"
#include "core/document/io/saved_file.hpp"

namespace vantorel::core::document {
namespace io_detail {
namespace {

std::string reason(const base::AtomicWriteFailure& failure) {
  using Refusal = base::AtomicWriteFailure::Refusal;
  const std::string link = "it is a link to " + text_lossy(failure.link_end.native());
  switch (failure.refusal) {
    case Refusal::kBusy:
      return "another program is still saving this file";
    case Refusal::kReadOnly:
      return "the file is read-only";
    case Refusal::kNotRegularFile:
      return failure.link_end.empty() ? std::string("it is not a regular file") : link + ", which is not a regular file";
    case Refusal::kLinkToNothing:
      return link + ", which does not exist";
    case Refusal::kLinkToOtherFormat:
      return link + ", a file of another type";
    case Refusal::kNone:
      break;
  }
  return std::strerror(failure.error);
}

}  // namespace

// The mechanics live in base (the MCP program writes its reports the same
// way); here a failure becomes the document layer's io error.
base::Result<void, operation::OpError> write_atomic_with(const FileCalls& calls, const std::filesystem::path& target,
                                                         std::string_view bytes, FailureNames names) {
  // A failed save leaves nothing of itself beside the target: a partial
  // temporary file would only be clutter the user has to clean up.
  const auto failure = base::write_file_atomically(calls, target, bytes, base::FailedTemporary::kRemove);
  if (!failure) return {};
  // A failure before any temporary file existed (the target refused or
  // locked by another save) is the target's.
  const bool names_target = failure->step == base::AtomicWriteFailure::Step::kPlacing ||
                            names == FailureNames::kTarget || failure->temporary.empty() ||
                            failure->refusal != base::AtomicWriteFailure::Refusal::kNone;
  const std::string& named = names_target ? target.native() : failure->temporary.native();
  return base::Err(operation::OpError::make(operation::ErrorCode::kIo,
                                            "cannot write " + named + ": " + reason(*failure)));
}

base::Result<void, operation::OpError> write_atomic_files_with(const FileCalls& calls, std::span<const FileToWrite> files) {
  std::vector<base::AtomicFile> group;
  group.reserve(files.size());
  for (const FileToWrite& f : files) group.push_back({f.target, f.bytes});
  const auto failure = base::write_files_atomically(calls, group);
  if (!failure) return {};
  return base::Err(operation::OpError::make(operation::ErrorCode::kIo, "cannot write " +
                                                                           files[failure->index].target.native() +
                                                                           ": " + reason(failure->failure)));
}

}  // namespace io_detail

base::Result<void, operation::OpError> write_atomic(const std::filesystem::path& target, std::string_view bytes) {
  return io_detail::write_atomic_with(io_detail::system_file_calls(), target, bytes);
}

base::Result<void, operation::OpError> write_atomic_files(std::span<const FileToWrite> files) {
  return io_detail::write_atomic_files_with(io_detail::system_file_calls(), files);
}

}  // namespace vantorel::core::document
