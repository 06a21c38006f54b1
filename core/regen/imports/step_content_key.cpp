#include "core/regen/imports/step_content_key.hpp"

#include <bit>
#include <cstdio>

namespace vantorel::core::regen {

std::string step_content_key(std::span<const std::uint8_t> bytes) {
  constexpr std::uint64_t kBasis = 0xcbf29ce484222325ULL;
  constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  // The two FNV-1a hashes in one walk: each byte's step waits on the
  // multiply before it, so two hashes taken apart cost two such chains one
  // after the other, and side by side about one. Every open of a file and
  // every check of an import's source keys the whole file.
  std::uint64_t h1 = kBasis;
  std::uint64_t h2 = std::rotl(kBasis, 32);
  for (const std::uint8_t b : bytes) {
    h1 = (h1 ^ b) * kPrime;
    h2 = (h2 ^ b) * kPrime;
  }
  h2 ^= std::rotl(static_cast<std::uint64_t>(bytes.size()), 17);
  char text[5 + 32 + 1];
  std::snprintf(text, sizeof text, "step-%016llx%016llx", static_cast<unsigned long long>(h1),
                static_cast<unsigned long long>(h2));
  return text;
}

}  // namespace vantorel::core::regen
