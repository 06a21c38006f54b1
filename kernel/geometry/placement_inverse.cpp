#include "kernel/geometry/placement_inverse.hpp"

#include <array>
#include <cstddef>
#include <cstring>

namespace vantorel::kernel::geometry {

namespace {

// A query alternates between at most the two surfaces of a face pair, and
// a normal asks for the transpose's inverse besides: four entries cover it.
constexpr std::size_t kRemembered = 4;

struct Remembered {
  core::Matrix4 matrix;
  std::optional<core::Matrix4> inverse;
};

// The determinants of the same few matrices: a normal divides by it on
// every call, and its cofactor expansion costs as much as the inverse.
struct RememberedDeterminant {
  core::Matrix4 matrix;
  double determinant = 0.0;
};

struct InverseMemo {
  std::array<Remembered, kRemembered> entries;
  std::size_t used = 0;
  std::size_t next = 0;
};

struct DeterminantMemo {
  std::array<RememberedDeterminant, kRemembered> entries;
  std::size_t used = 0;
  std::size_t next = 0;
};

thread_local InverseMemo t_memo;
thread_local DeterminantMemo t_determinants;

// Bit patterns: a NaN entry matches itself, and -0 and 0 stay apart, so the
// answer is always the one m.inverse() gives.
bool same_bits(const core::Matrix4& a, const core::Matrix4& b) {
  return std::memcmp(&a, &b, sizeof(core::Matrix4)) == 0;
}

}  // namespace

std::optional<core::Matrix4> placement_inverse(const core::Matrix4& m) {
  InverseMemo& memo = t_memo;
  for (std::size_t i = 0; i < memo.used; ++i)
    if (same_bits(memo.entries[i].matrix, m)) return memo.entries[i].inverse;
  Remembered& slot = memo.entries[memo.next];
  slot = {m, m.inverse()};
  memo.next = (memo.next + 1) % kRemembered;
  if (memo.used < kRemembered) ++memo.used;
  return slot.inverse;
}

double placement_determinant(const core::Matrix4& m) {
  DeterminantMemo& memo = t_determinants;
  for (std::size_t i = 0; i < memo.used; ++i)
    if (same_bits(memo.entries[i].matrix, m)) return memo.entries[i].determinant;
  RememberedDeterminant& slot = memo.entries[memo.next];
  slot = {m, m.determinant()};
  memo.next = (memo.next + 1) % kRemembered;
  if (memo.used < kRemembered) ++memo.used;
  return slot.determinant;
}

}  // namespace vantorel::kernel::geometry
