#include "base/codec/siphash.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantorel::base::codec {
namespace {

TEST(SipHash13, MatchesPythonsBytesHashWithZeroKeys) {
  // PYTHONHASHSEED=0 python3 -c "print(hash(b'...') & (2**64-1))": Python
  // hashes bytes with SipHash-1-3 under zero keys.
  struct Row {
    std::string text;
    std::uint64_t hash;
  };
  for (const Row& row : {Row{"a", 4644417185603328019ULL}, Row{"abcdefgh", 4574395652268504554ULL},
                         Row{"abcdefghijklmnopq", 7044894726457044172ULL}}) {
    SipHasher13 whole;
    whole.write(row.text);
    EXPECT_EQ(whole.finish(), row.hash) << row.text;
    // Fed in pieces of every size, the hash is the same.
    for (std::size_t piece = 1; piece < row.text.size(); ++piece) {
      SipHasher13 split;
      for (std::size_t at = 0; at < row.text.size(); at += piece) split.write(std::string_view(row.text).substr(at, piece));
      EXPECT_EQ(split.finish(), row.hash) << row.text << " by " << piece;
    }
  }
  SipHasher13 word;
  word.write_u64(0x6867666564636261ULL);  // "abcdefgh" little-endian
  EXPECT_EQ(word.finish(), 4574395652268504554ULL);
}

}  // namespace
}  // namespace vantorel::base::codec
