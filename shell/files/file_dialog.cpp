#include "shell/files/file_dialog.hpp"

#include <filesystem>

#include "base/utf8.hpp"
#include "shell/files/path_access.hpp"

namespace vantorel::shell::files {

FileDialogRequest save_dialog_request(std::optional<std::string> title, const std::optional<std::string>& default_path,
                                      std::vector<DialogFilter> filters) {
  FileDialogRequest request{FileDialogRequest::Kind::kSave, std::move(title), std::nullopt, std::nullopt,
                            std::move(filters)};
  if (default_path && !default_path->empty()) {
    const std::filesystem::path given(*default_path);
    const std::filesystem::path parent = given.parent_path();
    if (!parent.empty() && parent != given) request.folder = parent.string();
    const std::string name = given.filename().string();
    if (!name.empty() && base::is_valid_utf8(name)) request.file_name = name;
  }
  return request;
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
  if (extension && !extension->empty()) path = ensure_extension(path, *extension);
  if (access != nullptr) access->grant(path, remember);
  return std::optional<std::string>(base::lossy_utf8(path));
}

}  // namespace vantorel::shell::files

namespace vantorel::base::json {

const Record<shell::files::DialogFilter>& Mapping<shell::files::DialogFilter>::record() {
  using F = shell::files::DialogFilter;
  static const auto r = Record<F>("DialogFilter").field("name", &F::name).field("extensions", &F::extensions);
  return r;
}

}  // namespace vantorel::base::json
