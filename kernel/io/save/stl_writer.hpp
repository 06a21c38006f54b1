#pragma once
// The bytes of a binary STL file from display meshes, all numbers
// little-endian:
//   0   80 bytes   "Vantorel binary STL: " and the name, cut after byte 80,
//                  zero-filled (a multi-byte character may be cut in two)
//   80  u32        triangle count T
//   84  50·T       per triangle: unit normal, the three vertices (twelve f32)
//                  and a u16 0
// Only positions and indices are read; the normal is (p1 − p0) × (p2 − p0)
// in f32, divided by its length when its squared length is positive and
// left as computed otherwise (a degenerate triangle gets (0, 0, 0)). One or
// two indices after the last whole triangle of a mesh are ignored.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "kernel/meshing/display_mesh.hpp"

namespace vantorel::kernel::io::save {

// Exactly 84 + 50·T bytes, or a sentence: an index that names no stored
// position, or more triangles than the count field holds (2^32 − 1).
base::Result<std::vector<std::uint8_t>, std::string> write_binary_stl(
    std::span<const meshing::DisplayMesh> meshes, std::string_view name);

// T for meshes with these index counts, or the refusal of a total beyond
// the count field.
base::Result<std::uint32_t, std::string> stl_triangle_count(
    std::span<const std::uint64_t> index_counts);

}  // namespace vantorel::kernel::io::save
