#pragma once
// What an edge or face of a displayed body is, as the measure command, the
// naming of a viewport selection and the mate references read it: the
// measured values (every one optional), which entity it is, and the
// primitives (points, segments, triangles) from which distances between
// entities are computed. A measurement from the display tessellation alone
// is approximate and says so (exact false).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/meshing/display_mesh.hpp"

namespace vantorel::core::regen {

using kernel::core::Point3;
using kernel::core::Vector3;

// Millimetres, mm², mm³ and degrees.
struct EntityGeometry {
  std::optional<double> area;
  std::optional<double> length;
  std::optional<double> volume;
  std::optional<double> radius;
  std::optional<double> diameter;
  std::optional<Point3> center;
  std::optional<Vector3> axis;
  std::optional<Vector3> normal;
  std::optional<Vector3> direction;
  std::optional<double> sweep_degrees;
  std::optional<Point3> start;
  std::optional<Point3> end;
  std::optional<Point3> centroid;
  std::optional<Point3> point;

  friend bool operator==(const EntityGeometry&, const EntityGeometry&) = default;
};

enum class EntityKind : std::uint8_t { kFace, kEdge, kBody, kPoint };

struct MeasurePrimitive {
  enum class Kind : std::uint8_t { kPoint = 0, kSegment = 1, kTriangle = 2 };
  Kind kind = Kind::kPoint;
  std::array<Point3, 3> points{};  // the first one, two or three are used
  std::uint32_t index = 0;

  friend bool operator==(const MeasurePrimitive&, const MeasurePrimitive&) = default;
};

// The exact shape behind an entity, for the exact measuring path; the
// tessellation path knows none.
struct AnalyticDescriptor {
  enum class Kind : std::uint8_t { kNone };
  Kind kind = Kind::kNone;

  friend bool operator==(const AnalyticDescriptor&, const AnalyticDescriptor&) = default;
};

// Distances measured on a display tessellation hold to this (mm).
inline constexpr double kMeshMeasureTolerance = 0.05;

struct MeasuredEntity {
  EntityGeometry geometry;
  std::optional<kernel::meshing::BoundingBox> bbox;
  std::optional<std::string> model_id;
  std::optional<std::string> body_id;
  std::optional<std::uint32_t> id;
  std::string geometry_name;  // "line", "arc", "circle", "curve", "plane", "cylinder", "sphere", "surface"
  EntityKind kind = EntityKind::kFace;
  std::vector<MeasurePrimitive> primitives;
  std::vector<AnalyticDescriptor> analytic{AnalyticDescriptor{}};
  double tolerance = kMeshMeasureTolerance;
  bool exact = false;

  friend bool operator==(const MeasuredEntity&, const MeasuredEntity&) = default;
};

}  // namespace vantorel::core::regen
