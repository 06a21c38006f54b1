#pragma once
// Reading a small state file that anyone could have replaced: only a
// regular file, only up to a limit, never blocking on a planted FIFO.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace vantorel::shell::files {

// The whole content of the regular file at `path` (links followed) when it
// holds at most `limit` bytes; none when it is missing, unreadable, of
// another kind or larger (also when it grows past the limit while read).
std::optional<std::string> read_bounded_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace vantorel::shell::files
