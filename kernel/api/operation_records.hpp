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

#include "kernel/api/query_records.hpp"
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

// Slots 11, 12, 15, 17 and 21: the body queries' records
// (kernel/api/query_records.hpp); the mass properties are those a mesh
// measures, the record a mesh-only body keeps from its import.
using ListedEdge = EdgeInfo;
using ListedFace = FaceInfo;
using MassProperties = meshing::MeshMassProperties;
using Measurement = BodyMeasurement;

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

// A hollowed body and how closely its moved faces follow the exact offsets
// of the faces they come from: a plane, a turned face or a round moves
// exactly (to rounding), other curved faces move as fitted B-splines.
struct ShellOutcome {
  ShapeHandle body;
  double fit_deviation = 0.0;  // mm, the largest distance measured
};

// Slots 33 to 35: raw measurements of surface quality; tolerances and
// verdicts belong to the caller. Faces and edges are numbered as the body's
// edge-face incidence numbers them (faces shell by shell, each distinct edge
// once in order of first use). Curvatures are signed against the face's
// oriented normal (positive on a sphere facing outward); angles in degrees.

// The differential geometry of a face at one (u, v).
struct CurvatureSample {
  Point3 point;
  Vector3 normal;  // unit, on the face's side
  double k_max = 0.0;
  double k_min = 0.0;
  double k_u = 0.0;  // normal curvature along the u direction
  double k_v = 0.0;
  double sin_angle = 0.0;  // between the u and v derivatives; 0 where they degenerate
  friend bool operator==(const CurvatureSample&, const CurvatureSample&) = default;
};

// One point of a face's curvature grid; the sample means nothing when
// `valid` is 0 (outside the trimmed face, or not differentiable there).
struct GridCurvature {
  std::uint64_t valid = 0;
  CurvatureSample sample;
  friend bool operator==(const GridCurvature&, const GridCurvature&) = default;
};

// Continuity across one interior knot line of a spline face.
struct KnotLineCheck {
  double knot = 0.0;
  double max_curvature_jump = 0.0;
  double curvature_at_max = 0.0;
  Point3 point_at_max;
  double max_normal_angle = 0.0;
  bool u_knot = false;  // a line u = knot; else v = knot
  friend bool operator==(const KnotLineCheck&, const KnotLineCheck&) = default;
};

struct ControlNet {
  std::vector<double> u_knots;
  std::vector<double> v_knots;
  std::vector<Point3> points;   // row by row, Cartesian
  std::vector<double> weights;  // one per point when rational
  std::uint64_t u_degree = 0;
  std::uint64_t v_degree = 0;
  std::uint64_t rows = 0;  // along u
  std::uint64_t cols = 0;  // points in the first row
  bool rational = false;
  friend bool operator==(const ControlNet&, const ControlNet&) = default;
};

struct FaceAnalysis {
  std::string kind;  // "plane", "bspline", "nurbs", "revolution", "tspline", "sphere", "torus"
  std::vector<GridCurvature> grid;  // grid_nu × grid_nv, u outer
  std::vector<CurvatureSample> vertex_samples;
  std::vector<std::uint64_t> u_knot_cells;
  std::vector<std::uint64_t> v_knot_cells;
  std::vector<KnotLineCheck> knot_lines;
  std::optional<ControlNet> control_net;
  std::optional<std::string> message;  // why the face was not measured
  double area = 0.0;
  double boundary_length = 0.0;
  double width = 0.0;
  std::uint64_t grid_nu = 0;
  std::uint64_t grid_nv = 0;
  std::uint32_t face_index = 0;
  friend bool operator==(const FaceAnalysis&, const FaceAnalysis&) = default;
};

// One face's side of an edge station.
struct EdgeSide {
  Point3 point;
  Vector3 normal;
  double cross_curvature = 0.0;  // across the edge; NaN when unavailable
  double distance = 0.0;         // of the first foot point from the edge point
  std::uint32_t face_index = 0;
  friend bool operator==(const EdgeSide&, const EdgeSide&) = default;
};

struct EdgeStation {
  std::vector<EdgeSide> sides;
  double fraction = 0.0;  // along the curve's parameter range
  Point3 point;
  Vector3 tangent;
  friend bool operator==(const EdgeStation&, const EdgeStation&) = default;
};

