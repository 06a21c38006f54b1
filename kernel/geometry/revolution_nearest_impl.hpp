#pragma once
// Pieces of the revolution searches shared by the nearest-point and the
// exact-point search, on model and on imported revolutions (used by this
// folder only). Notation as in revolution_nearest.hpp.
#include <cstddef>
#include <limits>

#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/point_search_impl.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry::revolution_detail {

// The first of the 51 samples t_i = (i/50)·t_b + (1 − i/50)·t_a over the
// profile's bounds whose circle is strictly nearest to `local`, scored by
// (ρ − |r(t_i)|)² + (h_Q − h(t_i))²; t_a when none is comparable. Stops with
// "Parameter range is unbounded." for an open profile.
double profile_presearch(const RevolutionSurface& entity, const Point3& local);

// The angle in [0, 2π] of the rotation about `axis` that turns the direction
// of `from` into that of `to` (both perpendicular to the axis).
double turning_angle(const Vector3& from, const Vector3& to, const Vector3& axis);

// The meridian coordinates of an offset from a point of the axis: its height
// along the unit axis and its part perpendicular to it.
struct Meridian {
  double height;
  Vector3 radial;
};

inline Meridian meridian(const Vector3& offset, const Vector3& axis) {
  const double h = core::dot(offset, axis);
  return {h, offset - axis * h};
}

// The first of the samples t_i = sample(i), i = 0 … n, whose circle (the
// profile point C(t_i) swept about the axis) is strictly nearest to the point
// with meridian q, scored by (ρ − |r(t_i)|)² + (h_Q − h(t_i))²; `first` when
// none is comparable. Works on model and imported profile curves alike.
template <class ProfileCurve, class Sample>
double nearest_circle_sample(const ProfileCurve& curve, const Point3& origin, const Vector3& axis,
                             const Meridian& q, std::size_t n, double first, Sample&& sample) {
  const double rho = core::magnitude(q.radial);
  double best_t = first;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i <= n; ++i) {
    const double t = sample(i);
    const Meridian c = meridian(curve.evaluate(t) - origin, axis);
    const double dr = rho - core::magnitude(c.radial), dh = q.height - c.height;
    const double score = dr * dr + dh * dh;
    if (score < best) {
      best = score;
      best_t = t;
    }
  }
  return best_t;
}

// Where a meridian search starts again when its start `t` on [t0, t1] lies
// on the axis (a pole, where the profile's distance from the axis has no
// rate and the iteration cannot leave it): kPoleStartStep of the range
// inside, away from the nearer end.
inline double beside_pole(double t, double t0, double t1) {
  const double step = kPoleStartStep * (t1 - t0);
  return t - t0 < t1 - t ? t + step : t - step;
}

// Every component of x within 1e-6 of 0.
using point_search_detail::near_zero;

}  // namespace vantorel::kernel::geometry::revolution_detail
