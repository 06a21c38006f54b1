// Notation: fract(x) = x − floor(x); a_c is the hash of one coordinate c;
// h2(x, y) mixes two coordinate hashes; b1, b2, b3 are the three pair hashes
// of a space point (y z, z x, x y). Every product and sum is written in the
// one order that the recorded probe positions depend on.
#include "kernel/geometry/point_hash.hpp"

#include <cmath>

namespace vantorel::kernel::geometry {
namespace {

double fract(double x) { return x - std::floor(x); }

double coordinate_hash(double c) {
  return fract(std::sin(61.909685033545934 * c + 8.436303256302796) * 220.6786200836378);
}

double pair_hash(double x, double y) {
  return fract(std::sin(9.784225605373198 * x + 68.94807014710901 * y) * 81.49907289737997);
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
