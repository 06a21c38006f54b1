// Part document checks over text from files: the error text shown for a JSON
// error, reference images read from JSON, and image paths.
//
// The first byte picks what the rest is. Checks:
//   * format_document_error keeps no byte between double quotes (each pair
//     holds the ellipsis), and text without quotes passes unchanged;
//   * validate_reference_image never throws and answers with a sentence
//     about the reference, or passes only a reference whose numbers are in
//     range and whose source is one path or one data URL;
//   * the generated names and ids are never empty.
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "core/part/checks/document_checks.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace part = vantorel::core::part;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

void error_text(std::string_view text, std::uint64_t line, std::span<const std::uint8_t> input) {
  const std::string shown = part::format_document_error(text, line, line * 7);
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = shown.find('"', at);
    if (open == std::string::npos) break;
    if (shown.compare(open + 1, kEllipsis.size(), kEllipsis) != 0) vantorel::fuzz::fail("quoted text kept", input);
    const std::size_t close = open + 1 + kEllipsis.size();
    if (close == shown.size()) break;  // an unclosed quote ends the text
    if (shown[close] != '"') vantorel::fuzz::fail("quote pair holds more than the ellipsis", input);
    at = close + 1;
  }
  if (text.find_first_of("\"`") == std::string_view::npos) {
    std::string plain(text);
    if (line != 0) plain += " at line " + std::to_string(line) + " column " + std::to_string(line * 7);
    if (shown != plain) vantorel::fuzz::fail("text without quotes changed", input);
  }
}

void reference(std::string_view text, std::span<const std::uint8_t> input) {
  auto read = vantorel::base::json::from_text<part::Reference>(text);
  if (!read) return;
  const part::Reference& r = read.value();
  const auto message = part::validate_reference_image(r);
  if (message) {
    if (message->rfind("reference '" + r.id + "': ", 0) != 0 && message->rfind("invalid reference id '", 0) != 0)
      vantorel::fuzz::fail("message names no reference: " + *message, input);
  } else {
    const bool sound = r.image.path.has_value() != r.image.data_url.has_value() && r.opacity >= 0 && r.opacity <= 1 &&
                       std::isfinite(r.placement.width) && r.placement.width > 0 && !part::check_plane_ref(r.plane);
    if (!sound) vantorel::fuzz::fail("an unsound reference passed", input);
  }
  if (part::default_reference_name(r, 1).empty()) vantorel::fuzz::fail("empty reference name", input);
  if (part::next_reference_id({r}).size() < 4) vantorel::fuzz::fail("short reference id", input);
}

void one(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const std::string_view text(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  switch (input[0] % 3) {
    case 0:
      error_text(text, input[0] / 3, input);
      break;
    case 1:
      reference(text, input);
      break;
    default: {
      part::Reference r;
      r.image.path = std::string(text);
      if (part::default_reference_name(r, 3).empty()) vantorel::fuzz::fail("empty reference name", input);
      (void)part::validate_reference_image(r);
      r.image.path.reset();
      r.image.data_url = std::string(text);
      (void)part::validate_reference_image(r);
      break;
    }
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(document_checks) { return vantorel::fuzz::run(argc, argv, "document_checks", one); }
