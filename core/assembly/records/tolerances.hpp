#pragma once
// Limits of the assembly records, each with what it is relative to.

namespace vantorel::core::assembly {

// Smallest quaternion length taken as a rotation: far below any length a
// user writes (unit quaternions have 1), far above the rounding of four
// doubles near zero, so only an all-zero (or vanishing) quaternion fails.
inline constexpr double kMinQuaternionLength = 1e-12;

}  // namespace vantorel::core::assembly
