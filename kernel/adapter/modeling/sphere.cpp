/*
 * Turns a centre and radius into a ball with one shell of four lune faces. Once the operation has
 * refused bad input, the solid is built under the guard: two shared pole vertices, four
 * half-circle edges between them, then a lune for each neighbouring pair. The surface, the poles
 * and the arc points are all worked out from the same three frame vectors, so a change to one of
 * these formulas must be made in the others too.
 */
#include "kernel/adapter/modeling/sphere.hpp"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/edits/checked_solid.hpp"
#include "kernel/adapter/modeling/model_size.hpp"
#include "kernel/adapter/modeling/profile_edges.hpp"
#include "kernel/geometry/geometry_clone.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;
using core::Vector3;

geometry::Surface sphere_surface(const Point3& centre, double radius) {
  const Vector3& a = kSphereFrameX;
  const Vector3& b = kSphereFrameY;
  const Vector3& c = kSphereFramePole;
  // The sphere sits at the origin with its full radius, and the fourth column carries it to the
  // centre. The frame columns have unit length, so the transform does not scale the radius.
  const core::Matrix4 transform = core::Matrix4::from_cols(
      {a.x, a.y, a.z, 0}, {b.x, b.y, b.z, 0}, {c.x, c.y, c.z, 0}, {centre.x, centre.y, centre.z, 1});
  return geometry::Surface(
      geometry::SphericalSurface{geometry::Sphere{Point3(0, 0, 0), radius}, transform, true});
}

KernelResult<topology::Solid> build_sphere_solid(const Point3& centre, double radius) {
  const Vector3& a = kSphereFrameX;
  const Vector3& b = kSphereFrameY;
  const Vector3& c = kSphereFramePole;
  const geometry::Surface surface = sphere_surface(centre, radius);
  const topology::Vertex north(centre + radius * c);
  // This is the surface formula at u = π, where sin(π) in doubles is about 1.2e-16 and not zero.
  // The unit ball's south x is therefore -0.19557108316146973, not the exact negative of the
  // north's 0.19557108316146984.
  const topology::Vertex south(centre + radius * (std::sin(std::numbers::pi) * a +
                                                  std::cos(std::numbers::pi) * c));
  // The equator point at azimuth t, with cos(π/2) as double precision gives it.
  std::vector<topology::Edge> meridians;
  for (int k = 0; k < 4; ++k) {
    const double t = k * (std::numbers::pi / 2.0);
    // The poles are opposite ends of a diameter and fix no plane by themselves, so this third
    // point decides which half circle is meant: k = 0 passes through centre + radius·a, k = 1
    // through centre + radius·b.
    const Point3 transit =
        centre + radius * ((std::sin(t) * b + std::cos(t) * a) + 6.123233995736766e-17 * c);
    meridians.push_back(profile::circle_arc_edge(north, south, transit));
  }
  topology::Shell shell;
  for (int k = 0; k < 4; ++k) {
    // Down meridian k and back up its neighbour; the remainder makes lune 3 return along meridian
    // 0, which closes the shell.
    topology::Wire lune{meridians[k], meridians[(k + 1) % 4].inverse()};
    shell.faces.push_back(topology::Face::new_unchecked(
        {std::move(lune)}, topology::Shared<geometry::Surface>(geometry::clone(surface))));
  }
  std::vector<topology::Shell> shells;
  shells.push_back(std::move(shell));
  KernelResult<topology::Solid> solid = solid_from_shells_checked(kSphereLabel, std::move(shells));
  if (!solid) return solid;
  return orient_solid_outward(std::move(solid).value());
}

KernelResult<api::ShapeHandle> sphere_operation(const Point3& centre, double radius) {
  // The comparison is negated so that NaN fails it. An infinite radius passes here and gets its
  // own message below.
  if (!(radius > kSmallestLength) || !std::isfinite(centre.x) || !std::isfinite(centre.y) ||
      !std::isfinite(centre.z))
    return base::Err(KernelError::invalid("sphere radius must be positive (got " +
                                          base::plain_number(radius) + ")"));
  if (!std::isfinite(radius))
    return base::Err(KernelError::invalid("sphere radius must be finite (got " +
                                          base::plain_number(radius) + ")"));
  // The limit applies per axis, not to the distance from the origin: centre z = -1e12 with radius
  // 1 reaches 1e12 + 1 and is refused.
  for (std::size_t k = 0; k < 3; ++k)
    if (!(std::abs(centre[k]) + radius <= kLargestModelCoordinate))
      return base::Err(KernelError::invalid(
          "sphere must lie within " + base::plain_number(kLargestModelCoordinate) +
          " of the origin (got radius " + base::plain_number(radius) + ")"));
  return guarded(kSphereLabel, [&]() -> KernelResult<api::ShapeHandle> {
    KernelResult<topology::Solid> solid = build_sphere_solid(centre, radius);
    if (!solid) return base::Err(std::move(solid).error());
    return make_solid_handle(std::move(solid).value());
  });
}

}  // namespace vantorel::kernel::adapter
