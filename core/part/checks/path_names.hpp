#pragma once
// File names and extensions of user-given paths, by the rules of the
// platform's path type: repeated and trailing separators and "." components
// do not count, ".." and a bare root have no file name.
#include <optional>
#include <string_view>
#include <utility>

namespace vantorel::core::part {

// The final component of a path, if it has one.
std::optional<std::string_view> path_file_name(std::string_view path);

// A file name's stem and extension: the parts around its last '.', unless
// the only '.' is the first character or the name is "..", which have no
// extension (the stem is then the whole name).
std::pair<std::string_view, std::optional<std::string_view>> file_stem_and_extension(std::string_view name);

}  // namespace vantorel::core::part
