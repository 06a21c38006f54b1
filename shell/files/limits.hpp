#pragma once
// The limits of the shell's file state, each with what it is measured against.
#include <cstddef>

namespace vantorel::shell::files {

// known-paths.json larger than this is not read: 1 MiB holds 200 paths of
// PATH_MAX (4096) bytes with room to spare, so a file we wrote always fits.
inline constexpr std::size_t kMaxKnownPathsFileBytes = 1'048'576;

// Paths remembered across runs, most recent first; older ones are forgotten
// and lose their grant.
inline constexpr std::size_t kMaxRememberedPaths = 200;

// The longest remembered path, as its written JSON string with both quotes:
// 200 of them with their commas and the two brackets stay within the file
// limit, (1,048,576 - 2) / 200 - 1 = 5241. Longer paths (which no open()
// accepts anyway, beyond PATH_MAX) are granted for the run only, so a save
// never writes a file that the next start refuses.
inline constexpr std::size_t kMaxRememberedEntryBytes = (kMaxKnownPathsFileBytes - 2) / kMaxRememberedPaths - 1;

}  // namespace vantorel::shell::files
