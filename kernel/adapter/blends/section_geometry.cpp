/*
 * Computes the points, curves and directions from which blend faces along straight edges are
 * built. Positions along a blend are stations, projections onto its direction; a cross-section is
 * placed at a station, and two such sections or one extruded arc span a strip. The functions hold
 * no state, and the boundary helpers search by edge identity so that a direction follows the
 * face's own traversal.
 */
#include "kernel/adapter/blends/section_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kernel/geometry/bspline_curve.hpp"

namespace vantorel::kernel::adapter::blend {

namespace {

double end_station(const BlendMap<VertexBlendFace, Vertex>& blend_ends, const EdgeBlend& blend,
                   std::uint64_t index, int end, const Point3& from) {
  const Vertex& at = end == 0 ? blend.front : blend.back;
  const VertexBlendFace key{at.id(), index, blend.face_a};
  const Point3 p = entry(blend_ends, key).point();
  // Projects the end point onto the direction, so any sideways offset from the reference point
  // drops out. The result is a length only if the direction has unit length.
  return core::dot(p - from, blend.direction);
}

}  // namespace

std::vector<std::vector<Vector4>> extruded_control_net(const std::vector<Vector4>& points,
                                                       const Point3& origin, const Vector3& d,
                                                       double s0, double s1) {
  std::vector<std::vector<Vector4>> net;
  net.reserve(points.size());
  for (const Vector4& p : points) {
    std::vector<Vector4> row;
    for (double s : {s0, s1}) {
      const Point3 o = origin + s * d;
      // Homogeneous coordinates carry the weight, so the offset is multiplied by it too. With w =
      // 0.5, a stored x of 1 means position 2; an offset of 3 gives 1 + 1.5 = 2.5, which is
      // position 5.
      row.emplace_back(p.x + o.x * p.w, p.y + o.y * p.w, p.z + o.z * p.w, p.w);
    }
    net.push_back(std::move(row));
  }
  return net;
}

double end_station_from_centre(const BlendMap<VertexBlendFace, Vertex>& blend_ends,
                               const EdgeBlend& blend, std::uint64_t index, int end) {
  return end_station(blend_ends, blend, index, end, blend.centre);
}

double end_station_from_front(const BlendMap<VertexBlendFace, Vertex>& blend_ends,
                              const EdgeBlend& blend, std::uint64_t index, int end,
                              const Point3& front_point) {
  return end_station(blend_ends, blend, index, end, front_point);
}

SectionPolygon section_polygon(const EdgeBlend& blend, double s) {
  const Point3 a = blend.contact_a, c = blend.contact_b;
  const Point3 b = blend.front.point();
  const Vector3 shift = s * blend.direction;
  // (B − A)·0.5 + A and (B − C)·0.5 + C, the sums in that order.
  const Point3 ab = a + (b - a) * 0.5, cb = c + (b - c) * 0.5;
  // All five points take the same shift, so sections at two stations correspond index by index, as
  // pair_section_polygons expects.
  return {a + shift, ab + shift, b + shift, cb + shift, c + shift};
}

std::vector<std::vector<Point3>> pair_section_polygons(const SectionPolygon& a,
                                                       const SectionPolygon& b, std::size_t first,
                                                       std::size_t last) {
  std::vector<std::vector<Point3>> rows;
  for (std::size_t i = first; i < last; ++i) {
    // Checked per index, so an empty range passes whatever its bounds, while 3 to 6 throws on
    // reaching 5.
    if (i >= 5) throw base::KernelPanic("section polygon index out of range");
    rows.push_back({a[i], b[i]});
  }
  return rows;
}

geometry::Curve quartic_section_curve(const SectionPolygon& points) {
  // Degree 4 needs five control points for a single Bézier span, which is exactly the size of the
  // polygon.
  return geometry::Curve(geometry::BsplineCurve<Point3>(geometry::KnotVec::bezier_knots(4),
                                                        {points.begin(), points.end()}));
}

std::optional<Edge> find_edge_in_boundary(topology::WireEdgeIter<geometry::Curve> walk,
                                          const Edge& target) {
  while (std::optional<Edge> e = walk.next())
    if (e->id() == target.id()) return e;
  return std::nullopt;
}

base::Result<Vector3, BlendError> in_face_normal(const std::vector<Face>& faces,
                                                 std::uint64_t index, const Edge& edge,
                                                 const Vector3& n) {
  const Face& face = at(faces, index);
  // Hole wires are searched as well as the outer one, since the edge may bound either.
  for (topology::WireEdgeIter<geometry::Curve> walk : face.boundary_iters()) {
    if (std::optional<Edge> found = find_edge_in_boundary(walk, edge)) {
      // Uses the ends of the edge found on the face, because the caller's edge may run the other
      // way and would flip the result. With n = +z and an edge run along +x, the cross product is
      // +y.
      const Point3 s = found->front().point(), e = found->back().point();
      // The chord is the edge's direction only when the edge is straight, and its ends must be
      // distinct points.
      const Vector3 d = (e - s) / core::magnitude(e - s);
      return core::cross(n, d);
    }
  }
  return base::Err(BlendError{BlendErrorKind::kFailed, "internal: edge not on its face"});
}

}  // namespace vantorel::kernel::adapter::blend
