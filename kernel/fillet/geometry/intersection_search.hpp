#pragma once
// Bringing a point onto the intersection of the two rational surfaces of a
// fillet intersection curve. These are the fillet family's entries into the
// intersection-curve searches that the model, imported and fillet curves
// share (kernel/geometry/intersection_curve.hpp: start searches on each
// surface with 100 trials, a joint Newton refinement of (u0, v0, u1, v1),
// acceptance tests against the start).
//
// A search that finds nothing reports "not found"; the callers then follow
// the leader, as the model intersection curve does.
#include <optional>

#include "kernel/core/derivatives.hpp"
#include "kernel/geometry/nurbs_surface.hpp"

namespace vantorel::kernel::fillet {

// A point on both surfaces with its parameters on each.
struct IntersectionPoint {
  core::Point2 parameter0;
  core::Point3 point;
  core::Point2 parameter1;
};

// The point where the plane through `target` with normal `direction` meets
// both surfaces, near `target`.
std::optional<IntersectionPoint> project_in_normal_plane(const geometry::NurbsSurface& surface0,
                                                         const geometry::NurbsSurface& surface1,
                                                         const core::Point3& target,
                                                         const core::Vector3& direction);

// A point of both surfaces near `target`, found without a plane constraint.
std::optional<IntersectionPoint> search_intersection_point(const geometry::NurbsSurface& surface0,
                                                           const geometry::NurbsSurface& surface1,
                                                           const core::Point3& target);

// The second derivative of the intersection curve at a found, non-tangent
// point `at`, from the leader's derivatives up to order 3 (orders 1 and 2 of
// the intersection curve's derivative recursion).
std::optional<core::Vector3> intersection_second_derivative(
    const geometry::NurbsSurface& surface0, const geometry::NurbsSurface& surface1,
    const IntersectionPoint& at, const core::CurveDerivatives<core::Vector3>& leader);

}  // namespace vantorel::kernel::fillet
