#pragma once
// preferences.json: the page's preferences as one JSON object that the
// shell stores without interpreting it, bounded in size and in name length.
#include <cstddef>
#include <filesystem>
#include <string>

#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vantorel::shell::files {

inline constexpr std::string_view kPreferencesFileName = "preferences.json";
// Both for reading and for writing: a page's settings are a few kilobytes.
inline constexpr std::size_t kMaxPreferencesBytes = 65'536;
// Longest name a change may use (bytes of UTF-8); longer names already in
// the file stay.
inline constexpr std::size_t kMaxPreferenceNameBytes = 64;

// The stored object; an empty one when the file is missing, unreadable,
// larger than kMaxPreferencesBytes, not JSON, or JSON of another kind.
base::json::Value read_preferences(const std::filesystem::path& file);

// The file's layout: two-space indent, members in byte order of names, no
// final line break, "{}" when empty.
std::string preferences_text(const base::json::Value& preferences);

// Merges `changes` (an object; a null member removes that name) into the
// stored object at the top level, writes it through "preferences.json.tmp"
// and a rename, and answers the merged object. Every refusal leaves the file
// as it was: "preferences must be a JSON object", "preference key too long:
// <first 20 characters>…", "preferences are too large (<n> bytes, max
// 65536)", "create <folder>: <error>", "write <path>: <error>".
base::Result<base::json::Value, std::string> update_preferences(const std::filesystem::path& file,
                                                                const base::json::Value& changes);

}  // namespace vantorel::shell::files
