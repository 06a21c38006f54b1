#pragma once
// An identity stream gathered into a buffer that keeps its room from one
// key to the next, with a quick bucket hash: the memos of the booleans'
// checks and seams key every edge of a result at every cut, and growing a
// fresh buffer for each cost more than the stream itself.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "kernel/geometry/identity_hash.hpp"

namespace vantorel::kernel::adapter {

class IdentityBuffer final : public geometry::IdentitySink {
 public:
  // Most writes are one number or a one-byte tag: a copy each, the room
  // grown only past its end (a resize would fill every write with zeros
  // first, out of line).
  void write_bytes(std::span<const std::byte> bytes) override {
    const std::size_t n = bytes.size();
    if (count_ + n > room_.size()) room_.resize(2 * (count_ + n) + 256);
    if (n > 0) std::memcpy(room_.data() + count_, bytes.data(), n);
    count_ += n;
  }
  void clear() { count_ = 0; }
  std::span<const std::byte> bytes() const { return {room_.data(), count_}; }

  // FNV-1a over the stream's eight-byte words (the last one padded with
  // zeros) and its length, finished by a multiply-shift: only a bucket
  // choice, every match is compared byte for byte.
  std::uint64_t digest() const {
    constexpr std::uint64_t kPrime = 0x100000001b3ULL;
    std::uint64_t h = 0xcbf29ce484222325ULL;
    const std::size_t n = count_;
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
      std::uint64_t word;
      std::memcpy(&word, room_.data() + k, 8);
      h = (h ^ word) * kPrime;
    }
    if (k < n) {
      std::uint64_t word = 0;
      std::memcpy(&word, room_.data() + k, n - k);
      h = (h ^ word) * kPrime;
    }
    h = (h ^ n) * kPrime;
    h ^= h >> 33;
    return h * 0xff51afd7ed558ccdULL;
  }

 private:
  std::vector<std::byte> room_;
  std::size_t count_ = 0;
};

}  // namespace vantorel::kernel::adapter
