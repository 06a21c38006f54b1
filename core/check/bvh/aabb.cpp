#include "core/check/bvh/aabb.hpp"

namespace vantorel::core::check {

namespace {

// Relative and absolute slack of the miss test (see the header).
constexpr double kGrazeScale = 1.000000000001;
constexpr double kGrazeSlack = 1e-12;

bool misses(double t_in, double t_out) { return t_in > t_out * kGrazeScale + kGrazeSlack; }

// The interval of one slab; NaN at both ends when either product is NaN, so
// that the slab then restricts nothing.
struct Slab {
  double near;
  double far;
};
Slab slab(double lo, double hi, double o, double inv) {
  const double t1 = (lo - o) * inv;
  const double t2 = (hi - o) * inv;
  if (t1 != t1 || t2 != t2) return {t1 + t2, t1 + t2};
  return t1 < t2 ? Slab{t1, t2} : Slab{t2, t1};
}

}  // namespace

bool Aabb::ray_hit(const kernel::core::Point3& origin, const kernel::core::Vector3& inv, const Aabb& box,
                   double limit) {
  const Slab x = slab(box.min.x, box.max.x, origin.x, inv.x);
  // NaN ends make the comparisons false: the entry stays 0 and the exit
  // falls back to the limit.
  double t_in = x.near > 0.0 ? x.near : 0.0;
  double t_out = (x.far != x.far || limit < x.far) ? limit : x.far;
  if (misses(t_in, t_out)) return false;

  for (std::size_t axis = 1; axis < 3; ++axis) {
    const Slab s = slab(box.min[axis], box.max[axis], origin[axis], inv[axis]);
    if (s.near > t_in) t_in = s.near;
    if (s.far < t_out) t_out = s.far;
    if (misses(t_in, t_out)) return false;
  }
  return true;
}

}  // namespace vantorel::core::check
