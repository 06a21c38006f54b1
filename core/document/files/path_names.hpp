#pragma once
// The names inside a path as the document core reads them: the final
// component, its extension and its stem. Paths are bytes; a name is looked
// at, never normalized, and an extension that is not valid UTF-8 counts as
// none. Every rule that picks a format by name (opening, saving, exporting)
// goes through these, so that "plan." and ".vtpt" mean the same everywhere.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::core::document {

// The last component of the path, skipping empty and "." components; none
// for a path without one or ending in "..".
std::optional<std::string_view> final_component(std::string_view path);

// The text after the last "." of the final component; none when the
// component has no ".", when its last "." is its first character, when
// nothing follows the dot, or when the text is not valid UTF-8.
std::optional<std::string> path_extension(const std::filesystem::path& path);

// The final component without its extension (the component itself when the
// extension rule finds no dot to cut at: ".vtpt" stays ".vtpt"; "plan."
// gives "plan"); none without a final component.
std::optional<std::string> path_stem(const std::filesystem::path& path);

// A-Z lowered, every other byte kept.
std::string ascii_lowercase(std::string_view text);

// The path unchanged when its extension already is `wanted` in any letter
// case ("stp" counting as "step"), otherwise the path with "." and `wanted`
// appended to its whole text: an extension is added, never swapped
// (plan.dxf → plan.dxf.pdf, plan. → plan..pdf).
std::filesystem::path path_with_extension(const std::filesystem::path& path,
                                          std::string_view wanted);

// The file an assembly is saved to: a part's extension (in any case) is
// replaced by "vtasm", the only swap there is; otherwise as
// path_with_extension with "vtasm".
std::filesystem::path assembly_file_path(const std::filesystem::path& path);

}  // namespace vantorel::core::document
