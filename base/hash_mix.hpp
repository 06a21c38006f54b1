#pragma once
// The bit mixes that hash tables and memo keys are built from. Each keeps its
// exact formula: a table's layout, a probe order and any memo built on them
// depend on the bits, so a site picks the form it was written with rather
// than the best one.
//   hash_combine          seed ^ (value + φ + (seed << 6) + (seed >> 2)), the
//                         usual way to fold one more hash into a running one
//   fibonacci_hash        x · φ mod 2^64: multiplicative hashing, whose high
//                         bits depend on every bit of x (take a slot from the
//                         top; xor in a second key below)
//   splitmix64_finaliser  splitmix64's output mix: every input bit reaches
//                         every output bit
// φ is 2^64 divided by the golden ratio, rounded to odd.
#include <cstddef>
#include <cstdint>

namespace vantorel::base {

inline constexpr std::uint64_t kGoldenRatio64 = 0x9e3779b97f4a7c15ULL;

constexpr std::size_t hash_combine(std::size_t seed, std::size_t value) noexcept {
  return seed ^ (value + kGoldenRatio64 + (seed << 6) + (seed >> 2));
}

constexpr std::uint64_t fibonacci_hash(std::uint64_t x) noexcept { return x * kGoldenRatio64; }

constexpr std::uint64_t splitmix64_finaliser(std::uint64_t x) noexcept {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

}  // namespace vantorel::base
