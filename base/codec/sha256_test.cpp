#include "base/codec/sha256.hpp"

#include <gtest/gtest.h>

namespace vantorel::base::codec {
namespace {

// The FIPS 180-4 example messages and the million-'a' test.
TEST(Sha256Test, KnownVectors) {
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

TEST(Sha256Test, HexKeepsLeadingZerosAndHasSixtyFourDigits) {
  const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(to_lower_hex(bytes), "000fa0ff");
  EXPECT_EQ(sha256_hex("any text").size(), 64u);
}

}  // namespace
}  // namespace vantorel::base::codec
