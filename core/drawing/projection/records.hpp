#pragma once
// The records of one hidden-line projection: the view-independent scene of a
// model (what every view of it projects), the frame of one view, the working
// records of one projection call, and the projected view it returns.
//
// Coordinates are model millimetres. For a view frame with unit vectors
// D (direction, from the viewer into the model), X (right) and Y (up), a
// model point p lies at the view point (u, v) = (p·X, p·Y) and has the depth
// p·D: a larger depth is farther from the viewer.
#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/checked.hpp"
#include "kernel/api/query_records.hpp"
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
  std::optional<std::size_t> curve_group;     // the cylinder (whole or part) a curve lies on
  std::string key;                       // "b0:e12"
  std::vector<Point3> samples;
  // A tangent edge on no cylinder or sphere: the normals of its two faces at
  // points along it (tangent_sides.hpp), empty when it has none.
  std::vector<std::array<Vector3, 2>> tangent_stations{};
  // How far along the samples (arc length from the first) each station lies.
  std::vector<double> tangent_station_along{};
  // Whether one of its two faces is a ring's tube: that face's outline
  // meets the edge at points or runs all along it, never along a part.
  std::uint8_t tangent_on_ring = 0;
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
// The tube of radius `minor` about the circle of radius `major` round the
// axis through `center`. `sense` is +1 where the face's normals point away
// from the tube's centre circle, -1 where they point towards it (a round
// in a corner).
struct TorusSurface {
  Point3 center;
  Vector3 axis;  // unit
  double major = 0.0;
  double minor = 0.0;
  double sense = 1.0;
  friend bool operator==(const TorusSurface&, const TorusSurface&) = default;
};
struct OtherSurface {
  friend bool operator==(const OtherSurface&, const OtherSurface&) = default;
};
using FaceSurface = std::variant<CylinderSurface, SphereSurface, TorusSurface, OtherSurface>;

// A list that holds its items or shares those of a record kept elsewhere
// (a measured face's corners and triangles, which a scene reads in place
// rather than copy): read the same either way. Adding to a shared list
// first makes the items its own.
template <typename T>
class SharedList {
 public:
  SharedList() = default;
  SharedList(std::initializer_list<T> items) : own_(items) {}
  SharedList(std::vector<T> items) : own_(std::move(items)) {}  // NOLINT: its own items, implicitly
  explicit SharedList(std::shared_ptr<const std::vector<T>> shared) : shared_(std::move(shared)) {}
  // The items of a list that outlives this one and every copy of it (the
  // samples of a scene's edge, read by one projection of that scene).
  static SharedList borrowing(const std::vector<T>& items) {
    return SharedList(std::shared_ptr<const std::vector<T>>(std::shared_ptr<void>(), &items));
  }

  const std::vector<T>& items() const { return shared_ ? *shared_ : own_; }
  std::size_t size() const { return items().size(); }
  bool empty() const { return items().empty(); }
  const T& operator[](std::size_t i) const { return items()[i]; }
  const T& front() const { return items().front(); }
  const T& back() const { return items().back(); }
  auto begin() const { return items().begin(); }
  auto end() const { return items().end(); }

  void push_back(const T& item) { owned().push_back(item); }
  void reserve(std::size_t n) { owned().reserve(n); }

  friend bool operator==(const SharedList& a, const SharedList& b) { return a.items() == b.items(); }

 private:
  std::vector<T>& owned() {
    if (shared_) {
      own_ = *shared_;
      shared_.reset();
    }
    return own_;
  }

  std::shared_ptr<const std::vector<T>> shared_;
  std::vector<T> own_;
};

// One non-planar face with its own small mesh, for its outlines.
struct SmoothFace {
  FaceSurface surface = OtherSurface{};
  std::string key;  // "b0:s3"
  SharedList<Point3> vertices;
  std::vector<Vector3> normals;  // one per vertex; zero where none could be formed
  SharedList<std::array<std::uint32_t, 3>> triangles;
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

// The triangles of a scene: every face of the measured bodies, read where
// the measurement holds them (each corner moved by its body's offset, when
// it has one), then those added one by one. A finely measured body has
// millions of triangles, and a copy of three corners each took twice the
// room of the measurement itself. Triangles are numbered in that order:
// bodies, their faces and each face's triangles, then the added ones.
class SceneTriangles {
 public:
  // Every triangle of `body`'s faces, each corner p read as p + *offset
  // where an offset is given. Every corner is checked against its face's
  // positions here, once (a stop names the first one beyond them).
  void add_body(std::shared_ptr<const kernel::api::BodyMeasurement> body, std::optional<Vector3> offset);
  void push_back(const Triangle3& triangle) { added_.push_back(triangle); }
  void reserve(std::size_t n) { added_.reserve(n); }

  std::size_t size() const { return body_triangles_ + added_.size(); }
  bool empty() const { return size() == 0; }
  // Triangle k (k < size(), checked); a walk over all of them takes each().
  Triangle3 operator[](std::size_t k) const;

