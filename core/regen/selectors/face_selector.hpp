#pragma once
// Resolving a FaceSelector against one body as it stands: the filters
// (plane, normal, surface, radius or diameter, concave, axis) keep faces,
// the picks (near points, then ids) choose among the kept ones, and the
// answer is the strictly ascending list of the chosen face ids.
//
// The routine is pure: the body arrives as its face listing, its face
// classification (absent when the kernel cannot classify) and its bounding
// box; distances to near points come from a caller's distance source, asked
// once per point for every face at once, with the routine's own measure on
// the listed boundaries for faces the source does not cover.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/part/expr/parameters.hpp"
#include "core/part/values/face_selector.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::core::regen {

using kernel::api::BoundingBox;
using kernel::api::FaceClass;
using kernel::api::ListedFace;
using kernel::core::Point3;

// Distances from a point to every face, entry i for the face with id i, or
// none when the source cannot answer. A NaN entry counts as not answered.
using FaceDistanceSource = std::function<std::optional<std::vector<double>>(const Point3&)>;

// The face classification records of a body, or none when the kernel
// cannot classify it.
using FaceClasses = std::optional<std::span<const FaceClass>>;

// A selector's filters with its radius or diameter already evaluated.
struct FaceFilters {
  std::optional<part::BoundsFilter> plane;
  std::optional<part::AxisDirection> normal;
  std::optional<part::SurfaceKind> surface;
  std::optional<double> radius;  // the wanted radius
  double radius_tolerance = 0.0;
  std::optional<bool> concave;
  std::optional<part::AxisName> axis;

  bool needs_classification() const { return surface || radius || concave || axis; }
  bool any() const { return plane || normal || needs_classification(); }
};

base::Result<std::vector<std::uint32_t>, std::string> resolve_face_selector(
    const part::FaceSelector& selector, std::span<const ListedFace> faces,
    FaceClasses classification, const FaceDistanceSource& distances, const BoundingBox& box,
    const part::ParameterScope& scope);

// The filter step on one face; without the classification every filter that
// needs it drops the face.
bool face_passes_filters(const FaceFilters& filters, const ListedFace& face,
                         FaceClasses classification, const BoundingBox& box);

// Inside a planar face: the height above its plane; otherwise, and for
// curved faces, the distance to the nearest boundary segment.
double face_point_distance(const ListedFace& face, const Point3& point);

// Nearest distance to the open polyline through `points`; infinity for none.
double polyline_distance(std::span<const Point3> points, const Point3& point);

// The distance source of a body held by a kernel: face_distances on the
// body for each point; none when either is missing or the call fails.
FaceDistanceSource kernel_face_distances(const kernel::api::DirectEditOperations* direct_edit,
                                         std::optional<kernel::api::ShapeHandle> body);

}  // namespace vantorel::core::regen
