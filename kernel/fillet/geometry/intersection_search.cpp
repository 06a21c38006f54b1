// The fillet family's entries into the intersection-curve searches shared
// with model and imported curves (kernel/geometry/intersection_curve.hpp):
// no hints, 100 trials, starts from the 51 × 51 presearch of each surface.
#include "kernel/fillet/geometry/intersection_search.hpp"

#include "kernel/geometry/intersection_curve.hpp"

namespace vantorel::kernel::fillet {
namespace {

// Converts between two types with the same three fields. The initializer is positional, so its
// order must follow the struct: parameter0, point, parameter1. An empty result stays empty, which
// callers take as the signal to follow the leader.
std::optional<IntersectionPoint> from_geometry(const std::optional<geometry::IntersectionPoint>& p) {
  if (!p) return std::nullopt;
  return IntersectionPoint{p->parameter0, p->point, p->parameter1};
}

}  // namespace

std::optional<IntersectionPoint> project_in_normal_plane(const geometry::NurbsSurface& surface0,
                                                         const geometry::NurbsSurface& surface1,
                                                         const core::Point3& target,
                                                         const core::Vector3& direction) {
  // The two empty optionals stand for the missing parameter hints, one after each surface.
  return from_geometry(geometry::intersection_point_in_plane(
      surface0, std::nullopt, surface1, std::nullopt, target, direction,
      geometry::kIntersectionTrials));
}

std::optional<IntersectionPoint> search_intersection_point(const geometry::NurbsSurface& surface0,
                                                           const geometry::NurbsSurface& surface1,
                                                           const core::Point3& target) {
  // Takes no direction, so unlike the plane search the result is tied to the target only by
  // nearness.
  return from_geometry(geometry::nearest_intersection_point(surface0, surface1, target,
                                                            geometry::kIntersectionTrials));
}

std::optional<core::Vector3> intersection_second_derivative(
    const geometry::NurbsSurface& surface0, const geometry::NurbsSurface& surface1,
    const IntersectionPoint& at, const core::CurveDerivatives<core::Vector3>& leader) {
  const geometry::IntersectionPoint point{at.parameter0, at.point, at.parameter1};
  // Order 2 of the intersection curve draws on the leader up to order 3, so the caller must pass
  // that many derivatives.
  const auto d = geometry::intersection_derivatives_at(surface0, surface1, point, leader, 2);
  if (!d) return std::nullopt;
  // Index is the order of the derivative; the lower entries are dropped.
  return (*d)[2];
}

}  // namespace vantorel::kernel::fillet
