#pragma once
// The arguments and answers of the kernel operations that are not shapes.
// Operations built later refine their own records; the fields here are what
// the interface promises today.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/api/shape_handle.hpp"
#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::api {

using core::Matrix3;
using core::Matrix4;
using core::Point3;
using core::Vector3;

enum class BooleanKind : std::uint8_t { Union, Cut, Intersect };
// "union", "cut", "intersect": the operation's label by kind.
std::string_view boolean_label(BooleanKind kind);

enum class EdgeBlend : std::uint8_t { Fillet, Chamfer };
// "fillet", "chamfer".
std::string_view edge_blend_label(EdgeBlend blend);

// Slot 11: one per edge, with the words that describe its geometry.
struct ListedEdge {
  std::uint32_t id = 0;
  std::string geometry;
  friend bool operator==(const ListedEdge&, const ListedEdge&) = default;
};

// Slot 12: one per face, with its description.
struct ListedFace {
  std::uint32_t id = 0;
  std::string description;
  friend bool operator==(const ListedFace&, const ListedFace&) = default;
};

// Slot 15.
struct MassProperties {
  double volume = 0.0;  // mm³
  double area = 0.0;    // mm²
  Point3 centroid;
  Matrix3 inertia;  // about the centroid, per unit density
  friend bool operator==(const MassProperties&, const MassProperties&) = default;
};

// Slot 21.
struct Measurement {
  double volume = 0.0;
  double area = 0.0;
  std::uint64_t faces = 0;
  std::uint64_t edges = 0;
  friend bool operator==(const Measurement&, const Measurement&) = default;
};

// Slot 24 (and the boundary's ends): how the skin leaves an end section.
struct LoftEndCondition {
  enum class Kind : std::uint8_t { Free, Normal, Tangent, Curvature };
  Kind kind = Kind::Free;
  std::optional<std::uint32_t> face;  // the face of the target body it continues
  double weight = 1.0;
};

// Slot 26: groups of positions in the given list of bodies that touch or
// overlap one another.
struct BodyGroups {
  std::vector<std::vector<std::size_t>> groups;
  friend bool operator==(const BodyGroups&, const BodyGroups&) = default;
};

// Slot 32: the plane whose section keeps its place while faces tilt.
struct NeutralPlane {
  Point3 origin;
  Vector3 normal{0, 0, 1};
};

// Slots 33 to 35.
struct SurfaceAnalysisOptions {
  std::uint32_t samples_per_face = 0;  // 0: the operation's default
};
struct SurfaceAnalysisReport {
  std::vector<std::string> findings;
};
struct CurvatureOptions {
  std::uint32_t samples_per_face = 0;
};
struct CurvatureSample {
  std::uint32_t face = 0;
  Point3 point;
  double gaussian = 0.0;
  double mean = 0.0;
};
struct CombOptions {
  std::uint32_t samples_per_edge = 0;
  double scale = 1.0;
};
struct CombSample {
  std::uint32_t edge = 0;
  Point3 point;
  Vector3 tooth;  // curvature times the scale, along the normal
};

// DirectEdit slot 4.
enum class SurfaceKind : std::uint8_t { Plane, Cylinder, Cone, Sphere, Torus, Freeform };
struct FaceClass {
  std::uint32_t id = 0;
  SurfaceKind kind = SurfaceKind::Freeform;
  std::optional<Vector3> normal;  // planes
  std::optional<double> radius;   // cylinders
  std::optional<Vector3> axis;
  std::optional<Point3> axis_point;
  bool reversed = false;
  bool concave = false;
  Point3 point;
  std::vector<std::uint32_t> edges;
};
struct EdgeIncidence {
  std::vector<std::uint32_t> faces;
  bool smooth = false;
};
struct FaceClassification {
  std::vector<FaceClass> faces;
  std::vector<EdgeIncidence> edges;
};

// DirectEdit slot 5.
struct FaceDistance {
  std::uint32_t face = 0;
  double distance = 0.0;
};

// DirectEdit slots 7 to 9.
struct FaceOffset {
  std::uint32_t face = 0;
  double distance = 0.0;
  friend bool operator==(const FaceOffset&, const FaceOffset&) = default;
};
struct FaceMove {
  std::uint32_t face = 0;
  Matrix4 transform = Matrix4::identity();
  friend bool operator==(const FaceMove&, const FaceMove&) = default;
};

}  // namespace vantorel::kernel::api
