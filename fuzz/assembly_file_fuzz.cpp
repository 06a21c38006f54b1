// Assembly texts through validation, the file writer and the reader.
//
// Each input is read as an assembly document. Checks:
//   * validation never throws; a refusal is one non-empty sentence;
//   * the file text of what was read (validated or not) reads back, and
//     writing that again gives the same text (the writer drops only what
//     reads back as the same placement);
//   * a document that passed validation still passes after the round trip.
#include <span>
#include <string>
#include <string_view>

#include "core/assembly/checks/assembly_validation.hpp"
#include "core/document/files/assembly_file.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace assembly = vantorel::core::assembly;
namespace doc = vantorel::core::document;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

// The file text of `document` as a fixed point; the document read back.
std::optional<assembly::AssemblyDocument> round_trip(const assembly::AssemblyDocument& document,
                                                     std::span<const std::uint8_t> input) {
  auto text = doc::write_assembly_file(document, std::nullopt);
  if (!text) {
    expect(!text.error().message.empty(), "empty writer refusal", input);
    return std::nullopt;
  }
  auto back = assembly::AssemblyDocument::deserialize(text.value());
  if (!back) vantorel::fuzz::fail("written assembly is refused: " + back.error().text() + "\n" + text.value(), input);
  auto again = doc::write_assembly_file(back.value(), std::nullopt);
  expect(again && again.value() == text.value(), "assembly text changed on a second pass\n" + text.value(), input);
  return back.value();
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  auto read = assembly::AssemblyDocument::deserialize(text);
  if (!read) return;
  round_trip(read.value(), input);
  assembly::AssemblyDocument validated = read.value();
  auto valid = assembly::checks::validate_assembly_document(validated);
  if (!valid) {
    expect(!valid.error().empty(), "empty validation refusal", input);
    return;
  }
  auto back = round_trip(validated, input);
  if (!back) return;
  auto still = assembly::checks::validate_assembly_document(*back);
  expect(static_cast<bool>(still), "a valid assembly is refused after saving: " + (still ? "" : still.error()), input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(assembly_file) { return vantorel::fuzz::run(argc, argv, "assembly_file", one); }
