#pragma once
// The geometric elements mates join (planes, axes, points, circles), made
// from measured faces and edges, the rule that reduces several matched
// faces or edges to the one element a mate needs, and two services of
// component bodies: their shared face and edge listing and the diagonal of
// their bounding box, from which callers scale tolerances.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "core/assembly/mates/component_body.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::core::assembly {

using kernel::core::Point3;
using kernel::core::Vector3;

// Directions and normals are unit vectors; `label` names what the element
// came from ("plane", "line", "cylinder", "sphere", "circle", "arc").
struct MatePlane {
  Point3 origin;
  Vector3 normal;
  std::string label;
  friend bool operator==(const MatePlane&, const MatePlane&) = default;
};
struct MateAxis {
  std::optional<double> radius;
  Point3 origin;
  Vector3 direction;
  std::string label;
  friend bool operator==(const MateAxis&, const MateAxis&) = default;
};
struct MatePoint {
  std::optional<double> radius;
  Point3 point;
  std::string label;
  friend bool operator==(const MatePoint&, const MatePoint&) = default;
};
struct MateCircle {
  Point3 center;
  Vector3 normal;
  double radius = 0.0;
  std::string label;
  friend bool operator==(const MateCircle&, const MateCircle&) = default;
};
using MateGeometry = std::variant<MatePlane, MateAxis, MatePoint, MateCircle>;

enum class MateFaceKind { kPlane, kCylinder, kSphere, kOther };

// `geometry` is a measured edge's geometry name ("line", "arc", "circle",
// "curve"); `anchor` its start point.
base::Result<MateGeometry, std::string> edge_reference_geometry(std::string_view geometry, const Point3& anchor,
                                                                const std::optional<Vector3>& direction,
                                                                const std::optional<Point3>& center,
                                                                const std::optional<Vector3>& axis,
                                                                const std::optional<double>& radius);

base::Result<MateGeometry, std::string> face_reference_geometry(MateFaceKind kind, const std::optional<Vector3>& normal,
                                                                const std::optional<Vector3>& axis,
                                                                const std::optional<Point3>& center,
                                                                const std::optional<double>& radius,
                                                                const std::optional<Point3>& centroid);

// The face of a display mesh, measured and converted.
base::Result<MateGeometry, std::string> resolve_face_reference(const kernel::api::DisplayMesh& mesh,
                                                               std::uint32_t face_id);

// The first element, when every element coincides with it within
// `tolerance`; `name` is "face" or "edge".
base::Result<MateGeometry, std::string> single_mate_geometry(std::span<const MateGeometry> elements,
                                                             std::string_view name, double tolerance);

// The body's face and edge listing, computed once per body and shared.
BodyTopology body_topology(const kernel::api::Kernel& kernel, const ComponentBody& body);

// 0 for an empty box.
double box_diagonal(const kernel::api::BoundingBox& box);

}  // namespace vantorel::core::assembly
