#pragma once
// The count rules of the KDM codec, for its tests to reach directly.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vantorel::kernel::api::kdm_detail {

// The header's counts in header order: vertexCount, indexCount, faceCount,
// edgeCount, edgePointCount.
using KdmCounts = std::array<std::uint64_t, 5>;

// None when every count fits in 32 bits, else the refusal naming the first
// that does not.
std::optional<std::string> count_refusal(const KdmCounts& counts);

// 32 + 4 × (6V + I + 3F + 3P + 3E); cannot overflow for 32-bit counts.
std::uint64_t implied_size(const KdmCounts& counts);

}  // namespace vantorel::kernel::api::kdm_detail
