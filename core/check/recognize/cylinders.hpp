#pragma once
// Holes and bosses: cylindrical walls grouped by axis and radius, kept when
// their boundary closes (nearly) all the way around the axis, together with
// the faces that lie inside the cylinder.
//
// Notation: a group's seed is its first cylinder face; d, p and r are the
// seed's canonical axis direction, axis point and radius; tol is the linear
// tolerance (model size × 1e-6 + 1e-4). Faces are named by their position
// in the classification.
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "core/check/recognize/feature_records.hpp"
#include "kernel/api/operation_records.hpp"

namespace vantorel::core::check {

using FaceAdjacency = std::vector<std::set<std::uint32_t>>;
using ConsumedFaces = std::set<std::uint32_t>;

// x × 10⁶ rounded to the nearest integer (halves away from zero), / 10⁶.
double round6(double x);
Point3 round6(const Point3& p);
Vector3 round6(const Vector3& v);

double linear_tolerance(double model_size);

// Each face's neighbours across edges used by exactly two distinct faces.
FaceAdjacency build_face_adjacency(const kernel::api::FaceClassification& classification);

// The direction with its largest component (later components win ties)
// made positive.
Vector3 canonical_axis(const Vector3& direction);

// Degrees of the turn about the axis that the points cover; none when fewer
// than two points lie off the axis.
std::optional<double> angular_coverage(std::span<const Point3> points, const Vector3& direction,
                                       const Point3& axis_point);

struct CylinderFeatures {
  std::vector<RecognizedHole> holes;
  std::vector<RecognizedBoss> bosses;
};

// Concave walls give holes, convex ones bosses; reported faces join
// `consumed`.
CylinderFeatures recognize_cylinder_features(const kernel::api::FaceClassification& classification,
                                             std::span<const kernel::api::FaceInfo> faces, double model_size,
                                             const FaceAdjacency& adjacency, ConsumedFaces& consumed);

}  // namespace vantorel::core::check
