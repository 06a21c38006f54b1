/*
 * Turns a command line into the list of documents to open, and reads the current folder without
 * throwing. The caller passes the folder in, so relative paths can be resolved against a folder
 * other than this process's own.
 */
#include "shell/files/setup/start_documents.hpp"

#include <system_error>
#include <unordered_set>

#include "base/utf8.hpp"
#include "shell/files/path_access.hpp"

namespace vantorel::shell::files {

std::vector<std::string> collect_document_arguments(std::span<const std::string> argv,
                                                    const std::optional<std::filesystem::path>& current_folder) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;  // tens of thousands of arguments stay linear
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string text = base::lossy_utf8(argv[i]);
    if (text.empty() || text.front() == '-' || text.find("://") != std::string::npos) continue;
    if (!is_document_path(text)) continue;
    std::string path = text;
    if (current_folder && text.front() != '/') path = (*current_folder / text).string();
    // Repeats are found after joining: in /home/u, "a.vtpt" and "/home/u/a.vtpt" count once, but
    // "./a.vtpt" stays separate because nothing is normalized.
    if (seen.insert(path).second) out.push_back(std::move(path));
  }
  return out;
}

std::optional<std::filesystem::path> current_folder() {
  std::error_code error;
  auto folder = std::filesystem::current_path(error);
  if (error) return std::nullopt;
  return folder;
}

}  // namespace vantorel::shell::files
