#pragma once
// Small pieces of the faceted pass, which turns polygon-bounded faces of a
// loaded STEP model into planar edge-bounded faces in the same model: the
// stable orderings it relies on (floats compared by IEEE total order), the
// geometry of one face's polygons, and the builders of edge loops and planes.
// Coordinates stay in the file's length unit throughout.
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/hash_mix.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/io/load/entity_tables.hpp"
#include "kernel/io/load/faceted_entity_builder.hpp"

namespace vantorel::kernel::io::load {

using core::Point3;
using core::Vector3;

// Vertex key (the id of the CARTESIAN_POINT standing for a welded vertex) ->
// its point.
using FacetedPointMap = std::unordered_map<std::uint64_t, Point3>;
// The point of a key the pass itself put into the map; a missing key is a
// fault of the pass and stops the load.
const Point3& faceted_point(const FacetedPointMap& points, std::uint64_t key);

struct PolyLoopVertex {
  std::uint64_t loop = 0;
  std::uint64_t vertex = 0;
  friend bool operator==(const PolyLoopVertex&, const PolyLoopVertex&) = default;
};
struct PolyLoopVertexHash {
  std::size_t operator()(const PolyLoopVertex& v) const {
    return std::hash<std::uint64_t>()(base::fibonacci_hash(v.loop) ^ v.vertex);
  }
};
// The vertices that the T-junction repair added to each POLY_LOOP.
using InsertedVertexSet = std::unordered_set<PolyLoopVertex, PolyLoopVertexHash>;

struct ProjectedPoint {
  double u = 0.0, v = 0.0;
};

struct SplitPoint {
  double t = 0.0;
  std::uint64_t vertex = 0;
};

// One face bound prepared by the pass.
struct BoundRecord {
  std::optional<std::vector<std::uint64_t>> keys;  // absent: the loop is unusable
  std::uint64_t face_bound = 0;
  std::uint64_t poly_loop = 0;
  bool orientation = true;
};

void order_boundary_vertices(std::vector<std::uint64_t>& keys, const FacetedPointMap& points);
void order_holes(std::vector<std::vector<std::size_t>>& holes,
                 const std::vector<ProjectedPoint>& projected);
void order_bridge_candidates(std::vector<std::size_t>& positions,
                             const std::vector<std::size_t>& ring,
                             const std::vector<ProjectedPoint>& projected, std::size_t rightmost);
void order_split_points(std::vector<SplitPoint>& points);

// Each usable bound with its points, reversed where the bound runs against
// its loop.
std::vector<std::pair<const BoundRecord*, std::vector<Point3>>> bound_point_lists(
    const std::vector<BoundRecord>& bounds, const FacetedPointMap& points);

struct AreaNormal {
  Vector3 normal;  // twice the vector area, not normalised
  Point3 centroid;
};
AreaNormal centroid_and_area_normal(const std::vector<Point3>& points);

std::pair<Point3, Vector3> placement_origin_and_axis(std::span<const double> coordinates,
                                                     const Vector3& axis, double axis_length);

bool any_vertex_off_plane(const std::vector<std::uint64_t>& keys, std::uint64_t poly_loop,
                          const InsertedVertexSet& inserted, double inserted_tolerance,
                          double own_tolerance, const FacetedPointMap& points,
                          const Point3& origin, const Vector3& normal);

// An EDGE_LOOP under `loop_id` of straight edges through the keys, sharing
// vertices, edges and directed edge uses made earlier by the same builder.
void build_edge_loop(FacetedEntityBuilder& builder, LoadedStepModel& model,
                     const FacetedPointMap& points, std::uint64_t loop_id,
                     const std::vector<std::uint64_t>& keys);
// A PLANE (and its point, directions and placement); returns its id.
std::uint64_t build_plane(FacetedEntityBuilder& builder, LoadedStepModel& model,
                          const Point3& origin, const Vector3& normal);

}  // namespace vantorel::kernel::io::load
