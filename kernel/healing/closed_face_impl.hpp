#pragma once
// Working data of the closed-face split (this folder only).
//
// Notation. A use is a CompressedEdgeIndex (edge e, orientation o); its start
// vertex is e's front when o is true. A face boundary in uv (FaceUv) has one
// WireUv per wire, one UvPolyline per use, consecutive uses sharing their
// joint point. `edge_polylines[e]` is the 3-D sample polyline of edge e from
// its front to its back vertex; whoever appends an edge appends its polyline
// at the same index. Periods are exactly 2π for the angles of analytic
// surfaces and the knot range of closed spline surfaces. The uv cache memoises the
// projection of (face, edge, orientation), failures included, and is emptied
// whenever an edge is cut.
//
// The seam of a face is a straight segment A → B in its (u, v) plane between
// two boundary vertices, B moved by whole periods to lie nearest A. Edges it
// crosses are cut at the crossing (refined onto both curve and seam); the
// boundary vertices on it are paired into seam edges (parameter lines), and
// the loops are traced again around them, each seam edge in both directions.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/healing/edge_uses.hpp"
#include "kernel/topology/compressed_shell.hpp"

namespace vantorel::kernel::healing::closed_face {

using core::Point2;
using core::Point3;
using topology::CompressedEdge;
using topology::CompressedEdgeIndex;
using topology::CompressedFace;
using topology::CompressedShell;
using Loop = std::vector<CompressedEdgeIndex>;
using UvPolyline = std::vector<Point2>;
using WireUv = std::vector<UvPolyline>;
using FaceUv = std::vector<WireUv>;
using EdgePolylines = std::vector<std::vector<Point3>>;

inline constexpr double kPeriod = 2.0 * std::numbers::pi;

struct UvKey {
  std::size_t face, edge;
  bool orientation;
  friend bool operator==(const UvKey&, const UvKey&) = default;
};
struct UvKeyHash {
  std::size_t operator()(const UvKey& k) const noexcept {
    return std::hash<std::size_t>{}(k.face * 1000003u ^ k.edge * 2u ^ (k.orientation ? 1u : 0u));
  }
};
using UvPolylineCache = std::unordered_map<UvKey, std::optional<UvPolyline>, UvKeyHash>;

// The periodic directions of a surface with their periods: 2π for the
// angles of revolutions, spheres and tori; the length of the knot range for
// a B-spline or NURBS surface that closes up on itself across it (its two
// boundary curves of that direction coincide), such as an extruded or
// lofted closed profile.
struct SurfacePeriods {
  bool u = false, v = false;
  double u_period = kPeriod, v_period = kPeriod;
};
SurfacePeriods surface_periods(const topology::Surface& surface);

// Shift pairs (du, dv): −2P … 2P in each periodic direction (u outer).
std::vector<std::pair<double, double>> periodic_shift_candidates(SurfacePeriods periods);

// Everything one call of the split works on.
struct Work {
  CompressedShell& shell;
  EdgePolylines edge_polylines;
  UvPolylineCache cache;
  double tolerance;
  bool trace = false;
};

// ---- boundaries in uv
std::optional<FaceUv> face_boundary_by_projection(std::size_t face, const std::vector<Loop>& loops,
                                                  const topology::Surface& surface,
                                                  const CompressedShell& shell, double tolerance,
                                                  UvPolylineCache& cache);
std::optional<Point2> locate_on_surface(const topology::Surface& surface, const Point3& point,
                                        std::optional<Point2> hint);
void normalize_uv_loop(std::vector<Point2>& points, const topology::Surface& surface);
std::optional<FaceUv> face_boundary_by_search(const std::vector<Loop>& loops,
                                              const topology::Surface& surface,
                                              const EdgePolylines& edge_polylines);
// Projection first, then the search.
std::optional<FaceUv> face_uv_loops(Work& work, std::size_t face, const std::vector<Loop>& loops);

// ---- boundary vertex queries
std::optional<Point2> vertex_uv_in_face(const std::vector<Loop>& loops, const FaceUv& uv,
                                        const CompressedShell& shell, std::size_t vertex);
struct SeamDistance {
  std::size_t vertex;
  double distance;
};
std::vector<SeamDistance> seam_distances(const Loop& loop, const WireUv& uv,
                                         const CompressedShell& shell, std::size_t first,
                                         std::size_t end, int coordinate, double period,
                                         double seam_value);
// Map vertex → uv point, insertion order kept (ties of later sorts follow it).
struct VertexUvMap {
  std::vector<std::pair<std::size_t, Point2>> entries;
  std::unordered_map<std::size_t, std::size_t> position;
  void set(std::size_t vertex, Point2 uv);
  std::optional<Point2> get(std::size_t vertex) const;
};
bool collect_vertex_uvs(const Loop& loop, const WireUv& uv, const CompressedShell& shell,
                        VertexUvMap& map);
struct SegmentCrossing {
  double f;
  std::size_t vertex;
  double u, v;
};
std::vector<SegmentCrossing> vertices_on_uv_segment(const VertexUvMap& map, SurfacePeriods periods,
                                                    Point2 start, Point2 end);
std::size_t nearest_loop_vertex(const CompressedEdgeIndex* uses, std::size_t count,
                                std::size_t target, const CompressedShell& shell);
// The translate of `end` by whole periods nearest to `start` (first wins).
Point2 nearest_translate(Point2 end, Point2 start, SurfacePeriods periods);

// ---- seam crossings and seams
struct SeamSegment {
  topology::Surface surface;
  Point2 start, end;
};
struct SplitEvent {
  enum Kind { kNothing = 0, kSplit = 1, kStop = 2 } kind;
  std::size_t edge = 0, first = 0, end = 0;
};
// Events for every use of the face's wires, in order; a failed refinement
// sets `failed` and ends the sequence.
std::vector<SplitEvent> seam_split_events(Work& work, const SeamSegment& seam,
                                          const std::vector<Loop>& loops, const FaceUv& uv,
                                          bool& failed);
struct Crossing {
  double t;
  Point3 point;
};
std::optional<Crossing> refine_seam_crossing(const topology::Curve& curve, const SeamSegment& seam,
                                             double s);
void split_edges_along_seam(Work& work, std::size_t a, std::size_t b, std::size_t face);
std::optional<std::vector<Loop>> trace_seam_loops(Work& work, std::size_t face,
                                                  const std::vector<Loop>& loops, std::size_t a,
                                                  std::size_t b);
// Extra faces of face f (possibly none); may rewrite f's boundaries.
std::vector<CompressedFace> split_non_simple_face(Work& work, std::size_t face);

}  // namespace vantorel::kernel::healing::closed_face
