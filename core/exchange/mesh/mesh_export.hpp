#pragma once
// Mesh files from the triangles of one binary or ASCII STL buffer: STL
// passes through, OBJ and 3MF are rebuilt with shared vertices. Coordinates
// stay millimetres; nothing is scaled or turned.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vantorel::core::exchange {

// The model export's format words, in their order: stp, stl, 3mf, obj.
enum class MeshExportFormat : std::uint8_t { kStep, kStl, k3mf, kObj };

// stl (and stp) give the input back unchanged; 3mf and obj read it as STL.
// Refusals: "the STL is neither binary nor ASCII", "the model has no
// triangles to export", "the model is too large for a 3MF file (4 GiB)".
base::Result<std::vector<std::uint8_t>, std::string> export_mesh(MeshExportFormat format,
                                                                 std::span<const std::uint8_t> stl,
                                                                 std::string_view name);

// Distinct corner positions in order of first appearance, and the triangles
// whose three corners differ.
struct IndexedMesh {
  std::vector<std::array<float, 3>> vertices;
  std::vector<std::array<std::uint32_t, 3>> triangles;
};

// The triangles of binary STL (length 84 + 50·N) or ASCII STL ("vertex"
// lines of three numbers), indexed by the exact bits of each position.
base::Result<IndexedMesh, std::string> index_stl(std::span<const std::uint8_t> stl);

struct ZipEntry {
  std::string_view name;
  std::string_view content;
};

// Archive bytes of stored (uncompressed) entries, or none when a size or an
// offset does not fit the 32-bit fields.
std::optional<std::uint64_t> stored_zip_size(std::span<const std::uint64_t> name_sizes,
                                             std::span<const std::uint64_t> content_sizes);
std::optional<std::vector<std::uint8_t>> stored_zip(std::span<const ZipEntry> entries);

}  // namespace vantorel::core::exchange
