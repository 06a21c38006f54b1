#pragma once
// The files compiled into the library: faces 0–5 (sans Regular, Bold,
// Italic, Bold Italic; mono Regular, Bold), then the licences of the sans
// and the mono faces (6, 7). An index past them gives an empty span.
#include <cstddef>
#include <span>

namespace vantorel::core::sketch {

inline constexpr std::size_t kBuiltinFaceCount = 6;
inline constexpr std::size_t kSansLicence = 6;
inline constexpr std::size_t kMonoLicence = 7;

std::span<const unsigned char> builtin_font_bytes(std::size_t index);

}  // namespace vantorel::core::sketch
