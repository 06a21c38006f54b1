/*
 * Works on closed loops edge by edge. Cross products summed in space give a normal, and the points
 * are then turned into a frame built on that normal, where flatness is the spread in z and the
 * plane's rectangle is the spread in x and y. The rectangle's corners are finally turned back into
 * space. The 2-D area function uses the same edge sum as that frame does.
 */
#include "kernel/geometry/planar_loops.hpp"

#include <cmath>
#include <limits>

#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Point2;
using core::Point3;
using core::Vector3;

// Calls f(a, b) for every edge of the loop, the closing edge last.
template <class P, class F>
void for_each_edge(const std::vector<P>& loop, F&& f) {
  for (std::size_t k = 0; k < loop.size(); ++k) f(loop[k], loop[(k + 1) % loop.size()]);
}

}  // namespace

// Taken by value because the points are overwritten with their frame coordinates further down.
std::optional<Plane> attach_plane_to_loops(std::vector<std::vector<Point3>> loops) {
  Vector3 sum;
  for (const auto& loop : loops)
    for (const Point3& p : loop) sum += p.to_vec();
  // Around a closed loop c cancels out of the normal except for rounding. With no loops it is NaN,
  // but no edge reads it and the normal stays zero.
  const Point3 c = Point3() + sum / static_cast<double>(loops.size());

  Vector3 normal;
  for (const auto& loop : loops)
    for_each_edge(loop,
                  [&](const Point3& a, const Point3& b) { normal += core::cross(a - c, b - c); });
  if (std::abs(normal.x) <= kAreaTolerance && std::abs(normal.y) <= kAreaTolerance &&
      std::abs(normal.z) <= kAreaTolerance)
    return std::nullopt;

  const Vector3 n = normal / core::magnitude(normal);
  const auto [u, v] = plane_axes_of_normal(n);
  const core::Matrix4 frame = core::Matrix4::from_cols(core::extend(u, 0), core::extend(v, 0),
                                                       core::extend(n, 0), {0, 0, 0, 1});
  const std::optional<core::Matrix4> to_plane = frame.inverse();
  if (!to_plane) return std::nullopt;  // an orthonormal frame always has one

  constexpr double inf = std::numeric_limits<double>::infinity();
  Point3 lo(inf, inf, inf), hi(-inf, -inf, -inf);
  for (auto& loop : loops) {
    for (Point3& p : loop) {
      p = core::transform_point(*to_plane, p);
      // fmin/fmax keep the bound when the coordinate is not a number.
      lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
      hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
  }
  if (std::abs(hi.z - lo.z) > kPointTolerance) return std::nullopt;

  double twice_area = 0.0;
  for (const auto& loop : loops)
    for_each_edge(
        loop, [&](const Point3& a, const Point3& b) { twice_area += (b.y - a.y) * (a.x + b.x); });

  const bool lower = twice_area >= 0.0;
  // Either corner keeps (p - o) × (q - o) along +n, because starting from the upper one reverses
  // both sides.
  const Point3 o = lower ? Point3(lo.x, lo.y, lo.z) : Point3(hi.x, hi.y, hi.z);
  const Point3 p = lower ? Point3(hi.x, lo.y, lo.z) : Point3(lo.x, hi.y, hi.z);
  const Point3 q = lower ? Point3(lo.x, hi.y, lo.z) : Point3(hi.x, lo.y, hi.z);
  return Plane{core::transform_point(frame, o), core::transform_point(frame, p),
               core::transform_point(frame, q)};
}

double polygon_signed_area(std::span<const Point2> points) {
  // Adding to -0.0 leaves every term unchanged, even a -0.0 one.
  double sum = -0.0;
  const std::size_t m = points.size();
  for (std::size_t k = 0; k < m; ++k) {
    const Point2& a = points[k];
    const Point2& b = points[(k + 1) % m];
    sum += (b.y - a.y) * (a.x + b.x);
  }
  return 0.5 * sum;
}

std::pair<Vector3, Vector3> plane_axes_of_normal(const Vector3& n) {
  const double x = n.x, y = n.y, z = n.z;
  // For a unit n the chosen root is at least √½, so the division never nears zero.
  const Vector3 u = (std::abs(x) > std::abs(z) || std::abs(y) > std::abs(z))
                        ? Vector3(-y, x, 0.0) / std::sqrt(x * x + y * y)
                        : Vector3(-z, 0.0, x) / std::sqrt(x * x + z * z);
  return {u, core::cross(n, u)};
}

}  // namespace vantorel::kernel::geometry
