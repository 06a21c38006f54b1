// The mesh export under mutated STL buffers (a binary tetrahedron and an
// ASCII square as seeds). Checks:
//   * nothing throws; a refusal is one of the export's sentences;
//   * OBJ output is valid UTF-8 and its face lines name only vertices it
//     lists; a 3MF archive's end record points at a central directory of
//     three entries that ends where the record begins.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "core/exchange/mesh/mesh_export.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace exchange = vantorel::core::exchange;

long g_obj = 0;
long g_3mf = 0;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void check_refusal(const std::string& message, std::span<const std::uint8_t> input) {
  expect(message == "the STL is neither binary nor ASCII" || message == "the model has no triangles to export" ||
             message == "the model is too large for a 3MF file (4 GiB)",
         "unexpected refusal: " + message, input);
}

std::uint64_t le(const std::vector<std::uint8_t>& b, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int k = 0; k < width; ++k) v |= static_cast<std::uint64_t>(b[at + k]) << (8 * k);
  return v;
}

void one(std::span<const std::uint8_t> input) {
  auto stl = exchange::export_mesh(exchange::MeshExportFormat::kStl, input, "m");
  expect(stl && std::equal(stl.value().begin(), stl.value().end(), input.begin(), input.end()), "stl changed", input);

  auto obj = exchange::export_mesh(exchange::MeshExportFormat::kObj, input, "a b\xC2\xA0" "c");
  if (!obj) {
    check_refusal(obj.error(), input);
  } else {
    ++g_obj;
    const std::string text(obj.value().begin(), obj.value().end());
    expect(vantorel::base::is_valid_utf8(text), "OBJ is not UTF-8", input);
    expect(text.starts_with("# Vantorel OBJ export (units: mm)\no a_b_c\n"), "OBJ header", input);
    std::size_t vertices = 0;
    for (std::size_t at = text.find("\nv "); at != std::string::npos; at = text.find("\nv ", at + 1)) ++vertices;
    for (std::size_t at = text.find("\nf "); at != std::string::npos; at = text.find("\nf ", at + 1)) {
      unsigned long a = 0, b = 0, c = 0;
      expect(std::sscanf(text.c_str() + at + 3, "%lu %lu %lu", &a, &b, &c) == 3, "face line", input);
      expect(a >= 1 && b >= 1 && c >= 1 && a <= vertices && b <= vertices && c <= vertices, "face index", input);
      expect(a != b && b != c && a != c, "degenerate face", input);
    }
  }

  auto zip = exchange::export_mesh(exchange::MeshExportFormat::k3mf, input, "<&>");
  if (!zip) {
    check_refusal(zip.error(), input);
    return;
  }
  ++g_3mf;
  const std::vector<std::uint8_t>& z = zip.value();
  expect(z.size() >= 22, "short archive", input);
  const std::size_t end = z.size() - 22;
  expect(le(z, end, 4) == 0x06054B50 && le(z, end + 10, 2) == 3, "end record", input);
  expect(le(z, end + 16, 4) + le(z, end + 12, 4) == end, "central directory extent", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(mesh_export) {
  const int code = vantorel::fuzz::run(argc, argv, "mesh_export", one);
  std::fprintf(stderr, "mesh_export: %ld OBJ and %ld 3MF files written\n", g_obj, g_3mf);
  return code;
}