  // fn(triangle) for every triangle in order.
  template <typename Fn>
  void each(Fn&& fn) const {
    for (const Body& body : bodies_) {
      for (const kernel::api::FaceMeasurement& face : body.measured->faces) {
        const std::vector<Point3>& p = face.positions;
        if (body.offset) {
          const Vector3 d = *body.offset;
          for (const auto& tri : face.triangles) fn(Triangle3{p[tri[0]] + d, p[tri[1]] + d, p[tri[2]] + d});
        } else {
          for (const auto& tri : face.triangles) fn(Triangle3{p[tri[0]], p[tri[1]], p[tri[2]]});
        }
      }
    }
    for (const Triangle3& t : added_) fn(t);
  }

  // fn(triangle) for the triangles numbered begin … end − 1, in order.
  template <typename Fn>
  void each_in(std::size_t begin, std::size_t end, Fn&& fn) const {
    std::size_t first = 0;
    for (const Body& body : bodies_) {
      for (const kernel::api::FaceMeasurement& face : body.measured->faces) {
        const std::size_t face_end = first + face.triangles.size();
        for (std::size_t k = std::max(begin, first); k < std::min(end, face_end); ++k)
          fn(corners(body, face, face.triangles[k - first]));
        first = face_end;
        if (first >= end) return;
      }
    }
    for (std::size_t k = std::max(begin, first); k < end; ++k) fn(base::checked_at(added_, k - first));
  }

  // fn(triangle) for the triangles numbered `ordinals` (ascending), in
  // that order; a face none of them falls in is passed over whole.
  template <typename Fn>
  void each_of(std::span<const std::size_t> ordinals, Fn&& fn) const {
    std::size_t k = 0, first = 0;
    for (const Body& body : bodies_) {
      for (const kernel::api::FaceMeasurement& face : body.measured->faces) {
        const std::size_t end = first + face.triangles.size();
        for (; k < ordinals.size() && ordinals[k] < end; ++k)
          fn(corners(body, face, face.triangles[ordinals[k] - first]));
        first = end;
      }
    }
    for (; k < ordinals.size(); ++k) fn(base::checked_at(added_, ordinals[k] - first));
  }

  friend bool operator==(const SceneTriangles& a, const SceneTriangles& b);

 private:
  struct Body {
    std::shared_ptr<const kernel::api::BodyMeasurement> measured;
    std::optional<Vector3> offset;
  };
  static Triangle3 corners(const Body& body, const kernel::api::FaceMeasurement& face,
                           const std::array<std::uint32_t, 3>& tri) {
    const auto at = [&](std::uint32_t i) {
      const Point3& p = face.positions[i];
      return body.offset ? p + *body.offset : p;
    };
    return {at(tri[0]), at(tri[1]), at(tri[2])};
  }

  std::vector<Body> bodies_;
  std::size_t body_triangles_ = 0;
  std::vector<Triangle3> added_;
};

struct ProjectionScene {
  SceneTriangles triangles;  // every face of every body: the occluders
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
// own face does not hide them); it is left empty where the probes are the
// points themselves, as for most model edges, whose copy of every point
// took as much room as the points.
struct ProbedEdge {
  EdgeShape shape = EdgeShape::Curve;
  double radius = 0.0;  // view radius, for Circle
  Point2 center;        // view centre, for Circle
  std::string id;
  // A curved model edge's points are its scene edge's samples, read there.
  SharedList<Point3> points;
  std::vector<Point3> probes;
  const std::vector<Point3>& probe_points() const { return probes.empty() ? points.items() : probes; }
  double mean_depth = 0.0;
  EdgeClass edge_class = EdgeClass::Sharp;
  bool rim = false;  // the ring that ends a hole or boss seen end-on
  // The ring where a bore ends in a tangent face (a round on its mouth):
  // where seen it outlines the hole, as the bore's sharp end would.
  bool bore_end = false;
  // A curved model edge drawn through its points: where its view turns
  // back (its tangent along the line of sight) its pieces are parted.
  bool folds = false;
  // The class of the edge's pieces of one visibility.
  EdgeClass piece_class(bool visible) const { return bore_end && visible ? EdgeClass::Silhouette : edge_class; }
  // The length its points run in the view, taken when all but the two ends
  // of them were let go of (once its pieces hold them); none before. A
  // curve's view box (min, max) is taken then too.
  std::optional<double> seen_length;
  std::optional<std::array<Point2, 2>> seen_box;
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
  double depth = 0.0;
  std::optional<HoleInfo> hole;
  // What a drawing's answer adds for its reader: a curve's view box (min,
  // max); a circle drawn whole in pieces listed as one circle on its first
  // piece, with every piece's id, and the first piece's id on the others.
  std::optional<std::array<Point2, 2>> box;
  std::vector<std::string> parts;
  std::optional<std::string> part_of;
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
