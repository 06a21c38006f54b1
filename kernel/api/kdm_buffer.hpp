#pragma once
// The KDM buffer: the binary form in which a display mesh travels to the
// web interface and back into the core's own readers.
//
// Layout (little-endian, every element 4 bytes, no padding), with V vertices,
// I index entries, F faces, E edges and P edge points:
//   header, eight u32: magic "KDM1" (0x314D444B), version 1, V, I, F, E, P,
//   flags (below; the core's readers ignore them); then positions 3V f32,
//   normals 3V f32,
//   indices I u32, face ranges 2F u32 (start, count), face ids F u32, edge
//   points 3P f32, edge ranges 2E u32, edge ids E u32.
// The buffer is exactly 32 + 4 × (6V + I + 3F + 3P + 3E) bytes long. In the
// header the edge count precedes the edge point count, in the body the
// points precede the ranges; both orders are fixed.
//
// Both directions refuse a mesh that is not well-formed (the checks of
// validate_display_mesh): a buffer is outside input, and a mesh that
// decodes must be safe to index without further checks.
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "kernel/meshing/display_mesh.hpp"

namespace vantorel::kernel::api {

using meshing::DisplayMesh;

inline constexpr std::uint32_t kKdmMagic = 0x314D444B;  // "KDM1" as bytes
inline constexpr std::uint32_t kKdmVersion = 1;
inline constexpr std::size_t kKdmHeaderBytes = 32;
inline constexpr std::size_t kKdmFlagsOffset = 28;

// Header flags. Closed outward: the triangles bound closed solids and every
// one faces out of the material, so a viewer outside may skip the faces
// turned away from it. Set only by the caller that knows it; a buffer read
// from a file never keeps it (clear_kdm_flags).
inline constexpr std::uint32_t kKdmClosedOutward = 1u;

// Why a buffer was refused.
struct KdmTooSmall {
  friend bool operator==(const KdmTooSmall&, const KdmTooSmall&) = default;
};
struct KdmBadMagic {
  friend bool operator==(const KdmBadMagic&, const KdmBadMagic&) = default;
};
struct KdmUnsupportedVersion {
  std::uint32_t version = 0;
  friend bool operator==(const KdmUnsupportedVersion&, const KdmUnsupportedVersion&) = default;
};
struct KdmSizeMismatch {
  std::uint64_t implied = 0;  // the size the header's counts give
  std::uint64_t actual = 0;   // the buffer's length
  friend bool operator==(const KdmSizeMismatch&, const KdmSizeMismatch&) = default;
};
// The counts fit the length, but the mesh they describe is not well-formed.
struct KdmMalformedMesh {
  std::string defect;  // validate_display_mesh's sentence
  friend bool operator==(const KdmMalformedMesh&, const KdmMalformedMesh&) = default;
};
using KdmDecodeError =
    std::variant<KdmTooSmall, KdmBadMagic, KdmUnsupportedVersion, KdmSizeMismatch, KdmMalformedMesh>;

// "buffer too small for KDM header", "not an KDM buffer (bad magic)",
// "unsupported KDM version <n>", "KDM size mismatch: header implies <n>
// bytes, buffer has <m>", "malformed KDM mesh: <defect>".
std::string to_string(const KdmDecodeError& error);

// The buffer of a well-formed mesh, allocated once at its final size; every
// value is copied bit for bit. Refuses, without writing anything, a mesh
// that fails validation ("malformed KDM mesh: <defect>"), one whose edge
// point coordinates are not whole triples, and one needing a count of 2^32
// or more ("KDM mesh too large: <count> <n> does not fit in 32 bits").
base::Result<std::vector<std::uint8_t>, std::string> encode_kdm_buffer(const DisplayMesh& mesh,
                                                                      std::uint32_t flags = 0);

// The header's flags word of a buffer long enough to have one, else 0.
std::uint32_t kdm_flags(std::span<const std::uint8_t> bytes);

// Zeroes the header's flags word of a buffer long enough to have one: what
// was claimed of a mesh from outside is not taken on trust.
void clear_kdm_flags(std::vector<std::uint8_t>& bytes);

// Whether two buffers hold the same mesh byte for byte, their flags words
// aside: a restored mesh whose claims were dropped is still the mesh.
bool same_kdm_mesh(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// The mesh of a buffer at any address. Checks the header and the exact
// length first, then reads each array once into storage of its exact
// length, then validates the mesh.
base::Result<DisplayMesh, KdmDecodeError> decode_kdm_buffer(std::span<const std::uint8_t> bytes);

}  // namespace vantorel::kernel::api
