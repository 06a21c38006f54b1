#include "base/codec/brotli.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel::base::codec {
namespace {

std::vector<std::uint8_t> sample(std::size_t n) {
  std::vector<std::uint8_t> data;
  data.reserve(n);
  // Mildly repetitive, like script text: compressible but not trivially.
  for (std::size_t i = 0; i < n; ++i) data.push_back(static_cast<std::uint8_t>((i * 7 + i / 13) % 251));
  return data;
}

struct Pieces {
  std::vector<std::size_t> sizes;
  std::vector<std::uint8_t> joined;
};

Result<std::uint64_t, std::string> pieces_of(std::span<const std::uint8_t> stream, std::uint64_t limit,
                                             std::size_t piece_size, Pieces& out) {
  return brotli_decompress_pieces(stream, limit, piece_size, [&](std::span<const std::uint8_t> p) {
    out.sizes.push_back(p.size());
    out.joined.insert(out.joined.end(), p.begin(), p.end());
  });
}

TEST(Brotli, PiecesAreFullExceptTheLastAndJoinToTheInput) {
  struct Case {
    std::size_t size;
    std::vector<std::size_t> pieces;
  };
  const Case cases[] = {
      {0, {}},
      {1, {1}},
      {4095, {4095}},
      {4096, {4096}},
      {4097, {4096, 1}},
      {3 * 4096 + 10, {4096, 4096, 4096, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::vector<std::uint8_t> data = sample(c.size);
    const auto packed = brotli_compress(data);
    ASSERT_TRUE(packed.has_value());
    Pieces got;
    const auto r = pieces_of(packed.value(), data.size(), 4096, got);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r.value(), data.size());
    EXPECT_EQ(got.sizes, c.pieces);
    EXPECT_EQ(got.joined, data);
    EXPECT_EQ(brotli_decompress(packed.value(), data.size()).value(), data);
  }
  EXPECT_LT(brotli_compress(sample(100000)).value().size(), 100000u);
}

TEST(Brotli, RefusesDamagedAndOverlongStreams) {
  const std::vector<std::uint8_t> data = sample(20000);
  const std::vector<std::uint8_t> packed = brotli_compress(data).value();

  std::vector<std::uint8_t> truncated(packed.begin(), packed.end() - 3);
  std::vector<std::uint8_t> trailing = packed;
  trailing.push_back(0);
  const std::vector<std::uint8_t> empty;
  const std::vector<std::uint8_t> garbage = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

  struct Case {
    const char* what;
    const std::vector<std::uint8_t>& stream;
    std::uint64_t limit;
    std::string error;
  };
  const Case cases[] = {
      {"truncated", truncated, data.size(), "incomplete brotli stream"},
      {"empty input", empty, data.size(), "incomplete brotli stream"},
      {"trailing byte", trailing, data.size(), "bytes after the end of the brotli stream"},
      {"garbage", garbage, data.size(), "corrupt brotli stream"},
      {"one byte over the limit", packed, data.size() - 1, "brotli stream longer than 19999 bytes"},
      {"zero limit", packed, 0, "brotli stream longer than 0 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pieces got;
    const auto r = pieces_of(c.stream, c.limit, 4096, got);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
    // Never more than the limit is handed over, whatever the stream holds.
    EXPECT_LE(got.joined.size(), c.limit);
  }
}

}  // namespace
}  // namespace vantorel::base::codec
