/*
 * Cuts path text into views of the caller's string, which must outlive them: one function finds
 * the last component, the other divides a name at its last dot.
 */
#include "core/part/checks/path_names.hpp"

namespace vantorel::core::part {

std::optional<std::string_view> path_file_name(std::string_view path) {
  std::optional<std::string_view> last;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    // A leading "." of a relative path is a component of its own ("./a").
    if (!part.empty() && (part != "." || start == 0)) last = part;
    start = end + 1;
  }
  // Only the last component decides: "a/.." has no file name, though "a" came before.
  if (!last || *last == ".." || *last == ".") return std::nullopt;
  return last;
}

std::pair<std::string_view, std::optional<std::string_view>> file_stem_and_extension(std::string_view name) {
  if (name == "..") return {name, std::nullopt};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  // "scan.front.png" gives "scan.front" and "png"; "a." gives an empty extension, not an absent
  // one.
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace vantorel::core::part
