#pragma once
// The documents a start of the program names on its command line, as the
// open-files queue receives them. The same rule serves the program's own
// start and a second launch forwarded to it.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantorel::shell::files {

// Skips the first argument (the program). Each other one is read as UTF-8
// (invalid bytes become U+FFFD); empty ones, options ("-…") and deep links
// (holding "://") are skipped, and only document paths (is_document_path)
// are kept. A relative path is joined to `current_folder` when that is
// known. Exact repeats are dropped; command-line order is kept.
std::vector<std::string> collect_document_arguments(std::span<const std::string> argv,
                                                    const std::optional<std::filesystem::path>& current_folder);

// The current folder, or none when it cannot be read.
std::optional<std::filesystem::path> current_folder();

}  // namespace vantorel::shell::files
