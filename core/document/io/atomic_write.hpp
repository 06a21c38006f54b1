#pragma once
// Writes a file so that readers see either its old content or the whole
// new one, also after a crash: the bytes go to "<target>.tmp", are flushed
// to disk, and the temporary file is renamed onto the target; then the
// folder itself is flushed so that the rename survives a power loss.
//
// The temporary file is opened without following links (a planted link is
// refused, never written through) and truncated (a temporary file left by
// a killed run never blocks the next write). Writes of one target wait for
// each other, so two at once leave the whole text of one of them.
#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::core::document {

// Errors (code io): "cannot write <target>.tmp: <reason>" when the
// temporary file cannot be written (it is left in place), "cannot write
// <target>: <reason>" when it cannot be put in place.
base::Result<void, operation::OpError> write_atomic(const std::filesystem::path& target, std::string_view bytes);

}  // namespace vantorel::core::document
