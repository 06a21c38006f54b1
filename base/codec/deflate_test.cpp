/*
 * Checks the codecs by known answers and round trips: raw deflate with its output limit and error
 * texts, then CRC-32, lenient Base64 and 64-bit FNV-1a. The deflate tests pack a buffer and
 * inflate it under different limits, or inflate hand-given bytes to reach each failure. Results
 * carry either a value or an error text, so a test asserts success before it reads the value.
 */
#include "base/codec/deflate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/codec/base64.hpp"

namespace vantorel::base::codec {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Deflate, RoundTripAndLimits) {
  std::vector<std::uint8_t> data;
  // 7 and 251 share no factor, so the bytes repeat only every 251 positions (i = 36 gives 252 %
  // 251 = 1). That repetition is what lets the packed size fall below the input size.
  for (int i = 0; i < 300000; ++i) data.push_back(static_cast<std::uint8_t>((i * 7) % 251));
  const auto packed = deflate_raw(data, 6);
  ASSERT_TRUE(packed.has_value());
  EXPECT_LT(packed.value().size(), data.size());

  const auto whole = inflate_raw(packed.value(), data.size());
  ASSERT_TRUE(whole.has_value());
  EXPECT_FALSE(whole.value().more);  // exactly the limit is accepted
  EXPECT_EQ(whole.value().bytes, data);

  // One byte short of the full size is still a success: the output stops at the limit and `more`
  // reports that data was left.
  const auto capped = inflate_raw(packed.value(), data.size() - 1);
  ASSERT_TRUE(capped.has_value());
  EXPECT_TRUE(capped.value().more);
  EXPECT_EQ(capped.value().bytes.size(), data.size() - 1);

  // Bytes after the end of the stream are never looked at.
  std::vector<std::uint8_t> trailing = packed.value();
  trailing.insert(trailing.end(), {0xFF, 0xFF, 0x00});
  const auto with_tail = inflate_raw(trailing, data.size());
  ASSERT_TRUE(with_tail.has_value());
  EXPECT_EQ(with_tail.value().bytes, data);

  // Empty input still packs to a complete stream, which a limit of 0 accepts.
  EXPECT_EQ(inflate_raw(deflate_raw({}, 6).value(), 0).value().bytes.size(), 0u);
}

TEST(Deflate, DamagedStreams) {
  // Python's zlib wrote this raw stream of "hello hello hello hello" at level 6.
  const std::vector<std::uint8_t> known = {0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0x57, 0xc8, 0x40, 0x27, 0x01};
  const auto read = inflate_raw(known, 1000);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(std::string(read.value().bytes.begin(), read.value().bytes.end()), "hello hello hello hello");

  // Seven of the ten bytes remain, so the input ends before the stream does. That must read as
  // incomplete, not corrupt, and so must no input at all.
  std::vector<std::uint8_t> cut(known.begin(), known.end() - 3);
  ASSERT_FALSE(inflate_raw(cut, 1000).has_value());
  EXPECT_EQ(inflate_raw(cut, 1000).error(), "incomplete deflate stream");
  EXPECT_EQ(inflate_raw({}, 1000).error(), "incomplete deflate stream");
  // Block type 3 does not exist.
  EXPECT_EQ(inflate_raw(std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF}, 1000).error(), "corrupt deflate stream");
}

TEST(Codec, Crc32Base64Fnv) {
  EXPECT_EQ(crc32(bytes_of("123456789")), 0xCBF43926u);
  const std::vector<std::uint8_t> split = bytes_of("123456789");
  // The second argument carries the checksum of the earlier bytes: "1234" first, then "56789"
  // continued from it, equals the checksum of the whole.
  EXPECT_EQ(crc32(std::span(split).subspan(4), crc32(std::span(split).first(4))), 0xCBF43926u);

  struct Row {
    const char* plain;
    const char* encoded;
  };
  // Lengths 0 to 6 meet each remainder modulo 3 at least twice, so no, one and two padding signs
  // are all covered.
  for (const Row& row : {Row{"", ""}, Row{"f", "Zg=="}, Row{"fo", "Zm8="}, Row{"foo", "Zm9v"}, Row{"foob", "Zm9vYg=="},
                         Row{"fooba", "Zm9vYmE="}, Row{"foobar", "Zm9vYmFy"}}) {
    EXPECT_EQ(base64_encode(bytes_of(row.plain)), row.encoded);
    EXPECT_EQ(base64_decode_lenient(row.encoded), bytes_of(row.plain));
  }
  EXPECT_EQ(base64_decode_lenient("Zm9v\r\nYm\tFy \f"), bytes_of("foobar"));
  EXPECT_EQ(base64_decode_lenient("Zm=9v"), bytes_of("foo"));  // '=' anywhere is skipped
  EXPECT_EQ(base64_decode_lenient("Zm9vY"), bytes_of("foo"));  // six stray bits are dropped
  // The URL-safe signs '-' and '_' are refused, not skipped like whitespace.
  EXPECT_EQ(base64_decode_lenient("Zm9v-"), std::nullopt);
  EXPECT_EQ(base64_decode_lenient("Zm9v_"), std::nullopt);
  // 256 = 3 * 85 + 1, so the round trip of every byte value also ends in a padded group.
  const std::vector<std::uint8_t> all = [] {
    std::vector<std::uint8_t> v;
    for (int i = 0; i < 256; ++i) v.push_back(static_cast<std::uint8_t>(i));
    return v;
  }();
  EXPECT_EQ(base64_decode_lenient(base64_encode(all)), all);

  EXPECT_EQ(fnv1a64(bytes_of("")), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a64(bytes_of("a")), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(fnv1a64(bytes_of("foobar")), 0x85944171f73967e8ULL);
}

}  // namespace
}  // namespace vantorel::base::codec
