#pragma once
// The text key under which STEP data are stored inside part files and held
// in the import cache.
#include <cstdint>
#include <span>
#include <string>

namespace vantorel::core::regen {

// "step-" and two 64-bit FNV-1a hashes of the bytes in 16 lower-case hex
// digits each: one from the standard basis, one from that basis with its
// halves swapped, mixed with the length turned left by 17 bits.
std::string step_content_key(std::span<const std::uint8_t> bytes);

}  // namespace vantorel::core::regen
