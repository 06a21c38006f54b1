#pragma once
// Writing one of the shell's private state files (preferences, remembered
// paths, recovery snapshots, caches, control.json): readers see the old
// content or the whole new one, and the file is this user's alone.
//
// The bytes go to a temporary sibling "<file>.<pid>-<random>.tmp" that is
// created fresh (O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600 whatever the
// umask), so nothing planted beside the file (a link, a hard link to
// another file, a leftover) is ever opened or written through; it is
// flushed, renamed onto the file and the folder is flushed. On any failure
// the temporary file is removed and the file is as it was.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::shell::files {

struct StateFileFailure {
  // kTemporary: creating, writing or flushing the temporary file failed;
  // kPlacing: renaming it onto the file failed.
  enum class Step { kTemporary, kPlacing } step = Step::kTemporary;
  int error = 0;  // the errno of the failing call
  std::filesystem::path temporary;  // the one made, or tried for

  // "<path>: <reason>", naming the temporary file or the target by the step.
  std::string text(const std::filesystem::path& target) const;
};

std::optional<StateFileFailure> write_state_file(const std::filesystem::path& target, std::string_view bytes);

// The writer's process id when `name` is a temporary file a killed write may
// leave: a state file's ("<file>.<pid>-<16 hex digits>.tmp") or a document
// save's ("<file>.<pid>.<8 hex digits>.tmp"); none for any other name.
std::optional<long> temporary_file_writer(std::string_view name);

// At start: removes the temporary files of writes whose writer is gone (see
// base::remove_abandoned_temporaries) from the folders the program owns:
// the per-user folder, the session folders of its "recovery" folder and the
// report folders of its "bug-reports" folder. Nothing else is looked at.
void remove_abandoned_state_temporaries(const std::filesystem::path& per_user_folder);

}  // namespace vantorel::shell::files
