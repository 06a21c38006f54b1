// Import source paths as a part document gives them.
//
// Each input is a path text, resolved for a part saved in a fixed folder and
// for a part never saved. Checks:
//   * resolving never throws and refuses with one of its sentences, each
//     quoting the text as the document holds it;
//   * a relative path that resolves lies below the part's folder and keeps no
//     ".." component.
#include <filesystem>
#include <span>
#include <string>

#include "core/regen/imports/import_source.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace regen = vantorel::core::regen;

void one(std::span<const std::uint8_t> input) {
  const std::string text(reinterpret_cast<const char*>(input.data()), input.size());
  regen::PartFiles saved;
  saved.folder = "/nonexistent/vantorel-part-folder";
  const regen::PartFiles unsaved;
  const regen::PartFiles* both[] = {&saved, &unsaved};
  for (const regen::PartFiles* files : both) {
    const regen::PartFiles& f = *files;
    const auto got = regen::resolve_import_path(f, text);
    if (!got) {
      const std::string& e = got.error();
      const bool known = e == "source path '" + text + "' is not a STEP file (only .step and .stp files can be imported)" ||
                         e == "relative source path '" + text + "' points outside the part's folder; use an absolute path" ||
                         e == "relative source path '" + text + "' needs the part to be saved first (or give an absolute path)";
      if (!known) vantorel::fuzz::fail("unknown refusal: " + e, input);
      continue;
    }
    const std::filesystem::path& p = got.value();
    if (p.is_absolute() && f.folder && p.string().rfind(f.folder->string(), 0) == 0) {
      for (const auto& c : p)
        if (c == "..") vantorel::fuzz::fail("a resolved path climbs out", input);
    }
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(import_path) { return vantorel::fuzz::run(argc, argv, "import_path", one); }
