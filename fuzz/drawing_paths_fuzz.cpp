// The names a drawing's source and exports are given: extensions, appended
// extensions, display texts and the source lookup, under mutated texts.
//
// Checks:
//   * an extension found is valid UTF-8 without '.' or upper-case ASCII, and
//     it is what follows the file name's last '.';
//   * an export path is the given path when its extension matches the one
//     asked for, else the path with "." and that extension appended;
//   * a display text is valid UTF-8, and equals the path when that already is;
//   * the lookup of the text as a source answers (never throws) and never
//     opens anything but an existing file of a drawable kind.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/utf8.hpp"
#include "core/document/drawings/drawing_export.hpp"
#include "core/document/drawings/source_lookup.hpp"
#include "core/document/files/path_names.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace doc = vantorel::core::document;
namespace fs = std::filesystem;

long g_refused = 0;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void one(std::span<const std::uint8_t> input) {
  const std::string text(reinterpret_cast<const char*>(input.data()), input.size());
  if (text.find('\0') != std::string::npos) return;  // no path holds one
  const fs::path path(text);
  if (const auto ext = doc::lowered_extension(path)) {
    expect(vantorel::base::is_valid_utf8(*ext) && ext->find('.') == std::string::npos, "extension form", input);
    for (char c : *ext) expect(!(c >= 'A' && c <= 'Z'), "extension not lower-cased", input);
    const std::string name = path.filename().native();
    expect(name.size() > ext->size() && name[name.size() - ext->size() - 1] == '.', "extension not after a dot", input);
  }
  for (std::string_view wanted : {"pdf", "dxf", "svg", "step"}) {
    const fs::path out = doc::path_with_extension(path, wanted);
    const auto named = doc::path_extension(path);
    const auto own = named ? std::optional<std::string>(doc::ascii_lowercase(*named)) : std::nullopt;
    const bool matching = own && (*own == wanted || (wanted == "step" && *own == "stp"));
    expect(out.native() == (matching ? path.native() : path.native() + "." + std::string(wanted)),
           "export path neither kept nor appended to", input);
  }
  const std::string shown = doc::path_display_text(path);
  expect(vantorel::base::is_valid_utf8(shown), "display text not UTF-8", input);
  if (vantorel::base::is_valid_utf8(text)) expect(shown == text, "valid text changed for display", input);

  static auto store = std::make_shared<doc::ModelStore>(nullptr);
  const doc::SourceFileOpener opener = [&](doc::ModelStore&, const fs::path& p)
      -> vantorel::base::Result<std::string, vantorel::core::operation::OpError> {
    std::error_code ec;
    expect(fs::exists(p, ec) && !fs::is_directory(p, ec), "opened what is no file", input);
    const auto ext = doc::lowered_extension(p);
    expect(ext && (*ext == "vtpt" || *ext == "vtasm" || *ext == "stp" || *ext == "step"), "opened another kind", input);
    return vantorel::base::Err(vantorel::core::operation::OpError::make(
        vantorel::core::operation::ErrorCode::kIo, "not opened in the fuzz loop"));
  };
  auto r = doc::locate_drawing_source(*store, text, fs::path("/nonexistent-base"), opener);
  expect(!r, "an empty store found a source", input);
  expect(!r.error().message.empty(), "refusal without its sentence", input);
  ++g_refused;
}

}  // namespace

VANTOREL_FUZZ_MAIN(drawing_paths) {
  const int code = vantorel::fuzz::run(argc, argv, "drawing_paths", one);
  std::fprintf(stderr, "drawing_paths: %ld lookups refused\n", g_refused);
  return code;
}
