// The fillet family's entries into the shared intersection-curve searches.
// Not connected yet: every entry reports "not found" (see the header).
#include "kernel/fillet/intersection_search.hpp"

namespace vantorel::kernel::fillet {

std::optional<IntersectionPoint> project_in_normal_plane(const geometry::NurbsSurface&,
                                                         const geometry::NurbsSurface&,
                                                         const core::Point3&,
                                                         const core::Vector3&) {
  return std::nullopt;
}

std::optional<IntersectionPoint> search_intersection_point(const geometry::NurbsSurface&,
                                                           const geometry::NurbsSurface&,
                                                           const core::Point3&) {
  return std::nullopt;
}

std::optional<core::Vector3> intersection_second_derivative(
    const geometry::NurbsSurface&, const geometry::NurbsSurface&, const IntersectionPoint&,
    const core::CurveDerivatives<core::Vector3>&) {
  return std::nullopt;
}

}  // namespace vantorel::kernel::fillet