struct EdgeSamples {
  std::vector<std::uint32_t> faces;
  std::vector<EdgeStation> stations;
  std::optional<std::string> message;  // why the edge was not sampled
  double length = 0.0;
  std::uint32_t edge_index = 0;
  friend bool operator==(const EdgeSamples&, const EdgeSamples&) = default;
};

// Slot 33.
struct SurfaceAnalysisRequest {
  std::optional<std::vector<std::uint32_t>> face_indices;  // none: every face
  std::optional<std::vector<std::uint32_t>> edge_indices;
  std::uint64_t samples_per_edge = 0;  // below 2 act as 2
  std::uint64_t grid_size = 0;         // below 3 act as 3
  // Without edge indices: only the edges touching a selected face, else all.
  bool edges_of_selected_faces = false;
  bool include_control_net = false;
};
struct SurfaceAnalysis {
  std::vector<FaceAnalysis> faces;  // ascending face index
  std::vector<EdgeSamples> edges;   // in selection order
  double model_size = 0.0;
  std::uint64_t face_count = 0;
  std::uint64_t edge_count = 0;
  friend bool operator==(const SurfaceAnalysis&, const SurfaceAnalysis&) = default;
};

// Slot 34: per display-mesh vertex; NaN where not evaluated.
struct PrincipalCurvatures {
  double k_max = 0.0;
  double k_min = 0.0;
  friend bool operator==(const PrincipalCurvatures&, const PrincipalCurvatures&) = default;
};

// Slot 35: per requested edge, the samples that could be evaluated.
struct CurvatureComb {
  std::vector<Point3> points;
  std::vector<Vector3> dirs;        // unit principal normals; zero where straight
  std::vector<double> curvature;    // 0 where not finite
  std::uint32_t edge = 0;
  friend bool operator==(const CurvatureComb&, const CurvatureComb&) = default;
};

// The names the interface table still uses until it takes the records above.
using SurfaceAnalysisOptions = SurfaceAnalysisRequest;
using SurfaceAnalysisReport = SurfaceAnalysis;
struct CurvatureOptions {
  std::uint32_t samples_per_face = 0;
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

// DirectEdit slot 4: every face described in the terms faces are picked by,
// and every edge's class. Faces are numbered shell by shell, edges in the
// order of first use per shell (the body's edge-face incidence).
// The numbering matches the face selectors' surface kinds.
enum class SurfaceKind : std::uint8_t { Plane, Cylinder, Cone, Sphere, Torus, Freeform };
struct FaceClass {
  std::optional<Vector3> normal;        // planes: unit, on the outward side
  std::optional<Vector3> axis;          // cylinders, cones, tori: unit
  std::optional<Point3> center;         // a point on the axis; a sphere's or torus's centre
  std::optional<double> radius;         // cylinders, spheres; a torus's tube radius
  std::optional<double> major_radius;   // tori: from the axis to the tube's centre
  std::optional<double> cone_angle;     // cones: between the lines and the axis, degrees
  std::vector<std::vector<std::uint32_t>> loops;  // per boundary wire, as the face walks it
  Point3 point;                         // representative point, on the tessellation
  double area = 0.0;                    // of the face's triangles
  std::uint32_t index = 0;
  bool concave = false;                 // a hole rather than a boss
  SurfaceKind kind = SurfaceKind::Freeform;
  friend bool operator==(const FaceClass&, const FaceClass&) = default;
};
struct EdgeClass {
  std::vector<std::uint32_t> faces;  // the faces using the edge, one entry per use
  std::uint32_t edge = 0;            // its position in the body's edge list
  bool smooth = false;               // two distinct faces meeting tangentially
  std::uint8_t convexity = 2;        // 1 convex, 0 concave, 2 not classified
  friend bool operator==(const EdgeClass&, const EdgeClass&) = default;
};
struct FaceClassification {
  std::vector<FaceClass> face_classes;
  std::vector<EdgeClass> edge_classes;
};

// DirectEdit slot 5.
struct FaceDistance {
  std::uint32_t face = 0;
  double distance = 0.0;
};

// Slot 10: the rounded body and the notices for the user that came with it
// (shell by shell, in shell order).
struct CurvatureContinuousFillet {
  ShapeHandle body;
  std::vector<std::string> notices;
};

// DirectEdit slot 6: the faces removed (ascending, no duplicates), the new
// body, and whether the neighbouring faces were extended to close the gap
// (false when the openings were simply closed).
struct DeleteFacesResult {
  std::vector<std::uint32_t> removed_faces;
  ShapeHandle body;
  bool neighbours_extended = false;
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
