#pragma once
// update-state.json: when the last update check succeeded, so that the
// background check runs at most once a day. Damaged or missing files only
// make a check due; they are never an error.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantorel::shell::update {

inline constexpr std::string_view kStateFileName = "update-state.json";
inline constexpr std::uint64_t kCheckInterval = 86'400;  // seconds: one day

// lastCheck of the text, or none (not JSON, not an object, null, missing,
// not an unsigned integer).
std::optional<std::uint64_t> read_last_check(std::string_view text);
// The file's lastCheck; none when it is missing, unreadable or larger than
// the state file's bound.
std::optional<std::uint64_t> read_last_check_file(const std::filesystem::path& file);
// {"lastCheck":<seconds>}, compact, no line end.
std::string state_text(std::uint64_t last_check);
// Writes the file atomically, creating its folder first; the error names the path.
base::Result<void, std::string> write_state_file(const std::filesystem::path& file, std::uint64_t last_check);

// A check is due without a recorded one, when the clock went back, and from
// one day after the last.
bool check_due(std::optional<std::uint64_t> last_check, std::uint64_t now);

}  // namespace vantorel::shell::update
