/*
 * Passes the bytes to the atomic write with the system's file calls, choosing the option that
 * makes failures name the target and not the temporary file.
 */
#include "core/document/files/output_file.hpp"

#include "core/document/io/atomic_write_impl.hpp"

namespace vantorel::core::document {

base::Result<void, operation::OpError> write_output_file(const std::filesystem::path& path,
                                                         std::string_view bytes) {
  return io_detail::write_atomic_with(io_detail::system_file_calls(), path, bytes,
                                      io_detail::FailureNames::kTarget);
}

}  // namespace vantorel::core::document
