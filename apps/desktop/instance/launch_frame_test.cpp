/*
 * Sends frames through the encoder and both decoding steps, then feeds the decoder damaged bytes.
 * The damaged bodies start from a valid one and change a single property, so each case reaches a
 * particular check.
 */
#include "apps/desktop/instance/launch_frame.hpp"

#include <gtest/gtest.h>

namespace vantorel::apps::desktop::instance {
namespace {

// Splits a frame as a receiver would: the header first, then a body of exactly the announced size.
base::Result<LaunchFrame, std::string> read_whole(const std::string& frame) {
  auto size = read_frame_header(frame.substr(0, kFrameHeaderBytes));
  if (!size) return base::Err(size.error());
  if (frame.size() - kFrameHeaderBytes != size.value()) return base::Err(std::string("size mismatch"));
  return read_frame_body(std::string_view(frame).substr(kFrameHeaderBytes));
}

TEST(LaunchFrame, CarriesArgumentsAndFolderAsBytes) {
  // Includes an empty argument and bytes that are not valid UTF-8; both must come back unchanged.
  const LaunchFrame frame{{"/home/u/Part.vtpt", "vantorel://open?x=1", "", "\xff\xfe not UTF-8"}, "/home/u"};
  auto encoded = encode_frame(frame);
  ASSERT_TRUE(encoded) << encoded.error();
  auto read = read_whole(encoded.value());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read.value(), frame);
}

TEST(LaunchFrame, RefusesFramesOverOneMebibyteOnBothSides) {
  EXPECT_FALSE(encode_frame(LaunchFrame{{std::string(kMaxFrameBytes, 'a')}, "/"}));
  std::string header = "VLF1";
  const std::uint32_t too_big = kMaxFrameBytes;  // with the header, past the bound
  for (int i = 0; i < 4; ++i) header.push_back(static_cast<char>((too_big >> (8 * i)) & 0xFF));
  EXPECT_FALSE(read_frame_header(header));
  EXPECT_FALSE(read_frame_header("XXXX\0\0\0\0"));
}

TEST(LaunchFrame, RefusesBodiesThatLie) {
  auto good = encode_frame(LaunchFrame{{"a", "bc"}, "/d"});
  ASSERT_TRUE(good);
  // The layout is a 4-byte count, then 4+1, 4+2 and 4+2 bytes, 21 in all.
  const std::string body = good.value().substr(kFrameHeaderBytes);
  std::string huge_count = body;
  huge_count[3] = '\x7f';  // claims two billion arguments in a 20-byte body
  std::string long_arg = body;
  // Byte 4 is the low byte of the first size, which becomes 127 with only 13 bytes left after it.
  long_arg[4] = '\x7f';
  // The last case has a correct layout but its one argument is a NUL byte. The explicit length of
  // 13 keeps the string from ending at the first NUL.
  const std::string cases[] = {body.substr(0, body.size() - 1), body + "x", huge_count, long_arg, "",
                               std::string("\x01\0\0\0\x01\0\0\0\0\0\0\0\0", 13)};
  for (const auto& c : cases) EXPECT_FALSE(read_frame_body(c)) << c.size();
  EXPECT_FALSE(encode_frame(LaunchFrame{{std::string("a\0b", 3)}, "/"}));
}

}  // namespace
}  // namespace vantorel::apps::desktop::instance
