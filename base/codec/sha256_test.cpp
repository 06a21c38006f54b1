/*
 * Checks the one-call digest against published vectors, then uses it as the reference for the
 * streaming class, and checks the hexadecimal form on its own.
 */
#include "base/codec/sha256.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantorel::base::codec {
namespace {

// The FIPS 180-4 example messages and the million-'a' test.
TEST(Sha256Test, KnownVectors) {
  // The 56-byte message is an edge case: with the padding byte and the 8-byte length it needs 65
  // bytes, one more than a 64-byte block, so padding spills into a second block.
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sha256_hex(c.input), c.digest) << c.input.substr(0, 20);
  }
}

// Pieces of every size, the empty one included, give the digest of the whole;
// a finished stream starts again empty.
TEST(Sha256Test, StreamOfPiecesGivesTheDigestOfTheWhole) {
  const std::string whole = std::string(70000, 'q') + "tail";
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size());
  // 63 and 64 sit just below and at the block size; 65536 leaves a short last piece of 4468 bytes
  // out of 70004.
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65536}, whole.size()}) {
    Sha256Stream stream;
    stream.add({});
    for (std::size_t at = 0; at < bytes.size(); at += piece)
      stream.add(bytes.subspan(at, std::min(piece, bytes.size() - at)));
    EXPECT_EQ(stream.finish(), sha256(whole)) << piece;
    // A second finish() with nothing added in between shows that the first one reset the stream.
    EXPECT_EQ(to_lower_hex(stream.finish()), sha256_hex("")) << piece;
  }
}

TEST(Sha256Test, HexKeepsLeadingZerosAndHasSixtyFourDigits) {
  const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(to_lower_hex(bytes), "000fa0ff");
  EXPECT_EQ(sha256_hex("any text").size(), 64u);
}

}  // namespace
}  // namespace vantorel::base::codec
