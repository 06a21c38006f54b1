#pragma once
// One body as the design check and feature recognition read it: the
// triangle soup in double precision with unit vertex normals, faces
// classified as plane, cylinder, sphere or other, edges with their adjacent
// faces and convexity, round holes, and a triangle hierarchy for ray
// queries. Built once from a CheckBody, then read-only.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/check/bvh/bvh.hpp"
#include "kernel/api/query_records.hpp"
#include "kernel/api/validity_report.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/meshing/display_mesh.hpp"

namespace vantorel::core::check {

using kernel::core::Point3;
using kernel::core::Vector3;

// The hole feature record that made a hole, as regeneration keeps it; the
// document layer copies the fields the hole rules read.
struct FeatureHole {
  std::string feature;
  std::string kind;  // "simple", "clearance", "tapped", "counterbore", "countersink", "counterdrill"
  std::optional<std::string> size;
  std::optional<std::string> fit;
  Point3 origin;
  Vector3 axis;
  double diameter = 0.0;
  bool through = false;
  std::optional<double> counterbore_diameter;
  std::optional<double> counterdrill_diameter;
  bool wizard = false;
  bool operator==(const FeatureHole&) const = default;
};

struct CheckBody {
  std::optional<double> volume;
  std::string body_id;
  std::string name;
  std::string mesh_path;
  kernel::meshing::DisplayMesh mesh;
  std::vector<FeatureHole> feature_holes;
  std::vector<kernel::api::PieceInfo> pieces;
  std::optional<std::vector<kernel::api::EdgeInfo>> listed_edges;
  std::optional<kernel::api::ValidityReport> validity;
  std::shared_ptr<const kernel::api::BodyMeasurement> measurement;
};

enum class ModelFaceKind : std::uint8_t { kPlane = 0, kCylinder = 1, kSphere = 2, kOther = 3 };
enum class ModelEdgeKind : std::uint8_t { kLine = 0, kCircle = 1, kCurve = 2 };
enum class EdgeConvexity : std::uint8_t { kConvex = 0, kConcave = 1, kSmooth = 2, kUnknown = 3 };

struct ModelFace {
  std::optional<Vector3> normal;
  std::optional<Vector3> axis;
  std::optional<Point3> origin;
  std::optional<double> radius;
  std::vector<std::uint32_t> triangles;
  double area = 0.0;
  Point3 bbox_min;
  Point3 bbox_max;
  std::uint32_t id = 0;
  bool inward = false;
  ModelFaceKind kind = ModelFaceKind::kOther;
};

struct ModelEdge {
  std::optional<Vector3> direction;
  std::optional<double> radius;
  std::vector<std::size_t> faces;  // 0 to 2 face indices, nearest first
  double length = 0.0;
  Point3 midpoint;
  Vector3 tangent{1, 0, 0};
  std::uint32_t id = 0;
  ModelEdgeKind kind = ModelEdgeKind::kCurve;
  EdgeConvexity convexity = EdgeConvexity::kUnknown;
};

struct ModelHole {
  std::vector<std::size_t> faces;
  Vector3 axis;
  Point3 center;
  double radius = 0.0;
  double depth = 0.0;
  double coverage_deg = 0.0;
  bool open_neg = false;
  bool open_pos = false;
};

struct PlanarFaceSummary {
  Vector3 normal;
  double area = 0.0;
  Point3 point;
  std::uint32_t id = 0;
  bool operator==(const PlanarFaceSummary&) const = default;
};

struct CheckModel {
  std::optional<double> volume;
  std::string body_id;
  std::string name;
  std::string mesh_path;
  std::vector<Point3> points;
  std::vector<Vector3> normals;
  std::vector<std::array<std::uint32_t, 3>> triangles;
  std::vector<std::size_t> triangle_faces;
  std::vector<ModelFace> faces;
  std::vector<ModelEdge> edges;
  std::vector<ModelHole> holes;
  std::vector<std::optional<std::size_t>> face_holes;
  Bvh bvh{{}};
  std::vector<FeatureHole> feature_holes;
  std::vector<kernel::api::PieceInfo> pieces;
  std::optional<kernel::api::ValidityReport> validity;
  Point3 bbox_min;
  Point3 bbox_max;
  double size = 0.0;
  bool exact = false;

  Point3 triangle_centroid(std::size_t t) const;
  Vector3 triangle_normal(std::size_t t) const;
  double triangle_area(std::size_t t) const;
  // The triangle whose centroid lies nearest the face's area-weighted
  // centroid; none for a face without triangles.
  std::optional<std::uint32_t> representative_triangle(std::size_t face) const;
  // The plane faces in face order, numbers rounded to 6 decimals.
  std::vector<PlanarFaceSummary> planar_faces() const;
};

// Never fails on geometry; a mesh that breaks the display-mesh invariants
// (ranges outside the indices, indices past the points, too few normals)
// stops with a KernelPanic, which the design check's guard reports.
CheckModel build_check_model(const CheckBody& body);

}  // namespace vantorel::core::check
