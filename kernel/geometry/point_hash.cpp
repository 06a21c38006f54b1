// Notation: fract(x) = x − floor(x); a_c is the hash of one coordinate c;
// h2(x, y) mixes two coordinate hashes; b1, b2, b3 are the three pair hashes
// of a space point (y z, z x, x y). Every product and sum is written in the
// one order that the recorded probe positions depend on.
//
// Each hash costs a libm sine (up to about a hundred instructions), and
// the points hashed share coordinates far more often than not: the cell
// centres of a surface grid lie on its grid lines, so on a cylinder, cone
// or extrusion one coordinate or a pair of them comes back bit for bit
// along a whole row or column, and chord midpoints of a planar section
// share the plane's coordinate. Each thread therefore keeps a small
// direct-mapped memo of coordinate hashes and one of pair hashes, looked up
// by the exact bits of their arguments. A memo only ever answers with the
// value the recipe computed for those bits, so every hash is the recipe's,
// whatever was hashed before and on whichever thread.
#include "kernel/geometry/point_hash.hpp"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "base/hash_mix.hpp"

namespace vantorel::kernel::geometry {
namespace {

double fract(double x) { return x - std::floor(x); }

double coordinate_hash_of(double c) {
  return fract(std::sin(61.909685033545934 * c + 8.436303256302796) * 220.6786200836378);
}

double pair_hash_of(double x, double y) {
  return fract(std::sin(9.784225605373198 * x + 68.94807014710901 * y) * 81.49907289737997);
}

// Slot of a 64-bit key in a table of 2^kSlotBits (multiplicative hashing:
// the high bits of the product depend on every bit of the key, so values
// that differ only in their last mantissa bits spread over the table).
// 4096 slots (160 KB per thread for both memos): with 1024 the plate minus
// 100 cylinders found 68 % of its coordinates remembered instead of 80 %.
// The pair memo answers about one pair in three, the pair of the two
// coordinates a grid row or column shares.
constexpr unsigned kSlotBits = 12;
constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
constexpr std::size_t slot_of(std::uint64_t key) {
  return static_cast<std::size_t>(base::fibonacci_hash(key) >> (64 - kSlotBits));
}

// Tags hold the complement of the argument's bits, so the zero-filled table
// a thread starts with claims only the all-ones pattern, a NaN: a zero tag
// never answers, and NaN arguments are never stored. (Zero filling keeps
// the thread-local tables free of an initialisation guard.)
struct CoordinateMemo {
  std::uint64_t tag[kSlots];
  double value[kSlots];
};
struct PairMemo {
  std::uint64_t tag_x[kSlots];
  std::uint64_t tag_y[kSlots];
  double value[kSlots];
};
thread_local CoordinateMemo coordinate_memo;
thread_local PairMemo pair_memo;

// The look-ups stay inline in the hashes below; computing and storing a
// missing value is the rare, out-of-line part.
[[gnu::noinline]] double remember_coordinate_hash(double c, std::uint64_t tag, std::size_t k) {
  const double h = coordinate_hash_of(c);
  if (std::isnan(c)) return h;
  coordinate_memo.tag[k] = tag;
  coordinate_memo.value[k] = h;
  return h;
}

[[gnu::noinline]] double remember_pair_hash(double x, double y, std::uint64_t tx, std::uint64_t ty,
                                            std::size_t k) {
  const double h = pair_hash_of(x, y);
  if (std::isnan(x)) return h;
  pair_memo.tag_x[k] = tx;
  pair_memo.tag_y[k] = ty;
  pair_memo.value[k] = h;
  return h;
}

inline double coordinate_hash(double c) {
  const std::uint64_t tag = ~std::bit_cast<std::uint64_t>(c);
  const std::size_t k = slot_of(tag);
  if (coordinate_memo.tag[k] == tag && tag != 0) return coordinate_memo.value[k];
  return remember_coordinate_hash(c, tag, k);
}

inline double pair_hash(double x, double y) {
  const std::uint64_t tx = ~std::bit_cast<std::uint64_t>(x);
  const std::uint64_t ty = std::bit_cast<std::uint64_t>(y);
  const std::size_t k = slot_of(tx ^ (ty * 0xC2B2AE3D27D4EB4Full));
  if (pair_memo.tag_x[k] == tx && pair_memo.tag_y[k] == ty && tx != 0) return pair_memo.value[k];
  return remember_pair_hash(x, y, tx, ty, k);
}

struct PairHashes {
  double b1, b2, b3;
};

PairHashes pair_hashes(const core::Point3& p) {
  const double ax = coordinate_hash(p.x);
  const double ay = coordinate_hash(p.y);
  const double az = coordinate_hash(p.z);
  return {pair_hash(ay, az), pair_hash(az, ax), pair_hash(ax, ay)};
}

double first_space_hash(const PairHashes& b) {
  return fract(
      std::sin((98.54090184430027 * b.b1 + 67.78141684128485 * b.b2) + 2.0948068876946224 * b.b3) *
      280.4659654793662);
}

double second_space_hash(const PairHashes& b) {
  return fract(
      std::sin((31.298218789251166 * b.b1 + 20.629869323489913 * b.b2) + 49.45405453340679 * b.b3) *
      65.41804793662531);
}

}  // namespace

double point_hash(const core::Point2& p) {
  return pair_hash(coordinate_hash(p.x), coordinate_hash(p.y));
}

double point_hash(const core::Point3& p) { return first_space_hash(pair_hashes(p)); }

std::pair<double, double> point_hash_pair(const core::Point3& p) {
  const PairHashes b = pair_hashes(p);
  return {first_space_hash(b), second_space_hash(b)};
}

}  // namespace vantorel::kernel::geometry
