// KDM mesh buffers as the core reads them back from its model store: the
// corpus buffers mutated byte by byte, and each input a second time with a
// valid magic and version and cut or padded to the length its own header
// implies (so that most mutated counts, indices and ranges reach the mesh
// check instead of stopping at the size test).
//
// Checks for every input: decoding never throws; a refusal is one of the
// five sentences; a decoded mesh passes validate_display_mesh and encodes
// back to exactly the input, except the flags word, which is written 0.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.hpp"
#include "kernel/api/kdm_buffer.hpp"
#include "kernel/api/mesh_checks.hpp"

namespace {

namespace api = vantorel::kernel::api;
using vantorel::fuzz::Bytes;

// Longest padding added to reach a header's implied size.
constexpr std::uint64_t kMaxPadding = 1 << 16;

std::uint32_t word_at(std::span<const std::uint8_t> b, std::size_t offset) {
  return std::uint32_t{b[offset]} | std::uint32_t{b[offset + 1]} << 8 |
         std::uint32_t{b[offset + 2]} << 16 | std::uint32_t{b[offset + 3]} << 24;
}

void put_word(Bytes& b, std::size_t offset, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[offset + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

bool starts_with(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

void check_one(std::span<const std::uint8_t> input, std::span<const std::uint8_t> original) {
  auto mesh = api::decode_kdm_buffer(input);
  if (!mesh.has_value()) {
    const std::string text = api::to_string(mesh.error());
    const bool known = text == "buffer too small for KDM header" ||
                       text == "not an KDM buffer (bad magic)" ||
                       starts_with(text, "unsupported KDM version ") ||
                       starts_with(text, "KDM size mismatch: header implies ") ||
                       starts_with(text, "malformed KDM mesh: ");
    if (!known) vantorel::fuzz::fail("unexpected refusal: " + text, original);
    return;
  }
  if (api::validate_display_mesh(mesh.value()))
    vantorel::fuzz::fail("a decoded mesh fails validation", original);
  auto again = api::encode_kdm_buffer(mesh.value());
  if (!again.has_value()) vantorel::fuzz::fail("a decoded mesh does not encode", original);
  Bytes expected(input.begin(), input.end());
  if (expected.size() < api::kKdmHeaderBytes)
    vantorel::fuzz::fail("a buffer shorter than its header decoded", original);
  std::fill(expected.begin() + 28, expected.begin() + 32, std::uint8_t{0});  // flags
  if (again.value() != expected) vantorel::fuzz::fail("re-encoding changed the buffer", original);
}

// The input with a valid magic and version, at the length its counts imply.
std::optional<Bytes> sized_to_header(std::span<const std::uint8_t> input) {
  if (input.size() < api::kKdmHeaderBytes) return std::nullopt;
  Bytes b(input.begin(), input.end());
  put_word(b, 0, api::kKdmMagic);
  put_word(b, 4, api::kKdmVersion);
  const std::uint64_t v = word_at(b, 8), i = word_at(b, 12), f = word_at(b, 16),
                      e = word_at(b, 20), p = word_at(b, 24);
  const std::uint64_t implied = 32 + 4 * (6 * v + i + 3 * f + 3 * p + 3 * e);
  if (implied > b.size() + kMaxPadding) return std::nullopt;
  b.resize(implied, 0);
  return b;
}

}  // namespace

VANTOREL_FUZZ_MAIN(kdm) {
  return vantorel::fuzz::run(argc, argv, "kdm", [](std::span<const std::uint8_t> input) {
    check_one(input, input);
    if (std::optional<Bytes> sized = sized_to_header(input)) check_one(*sized, input);
  });
}
