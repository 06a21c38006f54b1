// The page's image payloads under mutated bytes: PNG data URLs as the save
// command decodes them, and file heads as the read command types them.
// Checks: nothing throws; an accepted payload is a PNG (its signature
// first); a typed head begins with that type's signature.
#include <span>
#include <string>
#include <string_view>

#include "fuzz/harness.hpp"
#include "shell/commands/parts/image_files.hpp"

namespace {

namespace parts = vantorel::shell::commands::parts;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view raw(reinterpret_cast<const char*>(input.data()), input.size());
  for (const std::string& url : {std::string(raw), "data:image/png;base64," + std::string(raw)}) {
    const auto decoded = parts::decode_png_data_url(url);
    if (decoded) expect(decoded->starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8)), "accepted a non-PNG", input);
  }
  if (const auto type = parts::sniff_image_type(raw)) {
    expect(*type == "image/png" ? raw.starts_with("\x89PNG") : raw.starts_with("\xFF\xD8\xFF"), "mistyped head", input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(image_data) { return vantorel::fuzz::run(argc, argv, "image_data", one); }
