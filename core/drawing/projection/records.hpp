#pragma once
// The records of one hidden-line projection: the view-independent scene of a
// model (what every view of it projects), the frame of one view, the working
// records of one projection call, and the projected view it returns.
//
// Coordinates are model millimetres. For a view frame with unit vectors
// D (direction, from the viewer into the model), X (right) and Y (up), a
// model point p lies at the view point (u, v) = (p·X, p·Y) and has the depth
// p·D: a larger depth is farther from the viewer.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kernel/core/vector_math.hpp"

namespace vantorel::core::drawing::projection {

using kernel::core::Point2;
using kernel::core::Point3;
using kernel::core::Vector3;

inline constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- The scene: read only, shared by every view that projects it ----------

// One model edge, sampled along its curve (always at least 2 samples).
struct SceneEdge {
  std::optional<Point3> center;          // circles and circular arcs
  std::optional<double> radius;          // circles and circular arcs
  std::optional<Vector3> axis;           // unit normal of the circle's plane
  std::optional<std::size_t> cylinder_group;  // the cylinder a tangent line lies on
  std::optional<std::size_t> rim_group;       // the full cylinder a tangent ring ends
  std::string key;                       // "b0:e12"
  std::vector<Point3> samples;
  // A tangent edge on no cylinder or sphere: the normals of its two faces at
  // points along it (tangent_sides.hpp), empty when it has none.
  std::vector<std::array<Vector3, 2>> tangent_stations{};
  std::uint8_t tangent = 0;              // between two tangent-continuous faces
  std::uint8_t seam = 0;                 // the seam of a closed smooth face
  std::uint8_t kind = 0;                 // 0 line, 1 circle or arc, 2 other curve
  bool curved() const { return kind != 0; }
  friend bool operator==(const SceneEdge&, const SceneEdge&) = default;
};

struct CylinderSurface {
  Point3 center;
  Vector3 axis;  // unit
  double radius = 0.0;
  friend bool operator==(const CylinderSurface&, const CylinderSurface&) = default;
};
struct SphereSurface {
  Point3 center;
  double radius = 0.0;
  friend bool operator==(const SphereSurface&, const SphereSurface&) = default;
};
struct OtherSurface {
  friend bool operator==(const OtherSurface&, const OtherSurface&) = default;
};
using FaceSurface = std::variant<CylinderSurface, SphereSurface, OtherSurface>;

// One non-planar face with its own small mesh, for its outlines.
struct SmoothFace {
  FaceSurface surface = OtherSurface{};
  std::string key;  // "b0:s3"
  std::vector<Point3> vertices;
  std::vector<Vector3> normals;  // one per vertex; zero where none could be formed
  std::vector<std::array<std::uint32_t, 3>> triangles;
  friend bool operator==(const SmoothFace&, const SmoothFace&) = default;
};

// The cylindrical faces that share one axis and radius: a hole or a boss.
struct CylinderGroup {
  Point3 center;  // on the axis
  Vector3 axis;   // unit
  double radius = 0.0;
  double t_min = kInf;   // extent along the axis, from center
  double t_max = -kInf;
  bool full = false;     // closes on itself around the axis
  bool hole = false;     // concave: a bore
  bool thru = false;     // a full bore open at both ends
  std::vector<double> mouth_rounds{};  // radii of the rounds its rings end in, ascending
  friend bool operator==(const CylinderGroup&, const CylinderGroup&) = default;
};

using Triangle3 = std::array<Point3, 3>;

struct ProjectionScene {
  std::vector<Triangle3> triangles;  // every face of every body: the occluders
  std::vector<SceneEdge> edges;
  std::vector<SmoothFace> smooth_faces;
  std::vector<CylinderGroup> cylinder_groups;
  double size = 1.0;  // bounding-box diagonal, at least 1e-6; 1 when empty
  Point3 min{kInf, kInf, kInf};
  Point3 max{-kInf, -kInf, -kInf};
  double tolerance = 1e-6;  // meshing tolerance, at least size·1e-6
  friend bool operator==(const ProjectionScene&, const ProjectionScene&) = default;
};

// ---- One view ---------------------------------------------------------------

// Three orthonormal unit vectors; y_axis = x_axis × direction.
struct ViewFrame {
  Vector3 direction;
  Vector3 x_axis;
  Vector3 y_axis;
};

// ---- Working records of one projection call ---------------------------------

enum class EdgeClass : std::uint8_t { Sharp = 0, Silhouette = 1, Tangent = 2 };
enum class EdgeShape : std::uint8_t { Line = 0, Circle = 1, Curve = 2 };

// One edge as the projection handles it: model edges first, in scene order,
// then the outlines of curved faces. `probes` holds, for every point, where
// its visibility is tested (displaced sideways for outlines, so that their
// own face does not hide them).
struct ProbedEdge {
  EdgeShape shape = EdgeShape::Curve;
  double radius = 0.0;  // view radius, for Circle
  Point2 center;        // view centre, for Circle
  std::string id;
  std::vector<Point3> points;
  std::vector<Point3> probes;
  double mean_depth = 0.0;
  EdgeClass edge_class = EdgeClass::Sharp;
  bool rim = false;  // the ring that ends a hole or boss seen end-on
  // The ring where a bore ends in a tangent face (a round on its mouth):
  // where seen it outlines the hole, as the bore's sharp end would.
  bool bore_end = false;
  // The class of the edge's pieces of one visibility.
  EdgeClass piece_class(bool visible) const { return bore_end && visible ? EdgeClass::Silhouette : edge_class; }
  // A Circle fitted to a curve that only comes near one: drawn as arcs, but
  // with no radius of its own.
  bool approximate_circle = false;
};

// A run of an edge along which the visibility does not change.
struct EdgePiece {
  std::vector<Point3> points;
  std::size_t edge = 0;  // index into the ProbedEdge list
  bool visible = true;
};

// ---- The projected view -------------------------------------------------------

struct LineCurve {
  Point2 a;
  Point2 b;
  friend bool operator==(const LineCurve&, const LineCurve&) = default;
};
// Degrees; start in [0, 360), sweep positive and counter-clockwise in (u, v).
struct ArcCurve {
  Point2 center;
  double radius = 0.0;
  double start = 0.0;
  double sweep = 0.0;
  friend bool operator==(const ArcCurve&, const ArcCurve&) = default;
};
struct CircleCurve {
  Point2 center;
  double radius = 0.0;
  friend bool operator==(const CircleCurve&, const CircleCurve&) = default;
};
struct PolylineCurve {
  std::vector<Point2> points;
  friend bool operator==(const PolylineCurve&, const PolylineCurve&) = default;
};
using ViewCurve = std::variant<LineCurve, ArcCurve, CircleCurve, PolylineCurve>;

// One drawable piece of a model edge or of a face outline.
struct ProjectedPiece {
  ViewCurve geometry;
  std::string key;   // the edge's key, or the outline's (the face key, '.', a number)
  bool visible = true;
  EdgeClass style = EdgeClass::Sharp;
  friend bool operator==(const ProjectedPiece&, const ProjectedPiece&) = default;
};

enum class SummaryShape : std::uint8_t { Line = 0, Circle = 1, Arc = 2, Curve = 3, Point = 4 };

struct HoleInfo {
  double diameter = 0.0;
  double depth = 0.0;
  bool thru = false;
  friend bool operator==(const HoleInfo&, const HoleInfo&) = default;
};

// The summary of every projected edge of one key, for references.
struct ProjectedEdge {
  std::string id;
  SummaryShape shape = SummaryShape::Line;
  Point2 a;
  Point2 b;
  std::optional<Point2> center;
  std::optional<double> radius;
  bool visible = false;
  bool drawn = false;
  bool tangent = false;  // between two tangent-continuous faces, not on an outline
  // A Circle or Arc whose curve only comes near its circle (see ProbedEdge).
  bool approximate_circle = false;
  double depth = 0.0;
  std::optional<HoleInfo> hole;
  friend bool operator==(const ProjectedEdge&, const ProjectedEdge&) = default;
};

// A centre mark (axis along the line of sight) or a centre line (axis across
// it) of one cylinder group.
struct ProjectedCircle {
  bool axis_along_view = false;
  Point2 center;
  Point2 a;
  Point2 b;
  double radius = 0.0;
  bool hole = false;
  bool thru = false;
  double depth = 0.0;
  std::optional<std::string> edge;
  bool full = false;
  std::vector<double> mouth_rounds{};  // the group's
  friend bool operator==(const ProjectedCircle&, const ProjectedCircle&) = default;
};

using ViewLoop = std::vector<Point2>;

struct ProjectedView {
  std::string id;  // attached by the job that ran the projection
  std::vector<ProjectedPiece> pieces;
  std::vector<ProjectedEdge> edges;
  std::vector<ProjectedCircle> circles;
  std::optional<std::vector<ViewLoop>> hatch;  // section views: the cut face
  Point2 min{kInf, kInf};
  Point2 max{-kInf, -kInf};
  friend bool operator==(const ProjectedView&, const ProjectedView&) = default;
};

}  // namespace vantorel::core::drawing::projection
