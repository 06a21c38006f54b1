#pragma once
// One measured entity (a face, an edge, a whole body or a free point) and
// the measurement of one entity or between two.
//
// An entity carries three views of itself: its reportable geometry, the
// primitives (points, segments, triangles) the distance search runs on, and
// the analytic shapes that describe it exactly where they are known. A
// primitive's group number is the index of the shape that describes the
// same piece; shape lists are never empty. An entity from a display
// tessellation is not exact and its distances hold to its tolerance.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/check/measure/distance_search.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/meshing/display_mesh.hpp"

namespace vantorel::core::check {

using kernel::core::Vector3;

enum class EntityKind : std::uint8_t { kFace, kEdge, kBody, kPoint };

// "face", "edge", "body", "point".
std::string_view entity_kind_word(EntityKind kind);

// Millimetres, mm², mm³ and degrees; every measure is present only where it
// applies to the entity.
struct EntityGeometry {
  EntityKind kind = EntityKind::kFace;
  std::optional<std::string> model_id;
  std::optional<std::string> body_id;  // in an assembly "<componentId>/<bodyId>"
  std::optional<std::uint32_t> id;
  // "plane", "cylinder", "sphere", "torus", "surface"; "line", "arc", "circle",
  // "curve"; "solid"; "point".
  std::string geometry;
  std::optional<double> area;
  std::optional<double> length;
  std::optional<double> volume;
  std::optional<double> radius;        // a torus's: its tube's
  std::optional<double> diameter;
  std::optional<double> major_radius;  // tori: from the axis to the tube's centre
  std::optional<Point3> center;
  std::optional<Vector3> axis;
  std::optional<Vector3> normal;
  std::optional<Vector3> direction;
  std::optional<double> sweep_degrees;
  std::optional<Point3> start;
  std::optional<Point3> end;
  std::optional<Point3> centroid;
  std::optional<Point3> point;
  std::optional<kernel::meshing::BoundingBox> bbox;

  bool operator==(const EntityGeometry&) const = default;
};

struct AnalyticShape {
  enum class Kind : std::uint8_t { kPlane, kCylinder, kSphere, kSegment, kCircle, kPoint, kNone };
  Kind kind = Kind::kNone;
  Point3 point;   // plane point, axis point, centre, segment start, the point
  Point3 end;     // segment end
  Vector3 vector;  // plane normal, cylinder or circle axis (unit)
  double radius = 0.0;

  static AnalyticShape plane(Point3 p, Vector3 n) { return {Kind::kPlane, p, {}, n, 0.0}; }
  static AnalyticShape cylinder(Point3 p, Vector3 axis, double r) { return {Kind::kCylinder, p, {}, axis, r}; }
  static AnalyticShape sphere(Point3 c, double r) { return {Kind::kSphere, c, {}, {}, r}; }
  static AnalyticShape segment(Point3 a, Point3 b) { return {Kind::kSegment, a, b, {}, 0.0}; }
  static AnalyticShape circle(Point3 c, Vector3 axis, double r) { return {Kind::kCircle, c, {}, axis, r}; }
  static AnalyticShape at(Point3 p) { return {Kind::kPoint, p, {}, {}, 0.0}; }

  bool operator==(const AnalyticShape&) const = default;
};

struct MeasuredEntity {
  EntityGeometry geometry;
  std::vector<DistancePrimitive> primitives;
  std::vector<AnalyticShape> shapes{AnalyticShape{}};
  double tolerance = 0.0;  // mm
  bool exact = false;
  // An exact entity whose area is its measuring mesh's all the same (the
  // kernel's surface measure did not take its shell).
  bool area_from_mesh = false;
};

struct DistanceResult {
  double value = 0.0;
  Point3 point_a;
  Point3 point_b;
  Vector3 delta;  // point_b − point_a
};

struct AngleResult {
  double degrees = 0.0;  // 0 to 90
  double supplement = 180.0;
  std::string between;  // "planes", "line_plane", "lines" or "axes"
};

struct Measurement {
  bool exact = true;
  std::string method;  // "kernel" or "tessellation"
  std::optional<double> tolerance;  // only when not exact
  EntityGeometry a;
  std::optional<EntityGeometry> b;
  std::optional<DistanceResult> distance;
  std::optional<double> center_distance;
  std::optional<AngleResult> angle;
  std::vector<std::string> warnings;
};

// The point of the shape nearest to q; q itself for None and wherever the
// direction from the shape's centre is degenerate.
Point3 closest_point_on_shape(const AnalyticShape& shape, const Point3& q);

struct Orientation {
  bool plane_like = false;  // a normal; else a line-like direction or axis
  Vector3 vector;
};
// Planes by their normal; lines by their direction; arcs, circles and
// cylinders by their axis; nothing else has one.
std::optional<Orientation> entity_orientation(const EntityGeometry& geometry);

// One entity, or the relation between two: distance with its closest
// points (refined against the exact shapes when both are exact), centre
// distance, angle and the notes on accuracy.
Measurement measure_entities(const MeasuredEntity& a, const MeasuredEntity* b);

// The measurement as the measure command writes it: members in record
// order, absent ones left out, points as arrays of three numbers.
std::string measurement_json(const Measurement& measurement, bool pretty = false);

}  // namespace vantorel::core::check
