#pragma once
// The native file dialogs as the shell sees them, and what the pickers do
// with an answer. The program implements FileDialogs on its toolkit (it
// shows the dialog on its main thread, modal to the window, while the
// caller waits on a blocking-pool thread); tests use a stand-in.
//
// A chosen path is granted last: nothing before it can leave a grant behind.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/mapping.hpp"
#include "base/result.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::shell::files {

class PathAccess;

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // passed on unchanged; may be empty
  bool operator==(const DialogFilter&) const = default;
};

struct FileDialogRequest {
  enum class Kind { kSave, kOpen };
  Kind kind = Kind::kOpen;
  std::optional<std::string> title;      // any text, the empty one too
  std::optional<std::string> folder;     // the folder the dialog opens in
  std::optional<std::string> file_name;  // the proposed name (save only)
  std::vector<DialogFilter> filters;
  bool operator==(const FileDialogRequest&) const = default;
};

// The user's choice: a local path, or, for a location that is not a local
// file, the toolkit's URI of it with no path.
struct ChosenFile {
  std::optional<std::string> path;  // bytes as the file system has them
  std::string uri;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Shows the dialog and waits for the user; none when cancelled. Called
  // on a blocking-pool thread, never on the toolkit's own.
  virtual std::optional<ChosenFile> show(const FileDialogRequest& request) = 0;
};

// The save dialog's request: a non-empty default path's parent folder (when
// it has one) becomes the starting folder and its final component (when it
// has one and it is UTF-8) the proposed name.
FileDialogRequest save_dialog_request(std::optional<std::string> title, const std::optional<std::string>& default_path,
                                      std::vector<DialogFilter> filters);
FileDialogRequest open_dialog_request(std::optional<std::string> title, std::vector<DialogFilter> filters);

// Where a dialog starts when its caller names no folder: the folder of the
// file last chosen in this run, else the user's documents folder. Without
// one the toolkit would start in the program's working folder, which is
// nothing the user chose (often the install or build folder).
class DialogFolders {
 public:
  explicit DialogFolders(std::optional<std::string> documents) : documents_(std::move(documents)) {}
  void remember(const std::string& chosen_path);
  std::optional<std::string> start_folder() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> last_;
  std::optional<std::string> documents_;
};

// The user's documents folder: XDG_DOCUMENTS_DIR of
// <config home>/user-dirs.dirs ("$HOME/..." or an absolute path) when that
// folder exists, else <home>/Documents when it exists, else the home folder;
// none without a home. `config_home` empty or absent means <home>/.config.
std::optional<std::string> documents_folder(const std::optional<std::string>& home,
                                            const std::optional<std::string>& config_home);

// The folder XDG_DOCUMENTS_DIR names in the text of a user-dirs.dirs file
// ("$HOME" at its start replaced by `home`), when it is an absolute path;
// whether it exists is the caller's question.
std::optional<std::string> documents_folder_in(std::string_view user_dirs, const std::string& home);

// The picker's answer for the user's choice: null when cancelled;
// bad_request "not a file path: URL is not a valid path" for a location
// that is not a local file; otherwise the path (for a save with a non-empty
// extension, through ensure_extension), granted with `remember` when
// `access` is given, and returned as UTF-8 text (invalid bytes as U+FFFD).
// A path PathAccess will not grant is still returned.
base::Result<std::optional<std::string>, core::operation::OpError> accept_chosen_file(
    std::optional<ChosenFile> answer, const std::optional<std::string>& extension, PathAccess* access, bool remember);

}  // namespace vantorel::shell::files

namespace vantorel::base::json {

// {"name", "extensions"} (other members ignored) or ["name", [extensions]].
template <>
struct Mapping<shell::files::DialogFilter> : RecordMapping<shell::files::DialogFilter> {
  static const Record<shell::files::DialogFilter>& record();
};

}  // namespace vantorel::base::json
