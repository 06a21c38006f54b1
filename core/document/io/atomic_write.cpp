#include "core/document/io/atomic_write.hpp"

#include <cstring>
#include <string>

#include "core/document/io/atomic_write_impl.hpp"

namespace vantorel::core::document {
namespace io_detail {

// The mechanics live in base (the MCP program writes its reports the same
// way); here a failure becomes the document layer's io error.
base::Result<void, operation::OpError> write_atomic_with(const FileCalls& calls, const std::filesystem::path& target,
                                                         std::string_view bytes, FailureNames names) {
  const auto failure = base::write_file_atomically(calls, target, bytes);
  if (!failure) return {};
  const std::string temporary = target.string() + ".tmp";
  const std::string& named = failure->step == base::AtomicWriteFailure::Step::kPlacing || names == FailureNames::kTarget
                                 ? target.native()
                                 : temporary;
  return base::Err(operation::OpError::make(operation::ErrorCode::kIo,
                                            "cannot write " + named + ": " + std::strerror(failure->error)));
}

}  // namespace io_detail

base::Result<void, operation::OpError> write_atomic(const std::filesystem::path& target, std::string_view bytes) {
  return io_detail::write_atomic_with(io_detail::system_file_calls(), target, bytes);
}

}  // namespace vantorel::core::document
