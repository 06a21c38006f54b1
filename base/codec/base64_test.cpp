#include "base/codec/base64.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace vantorel::base::codec {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Base64Url, UsesTheUrlAlphabetWithoutPadding) {
  struct Row {
    std::string_view in;
    std::string_view standard;
    std::string_view url;
  };
  // 0xfb 0xff 0xbf gives "+/+/" in the standard alphabet.
  const Row rows[] = {{"", "", ""},
                      {"f", "Zg==", "Zg"},
                      {"fo", "Zm8=", "Zm8"},
                      {"foo", "Zm9v", "Zm9v"},
                      {"\xfb\xff\xbf", "+/+/", "-_-_"},
                      {"\xfb\xff", "+/8=", "-_8"}};
  for (const Row& row : rows) {
    EXPECT_EQ(base64_encode(bytes_of(row.in)), row.standard);
    EXPECT_EQ(base64url_encode_unpadded(bytes_of(row.in)), row.url);
  }
}

}  // namespace
}  // namespace vantorel::base::codec
