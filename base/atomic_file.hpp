#pragma once
// Replacing a file so that readers see either its old content or the whole
// new one, also after a crash: the bytes go to "<target>.tmp" (opened
// without following links, truncated), are flushed to disk, and the
// temporary file is renamed onto the target; then the folder is flushed so
// that the rename survives a power loss. Writes of one target wait for each
// other, so two at once leave the whole text of one of them.
//
// The system calls are a table, so that tests can watch their order and
// make single calls fail or write short. Callers word the failure.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantorel::base {

struct FileCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* data, size_t size);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
};

const FileCalls& system_file_calls();

struct AtomicWriteFailure {
  // Whether the target was still untouched: the failure came before the
  // rename (the temporary file could not be written) or at the rename or
  // the folder flush after it.
  enum class Step { kTemporaryFile, kPlacing } step = Step::kTemporaryFile;
  int error = 0;         // the errno of the failing call
  bool stalled = false;  // a write call took no byte of a non-empty rest (error is EIO)
};

// What becomes of the temporary file when writing it fails: kept for a
// look (the document files), or removed so nothing of the attempt stays.
enum class FailedTemporary { kKeep, kRemove };

std::optional<AtomicWriteFailure> write_file_atomically(const FileCalls& calls, const std::filesystem::path& target,
                                                        std::string_view bytes,
                                                        FailedTemporary failed = FailedTemporary::kKeep);

}  // namespace vantorel::base
