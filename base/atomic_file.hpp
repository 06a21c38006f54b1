#pragma once
// Replacing a file so that readers see either its old content or the whole
// new one, also after a crash and also while other programs save the same
// file:
//   - only a regular file is replaced: a target that is a symbolic link is
//     followed only to an existing regular file of the target's own
//     extension (the link stays a link), and a target that is a folder, a
//     FIFO, a device or a link to anything else is refused unchanged; a
//     target without any write permission is refused;
//   - saves take an advisory lock for their whole run, so the save that
//     answers "done" last is the text on disk, whichever of the user's
//     programs made it: a lock file in the user's own socket folder named
//     by the file's device and inode (by its folder's and its name for a
//     file to be made), which a process that may only read the file cannot
//     take, and nothing is left beside the user's documents;
//   - the bytes go to a temporary file of a name no other save uses
//     ("<file>.<unique>.tmp", created exclusively, never through a link),
//     which takes the replaced file's mode and, where allowed, its owner; it
//     is flushed to disk and renamed onto the file, then the folder is flushed
//     so that the rename survives a power loss;
//   - temporary files of the same file that killed saves left behind (their
//     writer is gone) are removed under the lock, before the save's own.
//
// The write, flush, rename and open calls of the temporary file and the
// folder are a table, so that tests can watch their order and make single
// calls fail or write short. Callers word the failure.
#include <sys/types.h>

#include <filesystem>
#include <functional>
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
  // not this program) may write it, another save held it too long, it is no
  // regular file (error EINVAL), or it is a link to nothing (ENOENT) or to
  // a file of another extension (EPERM).
  enum class Refusal { kNone, kReadOnly, kBusy, kNotRegularFile, kLinkToNothing, kLinkToOtherFormat } refusal =
      Refusal::kNone;
  // The temporary file this save made or tried to make (empty when the
  // save stopped before, at the target's checks); it names the file kept
  // after a failed write.
  std::filesystem::path temporary;
  // Where the target's chain of links ends, when the target is a link.
  std::filesystem::path link_end;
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

// A temporary file older than this has no writer any more, whatever the
// process id in its name (ids are reused): every save ends within seconds,
// so an hour is far beyond a live one.
inline constexpr int kAbandonedTemporarySeconds = 3600;

// Removes the files in `folder` that `writer_of` names as temporary files
// (it answers the writer's process id from the name, or none for any other
// name) whose writer is gone: that process is not alive, or the file was
// last changed more than kAbandonedTemporarySeconds ago. This process's own
// temporary files are left to it; folders are never removed and links are
// removed as links. Failures are ignored: a leftover is only clutter.
void remove_abandoned_temporaries(const std::filesystem::path& folder,
                                  const std::function<std::optional<long>(std::string_view name)>& writer_of);

// The writer's process id when `name` is a temporary file this file's saves
// make ("<file_name>.<pid>.<8 hex digits>.tmp"), else none.
std::optional<long> save_temporary_writer(std::string_view name, std::string_view file_name);

}  // namespace vantorel::base
