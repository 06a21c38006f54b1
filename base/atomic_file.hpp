#pragma once
// Replacing a file so that readers see either its old content or the whole
// new one, also after a crash and also while other programs save the same
// file:
//   - a target that is a symbolic link is followed to the file it names (the
//     link stays a link); a target without any write permission is refused;
//   - saves take an advisory lock (flock on the folder that holds the file)
//     for their whole run, so the save that answers "done" last is the text
//     on disk, whichever program made it, and no lock file is left behind;
//   - the bytes go to a temporary file of a name no other save uses
//     ("<file>.<unique>.tmp", created exclusively, never through a link),
//     which takes the replaced file's mode and, where allowed, its owner; it
//     is flushed to disk and renamed onto the file, then the folder is flushed
//     so that the rename survives a power loss.
//
// The write, flush, rename and open calls of the temporary file and the
// folder are a table, so that tests can watch their order and make single
// calls fail or write short. Callers word the failure.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <span>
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
  // rename (the target could not be checked or locked, or the temporary file
  // could not be written) or at the rename or the folder flush after it.
  enum class Step { kTemporaryFile, kPlacing } step = Step::kTemporaryFile;
  int error = 0;         // the errno of the failing call
  bool stalled = false;  // a write call took no byte of a non-empty rest (error is EIO)
  // Why the target was refused before anything was written: nobody (or
  // not this program) may write it, or another save held it too long.
  enum class Refusal { kNone, kReadOnly, kBusy } refusal = Refusal::kNone;
  // The temporary file this save made or tried to make (empty when the
  // save stopped before, at the target's checks); it names the file kept
  // after a failed write.
  std::filesystem::path temporary;
};

// What becomes of the temporary file when writing it fails: kept for a
// look, or removed so nothing of the attempt stays (the document files).
enum class FailedTemporary { kKeep, kRemove };

// How long a save waits for another program's save of the same file
// before it gives up with EWOULDBLOCK: far beyond any one save of a
// document, short enough that a hung program never stalls its peers for good.
inline constexpr int kSaveLockWaitMilliseconds = 30'000;

std::optional<AtomicWriteFailure> write_file_atomically(const FileCalls& calls, const std::filesystem::path& target,
                                                        std::string_view bytes,
                                                        FailedTemporary failed = FailedTemporary::kKeep);

// Several files replaced together, as far as a folder allows: every file
// is written to its temporary file and flushed first, and only when all of
// them were written are they renamed onto their targets, in order. A
// failure before the renames leaves every target as it was and removes
// every temporary file; a rename that fails removes the temporary files not
// yet placed. The failure names the file (its index) whose step failed.
// Targets that are folders are refused before anything is written.
struct AtomicFile {
  std::filesystem::path target;
  std::string_view bytes;
};
struct AtomicGroupFailure {
  std::size_t index = 0;
  AtomicWriteFailure failure;
};
std::optional<AtomicGroupFailure> write_files_atomically(const FileCalls& calls, std::span<const AtomicFile> files);

// The file a save of `target` replaces: the target itself, or the file its
// chain of symbolic links ends at (relative links resolved against the
// link's folder). Answers the errno (ELOOP after 40 links) when the chain
// cannot be read.
struct SaveTarget {
  std::filesystem::path path;
  int error = 0;
};
SaveTarget resolve_save_target(const std::filesystem::path& target);

}  // namespace vantorel::base
