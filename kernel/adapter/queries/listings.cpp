/*
 * Turns a solid into flat lists of edge and face records by walking its shells in stored order. A
 * record's index is its position in the list, so numbering runs on from one shell to the next:
 * with two boxes, the second box's edges start at 12 and its faces at 6. Both operations share one
 * frame, which settles mesh-only bodies and refused shapes before the walk runs under the guard.
 */
#include "kernel/adapter/queries/listings.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/queries/edge_geometry.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point3;

constexpr std::size_t kListedEdgeIntervals = 32;
constexpr std::size_t kLoopEdgeIntervals = 16;
constexpr double kSamePoint = 1e-12;

// Compares axis by axis with an absolute tolerance, whatever the body's size; a NaN coordinate
// matches nothing.
bool same_point(const Point3& a, const Point3& b) {
  return std::abs(a.x - b.x) <= kSamePoint && std::abs(a.y - b.y) <= kSamePoint &&
         std::abs(a.z - b.z) <= kSamePoint;
}

// A crash while the table is computed leaves it empty: the edges are then
// simply not smooth. A cancellation still ends the operation.
SmoothEdgeTable smooth_edges_or_none(std::span<const topology::Face> faces) {
  try {
    return collect_unique_edges(faces);
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    return {};
  }
}

// Joins the edges' samples into one closed polygon whose last point is not a repeat of the first.
// Four sides of 17 points give 68; three shared corners and the closing one drop out, leaving 64.
// Only neighbouring points are compared, so a loop that returns to an earlier point keeps both.
std::vector<Point3> loop_polygon(const std::vector<topology::Edge>& loop) {
  std::vector<Point3> polygon;
  for (const topology::Edge& edge : loop)
    for (const Point3& p : sample_edge_points(edge, kLoopEdgeIntervals))
      if (polygon.empty() || !same_point(polygon.back(), p)) polygon.push_back(p);
  // The size test keeps the one point of a loop that has collapsed to a point.
  if (polygon.size() > 1 && same_point(polygon.back(), polygon.front())) polygon.pop_back();
  return polygon;
}

FaceInfo face_info(const topology::Face& face, std::uint32_t index) {
  FaceInfo info;
  info.index = index;
  for (const std::vector<topology::Edge>& loop : oriented_loops(face))
    info.loops.push_back(loop_polygon(loop));
  geometry::Surface surface = face.surface();
  // The surface is flipped under the same flag that reverses the loops, so normal and walking
  // direction agree.
  if (!face.orientation()) surface = topology::inverted(surface);
  if (const auto* plane = std::get_if<geometry::Plane>(&surface.kind)) {
    info.normal = core::normalize(core::cross(plane->p - plane->o, plane->q - plane->o));
    info.origin = plane->o;
    info.planar = true;
  }
  return info;
}

template <class Records, class List>
KernelResult<Records> framed_listing(std::string_view label, const ShapeHandle& body, List list) {
  // Answered ahead of the guard, so a mesh-only body gives an empty list even under a raised
  // cancel token.
  if (mesh_only_body(body) != nullptr) return Records{};
  KernelResult<const topology::Solid*> solid = solid_from_shape(body);
  if (!solid) return base::Err(std::move(solid.error()));
  return guarded(label, [&] { return list(*solid.value()); });
}

}  // namespace

std::vector<std::vector<topology::Edge>> oriented_loops(const topology::Face& face) {
  std::vector<std::vector<topology::Edge>> loops;
  for (topology::WireEdgeIter<topology::Curve> iter : face.boundary_iters()) {
    // Added before any edge is read, so a wire without edges still yields an empty loop.
    std::vector<topology::Edge>& loop = loops.emplace_back();
    while (std::optional<topology::Edge> edge = iter.next()) loop.push_back(std::move(*edge));
  }
  return loops;
}

std::vector<api::EdgeInfo> list_edges(const topology::Solid& solid) {
  std::vector<api::EdgeInfo> records;
  for (const topology::Shell& shell : solid.boundaries()) {
    // Edges are distinct within one shell only; one shared by two shells is listed once for each.
    const std::vector<topology::Edge> edges = shell_unique_edges(shell.faces);
    const SmoothEdgeTable smooth = smooth_edges_or_none(shell.faces);
    for (const topology::Edge& edge : edges) {
      api::EdgeInfo info = describe_edge_geometry(static_cast<std::uint32_t>(records.size()), edge,
                                                  kListedEdgeIntervals);
      const auto found = smooth.find(edge.id());
      // An edge absent from the table, such as one used by a single face, counts as not smooth.
      info.smooth = found != smooth.end() && found->second;
      records.push_back(std::move(info));
    }
  }
  return records;
}

std::vector<FaceInfo> list_faces(const topology::Solid& solid) {
  std::vector<FaceInfo> records;
  for (const topology::Shell& shell : solid.boundaries())
    for (const topology::Face& face : shell.faces)
      records.push_back(face_info(face, static_cast<std::uint32_t>(records.size())));
  return records;
}

KernelResult<std::vector<api::EdgeInfo>> edge_listing_operation(const ShapeHandle& body) {
  return framed_listing<std::vector<api::EdgeInfo>>(kEdgeListingLabel, body, list_edges);
}

KernelResult<std::vector<FaceInfo>> face_listing_operation(const ShapeHandle& body) {
  return framed_listing<std::vector<FaceInfo>>(kFaceListingLabel, body, list_faces);
}

}  // namespace vantorel::kernel::adapter
