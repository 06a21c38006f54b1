#include "core/regen/imports/step_content_key.hpp"

#include <bit>
#include <cstdio>

#include "base/codec/base64.hpp"

namespace vantorel::core::regen {

std::string step_content_key(std::span<const std::uint8_t> bytes) {
  constexpr std::uint64_t kBasis = 0xcbf29ce484222325ULL;
  const std::uint64_t h1 = base::codec::fnv1a64(bytes, kBasis);
  const std::uint64_t h2 =
      base::codec::fnv1a64(bytes, std::rotl(kBasis, 32)) ^ std::rotl(static_cast<std::uint64_t>(bytes.size()), 17);
  char text[5 + 32 + 1];
  std::snprintf(text, sizeof text, "step-%016llx%016llx", static_cast<unsigned long long>(h1),
                static_cast<unsigned long long>(h2));
  return text;
}

}  // namespace vantorel::core::regen
