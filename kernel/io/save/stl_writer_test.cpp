/*
 * Checks the STL writer by decoding its output with small readers at fixed offsets, triangle t
 * starting at byte 84 + 50·t. The cases cover record order and normals, the cut of the header, and
 * the refusals. The count limit is tested through stl_triangle_count, which takes bare index
 * counts, so no mesh with billions of indices has to be built.
 */
#include "kernel/io/save/stl_writer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vantorel::kernel::io::save {
namespace {

using meshing::DisplayMesh;

std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  // Each byte is widened to unsigned before its shift; promoted to int, a high byte shifted by 24
  // could reach the sign bit.
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}
float f32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::bit_cast<float>(u32_at(b, at));
}
// Twelve floats and the attribute count of triangle t.
std::vector<float> record(const std::vector<std::uint8_t>& b, std::size_t t) {
  std::vector<float> out;
  // Floats 0 to 2 are the normal and 3 to 11 the vertices: for t = 1, k = 3 the offset is 84 + 50
  // + 12 = 146.
  for (std::size_t k = 0; k < 12; ++k) out.push_back(f32_at(b, 84 + 50 * t + 4 * k));
  return out;
}
// The twelve floats fill 48 bytes, so the count is in bytes 48 and 49 of the record.
std::uint16_t attribute(const std::vector<std::uint8_t>& b, std::size_t t) {
  return static_cast<std::uint16_t>(b[84 + 50 * t + 48] | b[84 + 50 * t + 49] << 8);
}

DisplayMesh mesh(std::vector<float> positions, std::vector<std::uint32_t> indices) {
  DisplayMesh m;
  m.positions = std::move(positions);
  m.indices = std::move(indices);
  // Stored normals are not read: make them wrong on purpose.
  m.normals.assign(m.positions.size(), 7.0f);
  return m;
}

TEST(BinaryStl, TrianglesFollowMeshOrderWithRecomputedNormals) {
  const std::vector<DisplayMesh> meshes{
      mesh({0, 0, 0, 2, 0, 0, 0, 2, 0}, {0, 1, 2}),
      // Seven indices: two triangles, and the seventh, naming no position,
      // is neither written nor checked.
      mesh({0, 0, 0, 0, 0, 3, 0, 4, 0, 1, 1, 1}, {0, 2, 1, 3, 3, 0, 99}),
  };
  auto bytes = write_binary_stl(meshes, "plate");
  ASSERT_TRUE(bytes) << bytes.error();
  // One triangle from the first mesh and 7 / 3 = 2 from the second: 84 + 150 = 234 bytes.
  ASSERT_EQ(bytes->size(), 84u + 50u * 3u);
  EXPECT_EQ(u32_at(*bytes, 80), 3u);
  // (2,0,0) × (0,2,0) = (0, 0, 4), divided by its length 4.
  EXPECT_EQ(record(*bytes, 0), (std::vector<float>{0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0}));
  // (0,4,0) × (0,0,3) = (12, 0, 0): the right-hand rule on the stored order.
  EXPECT_EQ(record(*bytes, 1), (std::vector<float>{1, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 3}));
  // Two equal vertices: the normal stays (0, 0, 0).
  EXPECT_EQ(record(*bytes, 2), (std::vector<float>{0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0}));
  for (std::size_t t = 0; t < 3; ++t) EXPECT_EQ(attribute(*bytes, t), 0u);
}

TEST(BinaryStl, HeaderIsCutAtEightyBytes) {
  const struct {
    std::string name;
    std::string header;
  } cases[] = {
      {"plate", "Vantorel binary STL: plate"},
      {"", "Vantorel binary STL: "},
      {std::string(100, 'x'), "Vantorel binary STL: " + std::string(59, 'x')},
      // "é" is two bytes; byte 80 falls between them.
      {std::string(58, 'x') + "\xC3\xA9", "Vantorel binary STL: " + std::string(58, 'x') + "\xC3"},
  };
  for (const auto& c : cases) {
    // No meshes is valid input: the result is a header and a count of 0.
    auto bytes = write_binary_stl({}, c.name);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 84u);
    std::string expected = c.header;
    // Padding the expectation to 80 makes the comparison cover the zero fill as well.
    expected.resize(80, '\0');
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 80), expected) << c.name;
    EXPECT_EQ(u32_at(*bytes, 80), 0u);
  }
}

TEST(BinaryStl, RefusesIndicesOutsideThePositionsAndCountsBeyondTheField) {
  // The first mesh is valid, so the message must carry the second's number, and index 2 must be
  // held against that mesh's own 2 vertices.
  const std::vector<DisplayMesh> meshes{mesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}),
                                        mesh({0, 0, 0, 1, 0, 0}, {0, 1, 2})};
  auto bytes = write_binary_stl(meshes, "bad");
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), "mesh 1: triangle 0 uses vertex 2, but the mesh has 2 vertices");
  // Positions cut in the middle of a vertex do not count it.
  EXPECT_FALSE(write_binary_stl(std::vector<DisplayMesh>{mesh({0, 0, 0, 1, 0, 0, 0, 1}, {0, 1, 2})}, ""));

  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // kMax − 1 triangles plus 5 / 3 = 1 reach the limit exactly; the two spare indices add nothing.
  const std::uint64_t fits[] = {3 * (kMax - 1), 5};
  auto count = stl_triangle_count(fits);
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, kMax);
  // kMax + 1 triangles, the smallest total that is refused.
  const std::uint64_t too_many[] = {3 * kMax, 3};
  auto refused = stl_triangle_count(too_many);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "a binary STL file holds at most 4294967295 triangles; these bodies have more");
}

}  // namespace
}  // namespace vantorel::kernel::io::save
