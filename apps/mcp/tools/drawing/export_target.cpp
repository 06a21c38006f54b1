/*
 * Turns a raw path and an optional format into the file to write and its format, or into an error
 * saying what to change. The path is normalized and folders are refused first; then a recognized
 * extension settles the format, and only a path without one needs the `format` argument. The
 * helpers return views into the path they are given, so that string must outlive them.
 */
#include "apps/mcp/tools/drawing/export_target.hpp"

#include <array>

#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/modeling/path_arg.hpp"
#include "base/utf8.hpp"

namespace vantorel::apps::mcp::tools {

namespace {

// Indexed by the value of DrawingFormatArg and cast back from an index below, so the order must
// match the enumerators.
constexpr std::array<std::string_view, 3> kFormatNames = {"pdf", "dxf", "svg"};

// The path without trailing separators and "." components at its end, the
// way the final file name is found.
std::string_view without_trailing_dots(std::string_view path) {
  // Repeats because removing one ending can uncover another: "/a/b.pdf/./" loses its slash, then
  // "/.", leaving "/a/b.pdf". A lone "/" stays.
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path.size() >= 2 && path.ends_with("/.")) {
      path.remove_suffix(2);
      continue;
    }
    return path;
  }
}

std::optional<std::string_view> final_file_name(std::string_view path) {
  path = without_trailing_dots(path);
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only A to Z change, independent of locale; other bytes, UTF-8 sequences among them, pass
    // through.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string_view drawing_format_name(DrawingFormatArg format) { return kFormatNames[static_cast<std::size_t>(format)]; }

std::optional<std::string_view> path_extension(std::string_view path) {
  const std::optional<std::string_view> name = final_file_name(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  // A leading dot marks a hidden name, not an extension, so "/out/.pdf" exported as pdf becomes
  // "/out/.pdf.pdf".
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view extension = name->substr(dot + 1);
  if (!base::is_valid_utf8(extension)) return std::nullopt;
  return extension;
}

base::Result<ExportTarget, control::ControlClientError> resolve_export_target(std::string_view raw_path,
                                                                              std::optional<DrawingFormatArg> format) {
  auto cleaned = normalize_path_arg(raw_path);
  if (!cleaned) return base::Err(std::move(cleaned).error());
  std::string path = std::move(cleaned).value();
  if (names_folder(path)) return base::Err(bad_request(folder_path_refusal(path, "/home/me/sheet.pdf")));
  // An empty extension still counts as one: "/out/plan." is refused here even when `format` is
  // given.
  if (const std::optional<std::string_view> extension = path_extension(path)) {
    const std::string lower = ascii_lower(*extension);
    for (std::size_t k = 0; k < kFormatNames.size(); ++k) {
      if (lower != kFormatNames[k]) continue;
      const auto by_extension = static_cast<DrawingFormatArg>(k);
      if (format && *format != by_extension) {
        return base::Err(bad_request("the path ends in ." + std::string(kFormatNames[k]) + " but format is \"" +
                                     std::string(drawing_format_name(*format)) + "\"; make them match"));
      }
      // The path keeps its own spelling, as in "Plan.DXF"; lowercase served only the comparison.
      return ExportTarget{std::move(path), by_extension};
    }
    return base::Err(bad_request("unsupported extension ." + std::string(*extension) +
                                 "; drawings export to .pdf, .dxf or .svg (save the drawing itself with save_part and "
                                 "a .vtdrw path)"));
  }
  if (!format) {
    return base::Err(bad_request("give `format` (\"pdf\", \"dxf\" or \"svg\") or a path ending in .pdf, .dxf or .svg"));
  }
  // The extension goes onto the final file name; a path without one (it
  // ends in "..") is left as it is for the desktop to refuse.
  if (final_file_name(path)) {
    path = std::string(without_trailing_dots(path)) + "." + std::string(drawing_format_name(*format));
  }
  return ExportTarget{std::move(path), *format};
}

}  // namespace vantorel::apps::mcp::tools
