#include "kernel/solid/intersection/face_plane.hpp"

#include <cmath>
#include <variant>

#include "kernel/geometry/surface_recognition.hpp"

namespace vantorel::kernel::solid {

using core::Point2;
using core::Point3;
using core::Vector3;

PlaneFrame PlaneFrame::of(const FacePlane& plane) {
  const Vector3& n = plane.normal;
  const Vector3 r = std::abs(n.x) < 0.9 ? Vector3(1.0, 0.0, 0.0) : Vector3(0.0, 1.0, 0.0);
  const Vector3 nr = core::cross(n, r);
  const Vector3 u = nr / core::magnitude(nr);
  return {plane.origin, u, core::cross(n, u)};
}

Point2 PlaneFrame::to_frame(const Point3& p) const {
  const Vector3 d = p - origin;
  return {core::dot(d, u), core::dot(d, v)};
}

Point3 PlaneFrame::to_space(const Point2& q) const { return origin + u * q.x + v * q.y; }

std::optional<FacePlane> face_plane(const geometry::Surface& surface, bool orientation) {
  const std::optional<geometry::Plane> plane = geometry::recognize_plane(surface);
  if (!plane) return std::nullopt;
  const Vector3 c = core::cross(plane->p - plane->o, plane->q - plane->o);
  Vector3 n = c / core::magnitude(c);
  if (!orientation) n = -n;
  return FacePlane{plane->o, n};
}

// Recognised in place under the handle's lock: recognition reads the value
// only, and leaves T-splines (whose points carry locks of their own) alone,
// so the deep copy a clone would make bought nothing.
std::optional<FacePlane> face_plane(const topology::Shared<geometry::Surface>& surface,
                                    bool orientation) {
  return surface.read(
      [orientation](const geometry::Surface& s) { return face_plane(s, orientation); });
}

}  // namespace vantorel::kernel::solid
