/*
 * Prepares what a native file dialog is asked and turns its answer into a path the caller can use.
 * The request builders only fill in values; showing the dialog is left to a FileDialogs
 * implementation. documents_folder finds a starting place from the user's directory settings, with
 * documents_folder_in doing the text parsing, and DialogFolders prefers the folder of the last
 * remembered choice. accept_chosen_file settles the final path before it grants access to it.
 */
#include "shell/files/file_dialog.hpp"

#include <filesystem>
#include <sstream>

#include "base/utf8.hpp"
#include "shell/files/path_access.hpp"
#include "shell/files/service_config.hpp"

namespace vantorel::shell::files {

FileDialogRequest save_dialog_request(std::optional<std::string> title, const std::optional<std::string>& default_path,
                                      std::vector<DialogFilter> filters) {
  FileDialogRequest request{FileDialogRequest::Kind::kSave, std::move(title), std::nullopt, std::nullopt,
                            std::move(filters)};
  if (default_path && !default_path->empty()) {
    const std::filesystem::path given(*default_path);
    const std::filesystem::path parent = given.parent_path();
    // The parent of "/" is "/" itself, so the root gives no folder. "/tmp/" gives folder "/tmp"
    // and, its last component being empty, no name.
    if (!parent.empty() && parent != given) request.folder = parent.string();
    const std::string name = given.filename().string();
    if (!name.empty() && base::is_valid_utf8(name)) request.file_name = name;
  }
  return request;
}

void DialogFolders::remember(const std::string& chosen_path) {
  const std::filesystem::path parent = std::filesystem::path(chosen_path).parent_path();
  // A bare name such as "a.txt" has no parent; the folder remembered earlier then stays in use.
  if (parent.empty()) return;
  std::lock_guard lock(mutex_);
  last_ = parent.string();
}

std::optional<std::string> DialogFolders::start_folder() const {
  std::lock_guard lock(mutex_);
  return last_ ? last_ : documents_;
}

std::optional<std::string> documents_folder_in(std::string_view user_dirs, const std::string& home) {
  constexpr std::string_view key = "XDG_DOCUMENTS_DIR=\"";
  while (!user_dirs.empty()) {
    const std::size_t end = user_dirs.find('\n');
    std::string_view line = user_dirs.substr(0, end);
    // A last line without a newline leaves the rest empty, which ends the loop; adding 1 to npos
    // would wrap to 0 and read the same text again.
    user_dirs = end == std::string_view::npos ? std::string_view() : user_dirs.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The key includes the opening quote, so a line must be at least one character longer.
    // Otherwise that quote would pass for the closing one and the length computed below would wrap
    // around.
    if (line.size() < key.size() + 1 || line.substr(0, key.size()) != key || line.back() != '"') continue;
    std::string value(line.substr(key.size(), line.size() - key.size() - 1));
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    // A relative or empty value does not end the search: a later line with an absolute path can
    // still answer.
    if (!value.empty() && value.front() == '/') return value;
  }
  return std::nullopt;
}

std::optional<std::string> documents_folder(const std::optional<std::string>& home,
                                            const std::optional<std::string>& config_home) {
  if (!home || home->empty()) return std::nullopt;
  namespace fs = std::filesystem;
  // With an error code, is_directory reports a folder it cannot examine as false instead of
  // throwing, so the next fallback is tried.
  std::error_code ec;
  const fs::path config = config_home && !config_home->empty() ? fs::path(*config_home) : fs::path(*home) / ".config";
  // Read without blocking and bounded: the program asks this at start.
  std::ostringstream ignored;
  if (const auto text = read_config_file(config / "user-dirs.dirs", ignored)) {
    if (const auto named = documents_folder_in(*text, *home); named && fs::is_directory(*named, ec)) return named;
  }
  const fs::path documents = fs::path(*home) / "Documents";
  if (fs::is_directory(documents, ec)) return documents.string();
  return *home;
}

FileDialogRequest open_dialog_request(std::optional<std::string> title, std::vector<DialogFilter> filters) {
  return FileDialogRequest{FileDialogRequest::Kind::kOpen, std::move(title), std::nullopt, std::nullopt,
                           std::move(filters)};
}

base::Result<std::optional<std::string>, core::operation::OpError> accept_chosen_file(
    std::optional<ChosenFile> answer, const std::optional<std::string>& extension, PathAccess* access, bool remember) {
  if (!answer) return std::optional<std::string>();
  if (!answer->path) {
    return base::Err(core::operation::OpError::make(core::operation::ErrorCode::kBadRequest,
                                                    "not a file path: URL is not a valid path"));
  }
  std::string path = std::move(*answer->path);
  // The extension comes before the grant, so that access is given to the path the caller will use,
  // not to the name as typed in the dialog.
  if (extension && !extension->empty()) path = ensure_extension(path, *extension);
  if (access != nullptr) access->grant(path, remember);
  return std::optional<std::string>(base::lossy_utf8(path));
}

}  // namespace vantorel::shell::files

namespace vantorel::base::json {

const Record<shell::files::DialogFilter>& Mapping<shell::files::DialogFilter>::record() {
  using F = shell::files::DialogFilter;
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const auto r = Record<F>("DialogFilter").field("name", &F::name).field("extensions", &F::extensions);
  return r;
}

}  // namespace vantorel::base::json
