// The names inside a path (final component, extension, stem) and the
// extension rules of saving, exporting and opening.
//
// Each input is a path's bytes. Checks:
//   * the final component is a piece of the path, never "..", never holding
//     a '/';
//   * an extension is non-empty UTF-8 without a dot, and stem "." extension
//     is the final component again;
//   * path_with_extension only ever appends ("." and the wanted extension),
//     and a path it returns unchanged already carried that extension (or stp
//     for step); applying it twice changes nothing more when the first
//     result has the extension;
//   * an assembly's path differs from the input only in its final extension
//     or by an appended ".vtasm";
//   * open_file refuses exactly the names whose lowered extension is not one
//     of the five, with the sentence naming the lowered extension, without
//     touching the file system (the folder does not exist).
#include <filesystem>
#include <span>
#include <string>

#include "core/document/files/path_names.hpp"
#include "core/document/opening/open_by_extension.hpp"
#include "fuzz/harness.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace {

namespace document = vantorel::core::document;
namespace fs = std::filesystem;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

document::ModelStore& store() {
  static const auto shared =
      std::make_shared<document::ModelStore>(vantorel::kernel::adapter::make_kernel());
  return *shared;
}

void one(std::span<const std::uint8_t> input) {
  std::string text(reinterpret_cast<const char*>(input.data()), input.size());
  // A path holds no NUL byte.
  for (char& c : text)
    if (c == '\0') c = '_';
  const fs::path path(text);

  const auto name = document::final_component(text);
  if (name) {
    expect(*name != "..", "\"..\" taken as a name", input);
    expect(name->find('/') == std::string_view::npos, "a name holds a slash", input);
    expect(text.find(*name) != std::string::npos, "a name that is not in the path", input);
  }
  const auto extension = document::path_extension(path);
  const auto stem = document::path_stem(path);
  expect(stem.has_value() == name.has_value(), "a stem without a name, or the other way", input);
  if (extension) {
    expect(!extension->empty() && extension->find('.') == std::string::npos,
           "an extension with a dot", input);
    expect(name && *stem + "." + *extension == *name, "stem and extension do not make the name",
           input);
  }

  const char* wanted[] = {"pdf", "step", "vtpt", "vtdrw"};
  for (const char* w : wanted) {
    const std::string out = document::path_with_extension(path, w).native();
    const std::string lowered = document::ascii_lowercase(extension.value_or(""));
    const bool carried =
        extension && (lowered == w || (std::string_view(w) == "step" && lowered == "stp"));
    expect(carried ? out == text : out == text + "." + w, "an extension swapped or lost", input);
    if (document::path_extension(fs::path(out)))
      expect(document::path_with_extension(fs::path(out), w).native() == out, "not idempotent",
             input);
  }
  const std::string assembly = document::assembly_file_path(path).native();
  const bool part_extension = extension && document::ascii_lowercase(*extension) == "vtpt";
  if (part_extension) {
    expect(assembly.size() == text.size() + 1 && assembly.find("vtasm") != std::string::npos,
           "part extension not swapped", input);
  } else {
    expect(assembly == document::path_with_extension(path, "vtasm").native(),
           "an assembly name swapped", input);
  }

  const fs::path missing = fs::path("/nonexistent/vantorel-fuzz") / fs::path(text).filename();
  const auto opened = document::open_file(store(), missing, 0.05);
  expect(!opened, "a missing file opened", input);
  const std::string lowered =
      document::ascii_lowercase(document::path_extension(missing).value_or(""));
  const bool openable = lowered == "step" || lowered == "stp" || lowered == "vtpt" ||
                        lowered == "vtasm" || lowered == "vtdrw";
  if (openable) {
    expect(opened.error().message.rfind("cannot read ", 0) == 0,
           "an openable name refused: " + opened.error().message, input);
  } else {
    expect(opened.error().message == "unsupported file type '." + lowered + "'",
           "wrong refusal: " + opened.error().message, input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(path_names) { return vantorel::fuzz::run(argc, argv, "path_names", one); }
