#pragma once
// Reading and replacing other programs' configuration files.
//
// write_client_config is the only writer of those files: a link is followed
// to its target (the link stays a link), a missing parent folder is created
// one level deep, the old file is copied to "<target>.backup-YYYYMMDD-HHMMSS"
// (then "-2", "-3", ... when that name is taken; backups accumulate), and the
// new text goes to ".<name>.vantorel-<pid>.tmp" beside it (opened without
// following links, synced, given the target's mode) before a rename over the
// target and a sync of the folder. A failure leaves the target as it was.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace vantorel::shell::clients {

struct WriteOutcome {
  std::optional<std::filesystem::path> backup;  // none when no file existed
};

// The file's text: none when it does not exist; "cannot read <path>: ..."
// when it is not a readable regular file of valid UTF-8 within the size
// limit.
base::Result<std::optional<std::string>, std::string> read_config_text(
    const std::filesystem::path& path);

base::Result<WriteOutcome, std::string> write_client_config(
    const std::filesystem::path& path, const std::string& text,
    std::chrono::system_clock::time_point started);

// "YYYYMMDD-HHMMSS" in UTC; times before 1970 count as its first second.
std::string backup_stamp(std::chrono::system_clock::time_point t);

// Whether anything (a file, folder or link, even a broken one) is at `path`.
bool entry_exists(const std::filesystem::path& path);

}  // namespace vantorel::shell::clients
