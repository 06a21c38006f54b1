#pragma once
// SipHash-1-3 (one compression round, three finalisation rounds), fed in
// pieces: the keyed 64-bit hash behind feature signatures.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vantorel::base::codec {

class SipHasher13 {
 public:
  explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);

  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view bytes);
  void write_u8(std::uint8_t v);
  // The value's 8 bytes, least significant first.
  void write_u64(std::uint64_t v);

  // The hash of everything written so far; writing may go on afterwards.
  std::uint64_t finish() const;

 private:
  void absorb(std::uint64_t m);

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;  // bytes not yet forming a whole word
  std::size_t tail_size_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace vantorel::base::codec
