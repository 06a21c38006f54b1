/*
 * Tests the mesh buffer codec against byte offsets and refusal texts written out by hand. Most
 * tests start from one valid 128-byte triangle buffer, then overwrite single words or bytes to
 * provoke one outcome. The word helpers read and write the bytes themselves, so a mistake shared
 * by the codec's writer and reader would still show up in the offset checks. The count limits are
 * tested on the count functions directly, without building a mesh of that size.
 */
#include "kernel/api/kdm_buffer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kernel/api/kdm_buffer_impl.hpp"

namespace vantorel::kernel::api {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t word_at(const Bytes& b, std::size_t offset) {
  return std::uint32_t{b[offset]} | std::uint32_t{b[offset + 1]} << 8 |
         std::uint32_t{b[offset + 2]} << 16 | std::uint32_t{b[offset + 3]} << 24;
}

void put_word(Bytes& b, std::size_t offset, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[offset + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Face id 7 matches no other value in the mesh, so an id read from the wrong place shows. The
// encoded form is 128 bytes, and the offsets used by the tests below assume exactly this mesh.
DisplayMesh one_triangle() {
  DisplayMesh m;
  m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  m.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  m.indices = {0, 1, 2};
  m.face_ranges = {{0, 3}};
  m.face_ids = {7};
  return m;
}

// A failed encoding is recorded as a test failure and yields an empty buffer, so the calling test
// goes on. ASSERT macros cannot be used here, as they need a function returning void.
Bytes encoded(const DisplayMesh& mesh) {
  auto bytes = encode_kdm_buffer(mesh);
  EXPECT_TRUE(bytes.has_value()) << (bytes.has_value() ? "" : bytes.error());
  return bytes.has_value() ? bytes.value() : Bytes{};
}

// An unexpected success comes back as text that no error uses, so the failing comparison shows
// what happened.
std::string refusal(const Bytes& bytes) {
  auto mesh = decode_kdm_buffer(bytes);
  return mesh.has_value() ? "<accepted>" : to_string(mesh.error());
}

// Float arrays compared by their bits, so NaN payloads and -0 count.
std::vector<std::uint32_t> bits(const std::vector<float>& values) {
  std::vector<std::uint32_t> out;
  for (float v : values) out.push_back(std::bit_cast<std::uint32_t>(v));
  return out;
}

TEST(KdmBuffer, EmptyMeshIsTheBareHeader) {
  const Bytes bytes = encoded(DisplayMesh{});
  ASSERT_EQ(bytes.size(), 32u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "KDM1");
  EXPECT_EQ(word_at(bytes, 4), 1u);
  for (std::size_t offset = 8; offset < 32; offset += 4) EXPECT_EQ(word_at(bytes, offset), 0u);
  auto mesh = decode_kdm_buffer(bytes);
  ASSERT_TRUE(mesh.has_value());
  EXPECT_EQ(mesh.value(), DisplayMesh{});
}

// The sections follow from the counts: positions at 32 (36 bytes), normals at 68 (36), indices at
// 104 (12), the face range at 116 (8) and the face id at 124 (4), ending at 128.
TEST(KdmBuffer, OneTriangleSectionsSitAtTheirOffsets) {
  const Bytes bytes = encoded(one_triangle());
  ASSERT_EQ(bytes.size(), 128u);
  // Header counts: V, I, F, E, P, flags.
  EXPECT_EQ(word_at(bytes, 8), 3u);
  EXPECT_EQ(word_at(bytes, 12), 3u);
  EXPECT_EQ(word_at(bytes, 16), 1u);
  EXPECT_EQ(word_at(bytes, 20), 0u);
  EXPECT_EQ(word_at(bytes, 24), 0u);
  EXPECT_EQ(word_at(bytes, 28), 0u);
  EXPECT_EQ(word_at(bytes, 32 + 12), std::bit_cast<std::uint32_t>(1.0f));  // positions: x of vertex 1
  EXPECT_EQ(word_at(bytes, 68 + 8), std::bit_cast<std::uint32_t>(1.0f));   // normals: z of vertex 0
  EXPECT_EQ(word_at(bytes, 104), 0u);                                      // indices
  EXPECT_EQ(word_at(bytes, 108), 1u);
  EXPECT_EQ(word_at(bytes, 112), 2u);
  EXPECT_EQ(word_at(bytes, 116), 0u);  // face range (0, 3)
  EXPECT_EQ(word_at(bytes, 120), 3u);
  EXPECT_EQ(word_at(bytes, 124), 7u);  // face id
  auto mesh = decode_kdm_buffer(bytes);
  ASSERT_TRUE(mesh.has_value());
  EXPECT_EQ(mesh.value(), one_triangle());
}

// One edge and two points give the two counts different values, so swapping them in the header
// would be noticed. The six coordinates fill bytes 32 to 55, which puts the range at 56 and the id
// at 64.
TEST(KdmBuffer, EdgeCountPrecedesPointCountInTheHeaderButFollowsInTheBody) {
  DisplayMesh m;
  m.edge_points = {1, 2, 3, 4, 5, 6};
  m.edge_ranges = {{0, 2}};
  m.edge_ids = {9};
  const Bytes bytes = encoded(m);
  ASSERT_EQ(bytes.size(), 32u + 24 + 8 + 4);
  EXPECT_EQ(word_at(bytes, 20), 1u);  // edgeCount
  EXPECT_EQ(word_at(bytes, 24), 2u);  // edgePointCount
  EXPECT_EQ(word_at(bytes, 32), std::bit_cast<std::uint32_t>(1.0f));
  EXPECT_EQ(word_at(bytes, 56), 0u);  // range start, after the six coordinates
  EXPECT_EQ(word_at(bytes, 60), 2u);
  EXPECT_EQ(word_at(bytes, 64), 9u);
}

TEST(KdmBuffer, RefusalsAreWordedInOrder) {
  const Bytes triangle = encoded(one_triangle());
  // Each case edits its own copy, so the cases do not build on each other.
  const auto edited = [&](auto edit) {
    Bytes b = triangle;
    edit(b);
    return b;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    std::string text;
  };
  // Several cases break more than one rule to pin the order of the checks: the one with the wrong
  // magic also has a wrong version and a wrong length. The edits at 112 (third index) and 120 (the
  // face range's count) keep the length right, so those refusals come from the mesh validation.
  const std::vector<Case> cases = {
      {"31 bytes of a valid header", Bytes(triangle.begin(), triangle.begin() + 31),
       "buffer too small for KDM header"},
      {"nothing", Bytes{}, "buffer too small for KDM header"},
      {"wrong magic and wrong version",
       edited([](Bytes& b) {
         b.resize(32);
         b[0] = 'X';
         put_word(b, 4, 9);
       }),
       "not an KDM buffer (bad magic)"},
      {"version 2", edited([](Bytes& b) { put_word(b, 4, 2); }), "unsupported KDM version 2"},
      {"version 0", edited([](Bytes& b) { put_word(b, 4, 0); }), "unsupported KDM version 0"},
      {"one byte more", edited([](Bytes& b) { b.push_back(0); }),
       "KDM size mismatch: header implies 128 bytes, buffer has 129"},
      {"one byte less", edited([](Bytes& b) { b.pop_back(); }),
       "KDM size mismatch: header implies 128 bytes, buffer has 127"},
      {"counts far beyond the length", edited([](Bytes& b) { put_word(b, 8, 0xFFFFFFFFu); }),
       "KDM size mismatch: header implies 103079215136 bytes, buffer has 128"},
      {"index beyond the vertices", edited([](Bytes& b) { put_word(b, 112, 3); }),
       "malformed KDM mesh: index 3 out of range (3 vertices)"},
      {"face range beyond the indices", edited([](Bytes& b) { put_word(b, 120, 6); }),
       "malformed KDM mesh: face range exceeds index buffer"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.bytes), c.text) << c.name;

  // An index count that is not whole triangles, in a buffer of the right size.
  Bytes b(32 + 72 + 8 + 12);
  // The first 104 bytes are the header, positions and normals. With two indices the range moves up
  // to 112 and the id to 120, and the size is 32 + 4 × (18 + 2 + 3) = 124, so the length check
  // passes. The range (0, 2) fits the index array, leaving the odd index count as the defect.
  std::memcpy(b.data(), triangle.data(), 104);
  put_word(b, 12, 2);
  put_word(b, 104, 0);
  put_word(b, 108, 1);
  put_word(b, 112, 0);
  put_word(b, 116, 2);
  put_word(b, 120, 7);
  EXPECT_EQ(refusal(b), "malformed KDM mesh: index count not a multiple of 3");
}

TEST(KdmBuffer, FlagsWordIsIgnored) {
  Bytes bytes = encoded(one_triangle());
  put_word(bytes, 28, 0xDEADBEEFu);
  auto mesh = decode_kdm_buffer(bytes);
  ASSERT_TRUE(mesh.has_value());
  EXPECT_EQ(mesh.value(), one_triangle());
}

TEST(KdmBuffer, FlagsAreWrittenReadAndClearedInTheHeaderOnly) {
  const Bytes plain = encoded(one_triangle());
  auto flagged = encode_kdm_buffer(one_triangle(), kKdmClosedOutward);
  ASSERT_TRUE(flagged.has_value());
  Bytes bytes = flagged.value();
  ASSERT_EQ(bytes.size(), plain.size());
  EXPECT_EQ(word_at(bytes, 28), kKdmClosedOutward);
  EXPECT_EQ(kdm_flags(bytes), kKdmClosedOutward);
  EXPECT_EQ(kdm_flags(plain), 0u);
  // One byte short of a header, so the set bytes must not be read as flags.
  EXPECT_EQ(kdm_flags(Bytes(31, 0xFF)), 0u);
  EXPECT_TRUE(same_kdm_mesh(bytes, plain));
  clear_kdm_flags(bytes);
  EXPECT_EQ(bytes, plain);
  // Any other byte, or the length, tells two meshes apart.
  for (const std::size_t at : {std::size_t{27}, std::size_t{32}, plain.size() - 1}) {
    Bytes other = plain;
    // Flips one bit in the last byte before the flags word, the first byte after it and the last
    // byte of the buffer, which catches a skipped region that is too wide on either side.
    other[at] ^= 1;
    EXPECT_FALSE(same_kdm_mesh(other, plain)) << at;
  }
  EXPECT_FALSE(same_kdm_mesh(Bytes(plain.begin(), plain.end() - 4), plain));
  // A buffer without a whole header must come back unchanged.
  Bytes short_one(20, 0xFF);
  clear_kdm_flags(short_one);
  EXPECT_EQ(short_one, Bytes(20, 0xFF));
}

// Compares bit patterns because float equality would fail for an equal NaN and would accept +0 in
// place of -0.
TEST(KdmBuffer, NonFiniteValuesSurviveBitForBit) {
  const float nan_payload = std::bit_cast<float>(0x7FC01234u);
  const float negative_nan = std::bit_cast<float>(0xFFF00001u);  // signalling, sign set
  DisplayMesh m = one_triangle();
  // Nine values keep the mesh at three vertices, so the normals, indices and face range still fit.
  m.positions = {nan_payload, -0.0f, std::numeric_limits<float>::infinity(),
                 -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                 negative_nan, 1e38f, -1e-38f, 3.0f};
  m.normals[4] = nan_payload;
  m.edge_points = {negative_nan, 0.5f, -0.0f};
  m.edge_ranges = {{0, 1}};
  // The largest 32-bit id is accepted here and for the face below: ids are carried as values and
  // not checked against a count.
  m.edge_ids = {4294967295u};
  m.face_ids = {4294967295u};
  auto mesh = decode_kdm_buffer(encoded(m));
  ASSERT_TRUE(mesh.has_value());
  EXPECT_EQ(bits(mesh.value().positions), bits(m.positions));
  EXPECT_EQ(bits(mesh.value().normals), bits(m.normals));
  EXPECT_EQ(bits(mesh.value().edge_points), bits(m.edge_points));
  EXPECT_EQ(mesh.value().indices, m.indices);
  EXPECT_EQ(mesh.value().face_ranges, m.face_ranges);
  EXPECT_EQ(mesh.value().face_ids, m.face_ids);
  EXPECT_EQ(mesh.value().edge_ranges, m.edge_ranges);
  EXPECT_EQ(mesh.value().edge_ids, m.edge_ids);
}

TEST(KdmBuffer, DecodesFromAnyAddress) {
  const Bytes bytes = encoded(one_triangle());
  // Shifts 1 to 7 place the buffer at every offset within eight bytes. The subspan leaves the
  // filler bytes out, since even one extra byte would be a size mismatch.
  for (std::size_t shift = 1; shift < 8; ++shift) {
    Bytes storage(bytes.size() + shift, 0xAA);
    std::memcpy(storage.data() + shift, bytes.data(), bytes.size());
    auto mesh = decode_kdm_buffer(std::span(storage).subspan(shift, bytes.size()));
    ASSERT_TRUE(mesh.has_value()) << shift;
    EXPECT_EQ(mesh.value(), one_triangle()) << shift;
  }
}

TEST(KdmBuffer, EncoderRefusesMeshesItsCountsCannotDescribe) {
  DisplayMesh bad_index = one_triangle();
  bad_index.indices[2] = 3;
  DisplayMesh loose_point;
  // Five coordinates would be counted as one point, with two left over. The rest of the mesh is
  // empty, so this is its only defect.
  loose_point.edge_points = {1, 2, 3, 4, 5};
  DisplayMesh unpaired = one_triangle();
  unpaired.face_ids.clear();
  struct Case {
    const char* name;
    DisplayMesh mesh;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"index beyond the vertices", bad_index,
       "malformed KDM mesh: index 3 out of range (3 vertices)"},
      {"face without id", unpaired, "malformed KDM mesh: face_ids/face_ranges length mismatch"},
      {"loose edge coordinates", loose_point,
       "malformed KDM mesh: edge point coordinates not a multiple of 3"},
  };
  for (const Case& c : cases) {
    auto bytes = encode_kdm_buffer(c.mesh);
    ASSERT_FALSE(bytes.has_value()) << c.name;
    EXPECT_EQ(bytes.error(), c.text) << c.name;
  }
}

TEST(KdmBuffer, CountsFromTwoToTheThirtyTwoOnAreRefused) {
  using kdm_detail::count_refusal;
  const std::uint64_t max = 0xFFFFFFFFull;
  EXPECT_EQ(count_refusal({max, max, max, max, max}), std::nullopt);
  // Two counts are too large, and the message must name the edge count, which comes first in
  // header order.
  EXPECT_EQ(count_refusal({1, 2, 3, max + 1, max + 5}),
            "KDM mesh too large: edgeCount 4294967296 does not fit in 32 bits");
  EXPECT_EQ(count_refusal({max + 1, 0, 0, 0, 0}),
            "KDM mesh too large: vertexCount 4294967296 does not fit in 32 bits");
  // The largest representable mesh still has a size that 64 bits hold.
  EXPECT_EQ(kdm_detail::implied_size({max, max, max, max, max}), 32 + 4 * 16 * max);
}

}  // namespace
}  // namespace vantorel::kernel::api
