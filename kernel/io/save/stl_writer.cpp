/*
 * Turns display meshes into the bytes of one binary STL file, built in memory. write_binary_stl
 * totals the triangles, then checks the indices, and only when both succeed allocates the buffer
 * and fills it through one cursor. The put_ helpers advance that cursor by reference, so the order
 * of the calls is the file layout. Counting, checking and writing all round a mesh's index count
 * down to whole triangles, and must keep agreeing: the buffer is sized from the count alone.
 */
#include "kernel/io/save/stl_writer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace vantorel::kernel::io::save {
namespace {

constexpr std::string_view kHeaderPrefix = "Vantorel binary STL: ";
constexpr std::size_t kHeaderSize = 80;
constexpr std::size_t kTriangleSize = 50;

// Shifts fix the byte order whatever the host's: 0x01020304 is stored as 04 03 02 01. The caller
// must have four bytes left at the cursor.
void put_u32(std::uint32_t v, std::uint8_t*& at) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
  at[2] = static_cast<std::uint8_t>(v >> 16);
  at[3] = static_cast<std::uint8_t>(v >> 24);
  at += 4;
}

void put_f32(float v, std::uint8_t*& at) { put_u32(std::bit_cast<std::uint32_t>(v), at); }

struct Vec3f {
  float x, y, z;
};

Vec3f position(const meshing::DisplayMesh& mesh, std::uint32_t i) {
  const std::size_t k = 3 * static_cast<std::size_t>(i);
  return {mesh.positions[k], mesh.positions[k + 1], mesh.positions[k + 2]};
}

// (p1 − p0) × (p2 − p0) in f32, unit length where its squared length is
// positive.
Vec3f facet_normal(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2) {
  const Vec3f a{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
  const Vec3f b{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
  Vec3f n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  const float s = n.x * n.x + n.y * n.y + n.z * n.z;
  // Tiny triangles can fail this as well as degenerate ones: a cross product of 1e-24 squares to
  // 1e-48, which underflows to 0 in f32. A NaN fails it too.
  if (s > 0.0f) {
    const float length = std::sqrt(s);
    n = {n.x / length, n.y / length, n.z / length};
  }
  return n;
}

// Every index of every whole triangle names a stored position.
base::Result<void, std::string> check_indices(std::span<const meshing::DisplayMesh> meshes) {
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    const meshing::DisplayMesh& mesh = meshes[m];
    // Rounded down, so 8 floats make 2 vertices and index 2, whose z would lie past the end, is
    // refused.
    const std::size_t vertices = mesh.positions.size() / 3;
    const std::size_t whole = mesh.indices.size() / 3 * 3;
    for (std::size_t k = 0; k < whole; ++k) {
      if (mesh.indices[k] >= vertices) {
        return base::Err("mesh " + std::to_string(m) + ": triangle " + std::to_string(k / 3) +
                         " uses vertex " + std::to_string(mesh.indices[k]) +
                         ", but the mesh has " + std::to_string(vertices) + " vertices");
      }
    }
  }
  return {};
}

}  // namespace

base::Result<std::uint32_t, std::string> stl_triangle_count(
    std::span<const std::uint64_t> index_counts) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t total = 0;
  for (std::uint64_t count : index_counts) {
    // Divided per mesh, not after summing: counts 5 and 4 make 1 + 1 = 2 triangles, not 9 / 3 = 3.
    total += count / 3;
    // Tested at each step, so the 64-bit total cannot wrap and the narrowing below loses nothing.
    if (total > kMax) {
      return base::Err("a binary STL file holds at most " + std::to_string(kMax) +
                       " triangles; these bodies have more");
    }
  }
  return static_cast<std::uint32_t>(total);
}

base::Result<std::vector<std::uint8_t>, std::string> write_binary_stl(
    std::span<const meshing::DisplayMesh> meshes, std::string_view name) {
  std::vector<std::uint64_t> index_counts;
  index_counts.reserve(meshes.size());
  for (const meshing::DisplayMesh& mesh : meshes) index_counts.push_back(mesh.indices.size());
  auto count = stl_triangle_count(index_counts);
  if (!count) return base::Err(count.error());
  // Must precede the write loop, because position() reads without a bounds check.
  if (auto checked = check_indices(meshes); !checked) return base::Err(checked.error());

  const std::uint32_t triangles = *count;
  // The zero fill is relied on later: header padding and attribute bytes are skipped, not written.
  std::vector<std::uint8_t> bytes(kHeaderSize + 4 + kTriangleSize * std::size_t{triangles}, 0);
  std::string header(kHeaderPrefix);
  header += name;
  // The prefix takes 21 bytes, so 59 remain for the name.
  std::memcpy(bytes.data(), header.data(), std::min(header.size(), kHeaderSize));
  std::uint8_t* at = bytes.data() + kHeaderSize;
  put_u32(triangles, at);
  for (const meshing::DisplayMesh& mesh : meshes) {
    const std::size_t whole = mesh.indices.size() / 3 * 3;
    for (std::size_t k = 0; k < whole; k += 3) {
      const Vec3f p0 = position(mesh, mesh.indices[k]);
      const Vec3f p1 = position(mesh, mesh.indices[k + 1]);
      const Vec3f p2 = position(mesh, mesh.indices[k + 2]);
      const Vec3f n = facet_normal(p0, p1, p2);
      for (const Vec3f& v : {n, p0, p1, p2}) {
        put_f32(v.x, at);
        put_f32(v.y, at);
        put_f32(v.z, at);
      }
      at += 2;  // attribute byte count, already 0
    }
  }
  return bytes;
}

}  // namespace vantorel::kernel::io::save
