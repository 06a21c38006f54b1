/*
 * Checks the slab test of a ray against a box in two ways: with a table of named cases on the unit
 * cube, and with random rays against one fixed box, judged by separately computed intervals. The
 * table covers the edges, such as parallel rays, the limit and the slack, while the random run
 * steps over near-ties.
 */
#include "core/check/bvh/bvh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace vantorel::core::check {
namespace {

using kernel::core::Point3;
using kernel::core::Vector3;

constexpr double kInf = std::numeric_limits<double>::infinity();
const Aabb kUnit{{0, 0, 0}, {1, 1, 1}};

// A zero component turns into infinity, which the parallel cases depend on.
Vector3 inverse(const Vector3& d) { return {1.0 / d.x, 1.0 / d.y, 1.0 / d.z}; }

TEST(AabbRayHit, SlabCases) {
  struct Case {
    const char* name;
    Point3 origin;
    Vector3 direction;
    double limit;
    bool hit;
  };
  // From x = -2 the ray enters the cube at t = 2. The slack there is about 2e-12 relative plus
  // 1e-12 absolute, so a limit short by 1e-9 misses. With y = 1.5 and no motion in y, both plane
  // products are minus infinity, which puts the exit before the entry.
  const Case cases[] = {
      {"starts inside", {0.5, 0.5, 0.5}, {1, 0, 0}, kInf, true},
      {"in front", {-2, 0.5, 0.5}, {1, 0, 0}, kInf, true},
      {"behind", {2, 0.5, 0.5}, {1, 0, 0}, kInf, false},
      {"parallel inside the slabs", {-2, 0.5, 0.5}, {1, 0, 0}, kInf, true},
      {"parallel outside a slab", {-2, 1.5, 0.5}, {1, 0, 0}, kInf, false},
      {"parallel on a slab plane", {-2, 0.0, 0.5}, {1, 0, 0}, kInf, true},
      {"parallel on the far plane", {-2, 1.0, 1.0}, {1, 0, 0}, kInf, true},
      {"limit short of the box", {-2, 0.5, 0.5}, {1, 0, 0}, 1.5, false},
      {"limit at the entry", {-2, 0.5, 0.5}, {1, 0, 0}, 2.0, true},
      {"entry beyond the limit within slack", {-2, 0.5, 0.5}, {1, 0, 0}, 2.0 - 3e-12, true},
      {"entry beyond the limit past slack", {-2, 0.5, 0.5}, {1, 0, 0}, 2.0 - 1e-9, false},
      {"diagonal through a corner", {-1, -1, -1}, {1, 1, 1}, kInf, true},
      {"diagonal past the box", {-1, 2.5, -1}, {1, 1, 1}, kInf, false},
      {"zero limit from inside", {0.5, 0.5, 0.5}, {0, 0, 1}, 0.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kUnit.ray_hit(c.origin, inverse(c.direction), c.limit), c.hit);
  }
}

// Against the slab intervals worked out independently in long double with
// explicit divisions, away from the grazing cases.
TEST(AabbRayHit, AgreesWithHandComputedIntervalsOnRandomRays) {
  std::mt19937_64 rng(20261219);
  std::uniform_real_distribution<double> coord(-4.0, 4.0);
  const Aabb box{{-1, -0.5, 0}, {2, 1, 0.75}};
  int hits = 0, checked = 0;
  for (int i = 0; i < 20000; ++i) {
    const Point3 o{coord(rng), coord(rng), coord(rng)};
    const Vector3 d{coord(rng), coord(rng), coord(rng)};
    const double limit = std::abs(coord(rng)) * 2.0;
    long double lo = 0.0L, hi = limit;
    for (std::size_t a = 0; a < 3; ++a) {
      const long double t1 = (static_cast<long double>(box.min[a]) - o[a]) / d[a];
      const long double t2 = (static_cast<long double>(box.max[a]) - o[a]) / d[a];
      lo = std::max(lo, std::min(t1, t2));
      hi = std::min(hi, std::max(t1, t2));
    }
    // The limit is at most 8, so the slack stays below 1e-11 and cannot decide a gap of 1e-9 or
    // more.
    if (std::abs(static_cast<double>(hi - lo)) < 1e-9) continue;  // grazing: the slack decides
    ++checked;
    const bool expected = lo <= hi;
    hits += expected ? 1 : 0;
    ASSERT_EQ(box.ray_hit(o, inverse(d), limit), expected) << i;
  }
  // Both outcomes must turn up often, so that the agreement is not shown on hits or misses alone.
  EXPECT_GT(hits, 500);
  EXPECT_GT(checked - hits, 1000);
}

}  // namespace
}  // namespace vantorel::core::check
