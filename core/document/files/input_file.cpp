/*
 * Reads a whole input file and turns the reader's plain error text into an error with a code. The
 * code is chosen by comparing that text.
 */
#include "core/document/files/input_file.hpp"

#include <cerrno>
#include <cstring>

#include "core/document/files/file_access.hpp"
#include "core/document/io/saved_file.hpp"

namespace vantorel::core::document {

base::Result<std::vector<std::uint8_t>, operation::OpError> read_input_file(const std::string& path) {
  using operation::ErrorCode;
  using operation::OpError;
  auto bytes = read_file_capped(path);
  if (bytes) return std::move(bytes.value());
  const std::string& reason = bytes.error();
  if (reason == "the file is larger than 512 MB") return base::Err(OpError::make(ErrorCode::kBadRequest, reason));
  // Works because the reader returns strerror's text unchanged; any added prefix would turn a
  // missing file into an io error.
  const ErrorCode code = reason == std::strerror(ENOENT) ? ErrorCode::kNotFound : ErrorCode::kIo;
  return base::Err(OpError::make(code, "cannot read " + text_lossy(path) + ": " + reason));
}

}  // namespace vantorel::core::document
