#pragma once
// SHA-256 (FIPS 180-4) of a byte string, as raw bytes or as 64 lower-case
// hexadecimal digits in byte order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vantorel::base::codec {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
Sha256Digest sha256(std::string_view bytes);

// SHA-256 of bytes given piece by piece (a file read through a fixed
// buffer): the same digest as sha256() of the pieces joined.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void add(std::span<const std::uint8_t> bytes);
  // The digest of everything added; the stream starts again empty.
  Sha256Digest finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

std::string to_lower_hex(std::span<const std::uint8_t> bytes);
inline std::string sha256_hex(std::string_view bytes) { return to_lower_hex(sha256(bytes)); }

}  // namespace vantorel::base::codec
