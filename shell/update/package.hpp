#pragma once
// Unpacking a verified update package (a gzip-compressed tar) beside the
// installed program and swapping it in.
//
// Only folders and regular files are taken, under relative names without
// "..", within the entry and size bounds of limits.hpp; anything else
// (links, devices, absolute names, a name given twice) refuses the whole
// package. The staging folder is a sibling of the install folder, so the
// swap is two renames on one file system: install → backup, staging →
// install; a failed second rename puts the backup back. Until the swap the
// installed program is never touched.
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace vantorel::shell::update {

// Unpacks `package` into the new folder `staging` (which must not exist).
// On failure the partly written staging folder is removed.
base::Result<void, std::string> unpack_package(const std::filesystem::path& package, const std::filesystem::path& staging);

// Unpacks into a sibling of `install` and swaps it in; the old program
// folder is removed afterwards. The error leaves `install` as it was. A
// package without `program` (relative to the folder, when not empty) as an
// executable regular file is refused before the swap: restarting into it
// would leave no program to run.
base::Result<void, std::string> install_package(const std::filesystem::path& package, const std::filesystem::path& install,
                                                const std::filesystem::path& program = {});

// True for an entry name that may be unpacked: relative, not empty, no ".."
// component, no NUL, within the name bound. "." components name nothing and
// are skipped; "./" alone is the package's top folder.
bool is_safe_entry_name(std::string_view name);

}  // namespace vantorel::shell::update
