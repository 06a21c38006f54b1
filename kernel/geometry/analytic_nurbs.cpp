// The sphere and the torus are tensor products of rational circles: every
// control point is built from the Cartesian points (x_j, y_j) and weights w_j
// of the nine-point unit circle (the corners and edge midpoints of the square
// [−1, 1]², weights 1/√2 at the corners). The sphere's meridian is the half
// of that circle from the top through +x to the bottom, five points with
// (ρ, ζ, ω) = (0, 1, 1), (1, 1, 1/√2), (1, 0, 1), (1, −1, 1/√2), (0, −1, 1):
// radial factor, height factor, weight.
#include "kernel/geometry/analytic_nurbs.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "kernel/geometry/tolerances.hpp"
#include "kernel/geometry/unit_circle.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr double kCornerWeight = 0.7071067811865476;  // 1/√2

bool usable_radius(double r) { return std::isfinite(r) && r > kMinRadius; }

struct CirclePoint {
  double x, y, w;
};

std::vector<CirclePoint> circle_points(const NurbsCurve<Vector4>& circle) {
  std::vector<CirclePoint> out;
  out.reserve(circle.control_points().size());
  for (const Vector4& h : circle.control_points()) out.push_back({h.x / h.w, h.y / h.w, h.w});
  return out;
}

Vector4 homogeneous(double x, double y, double z, double w) { return {x * w, y * w, z * w, w}; }

}  // namespace

BsplineSurface<Point3> bspline_surface_from_plane(const Plane& plane) {
  const Point3 far = plane.p + (plane.q - plane.o);
  return BsplineSurface<Point3>::new_unchecked(KnotVec::bezier_knots(1), KnotVec::bezier_knots(1),
                                               {{plane.o, plane.q}, {plane.p, far}});
}

std::optional<NurbsSurface> nurbs_surface_from_sphere(const Sphere& sphere) {
  const double r = sphere.radius;
  if (!usable_radius(r)) return std::nullopt;
  const NurbsCurve<Vector4> circle = unit_circle();
  const std::vector<CirclePoint> cp = circle_points(circle);
  struct Meridian {
    double rho, zeta, omega;
  };
  constexpr std::array<Meridian, 5> kMeridian = {{{0.0, 1.0, 1.0},
                                                  {1.0, 1.0, kCornerWeight},
                                                  {1.0, 0.0, 1.0},
                                                  {1.0, -1.0, kCornerWeight},
                                                  {0.0, -1.0, 1.0}}};
  const Point3& c = sphere.center;
  std::vector<std::vector<Vector4>> rows;
  rows.reserve(kMeridian.size());
  for (const Meridian& m : kMeridian) {
    std::vector<Vector4> row;
    row.reserve(cp.size());
    for (const CirclePoint& q : cp)
      row.push_back(homogeneous(c.x + m.rho * r * q.x, c.y + m.rho * r * q.y, c.z + m.zeta * r,
                                m.omega * q.w));
    rows.push_back(std::move(row));
  }
  return NurbsSurface(BsplineSurface<Vector4>::new_unchecked(
      KnotVec::from_vec({0.0, 0.0, 0.0, 0.5, 0.5, 1.0, 1.0, 1.0}), circle.knot_vec(),
      std::move(rows)));
}

std::optional<NurbsSurface> nurbs_surface_from_torus(const Torus& torus) {
  const double big = torus.large_radius;
  const double small = torus.small_radius;
  if (!usable_radius(big) || !usable_radius(small)) return std::nullopt;
  const NurbsCurve<Vector4> circle = unit_circle();
  const std::vector<CirclePoint> cp = circle_points(circle);
  const Point3& c = torus.center;
  std::vector<std::vector<Vector4>> rows;
  rows.reserve(cp.size());
  for (const CirclePoint& around : cp) {
    std::vector<Vector4> row;
    row.reserve(cp.size());
    for (const CirclePoint& tube : cp) {
      const double reach = big + small * tube.x;
      row.push_back(homogeneous(c.x + reach * around.x, c.y + reach * around.y,
                                c.z + small * tube.y, around.w * tube.w));
    }
    rows.push_back(std::move(row));
  }
  return NurbsSurface(BsplineSurface<Vector4>::new_unchecked(circle.knot_vec(), circle.knot_vec(),
                                                             std::move(rows)));
}

}  // namespace vantorel::kernel::geometry
