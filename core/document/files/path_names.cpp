/*
 * Finds names in a path by scanning its bytes, without touching the file system. The final
 * component is located first, extension and stem are cut from it at its last dot, and the two
 * functions that build save paths decide by that extension whether to keep, extend or swap.
 * Component lookups return views into the caller's text, which must therefore outlive them.
 */
#include "core/document/files/path_names.hpp"

#include "base/utf8.hpp"

namespace vantorel::core::document {
namespace {

// Where the extension of a final component starts (the index of its dot),
// or none; the extension's text may still be empty or not UTF-8.
std::optional<std::size_t> extension_dot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A dot at index 0 marks a hidden name, not an extension, so ".vtpt" has none.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return dot;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lowercase(a) == ascii_lowercase(b);
}

}  // namespace

std::optional<std::string_view> final_component(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0) {
    while (end > 0 && path[end - 1] == '/') --end;
    if (end == 0) return std::nullopt;
    // The byte at end - 1 is no slash here, so this finds the separator before the component. For
    // "a/b/./" the first pass yields "." and the second "b".
    std::size_t start = path.rfind('/', end - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    const std::string_view name = path.substr(start, end - start);
    if (name == "..") return std::nullopt;
    // "." refers to the folder before it, so the name is further left;
    // only a leading "." stands for a component of its own.
    if (name == "." && start > 0) {
      end = start;
      continue;
    }
    return name;
  }
  return std::nullopt;
}

std::optional<std::string> path_extension(const std::filesystem::path& path) {
  const auto name = final_component(path.native());
  if (!name) return std::nullopt;
  const auto dot = extension_dot(*name);
  if (!dot) return std::nullopt;
  const std::string_view extension = name->substr(*dot + 1);
  if (extension.empty() || !base::is_valid_utf8(extension)) return std::nullopt;
  return std::string(extension);
}

std::optional<std::string> path_stem(const std::filesystem::path& path) {
  const auto name = final_component(path.native());
  if (!name) return std::nullopt;
  const auto dot = extension_dot(*name);
  // Cuts at the dot even when path_extension reports none: "plan." gives "plan".
  return std::string(dot ? name->substr(0, *dot) : *name);
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::filesystem::path path_with_extension(const std::filesystem::path& path,
                                          std::string_view wanted) {
  if (const auto extension = path_extension(path)) {
    if (equals_ignoring_ascii_case(*extension, wanted)) return path;
    // Works one way only: "a.stp" satisfies "step", but "a.step" with "stp" wanted becomes
    // "a.step.stp".
    if (wanted == "step" && equals_ignoring_ascii_case(*extension, "stp")) return path;
  }
  std::string text = path.native();
  text += '.';
  text += wanted;
  return std::filesystem::path(std::move(text));
}

std::filesystem::path assembly_file_path(const std::filesystem::path& path) {
  const std::string& text = path.native();
  const auto name = final_component(text);
  const auto extension = path_extension(path);
  if (!name || !extension || !equals_ignoring_ascii_case(*extension, "vtpt"))
    return path_with_extension(path, "vtasm");
  // The name is a view into this same text, so the pointer difference is its offset. For
  // "/a/Box.VTPT" it is 3, and the extension starts at 3 + 8 - 4 = 7. Counting from the name, not
  // the text's end, keeps this right when slashes follow.
  const std::size_t name_start = static_cast<std::size_t>(name->data() - text.data());
  const std::size_t extension_start = name_start + name->size() - extension->size();
  std::string swapped = text;
  swapped.replace(extension_start, extension->size(), "vtasm");
  return std::filesystem::path(std::move(swapped));
}

}  // namespace vantorel::core::document
