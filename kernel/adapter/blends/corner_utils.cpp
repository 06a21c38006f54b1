/*
 * Supplies the corner builder's geometric and topological helpers. They keep no state; the only
 * thing changed is the vertex pool the caller passes in.
 */
#include "kernel/adapter/blends/corner_utils.hpp"

#include "kernel/adapter/blends/section_geometry.hpp"

namespace vantorel::kernel::adapter::blend {

Point3 rail_plane_point(const CornerFrame& frame, const std::vector<EdgeBlend>& edge_blends,
                        std::size_t k, std::uint64_t face) {
  const Vector3& u = at(frame.directions, k);
  Point3 q = frame.corner;
  Vector3 r = u;
  if (const std::optional<std::uint64_t>& index = at(frame.blends, k)) {
    const EdgeBlend& b = at(edge_blends, *index);
    // A face other than face_a is taken to be face_b.
    q = b.face_a == face ? b.contact_a : b.contact_b;
    r = b.direction;
  }
  // Solves (q + t·r − C)·u = d for t; without a blend q = C and r = u, so t = d.
  const double t = (at(frame.setbacks, k) - core::dot(q - frame.corner, u)) / core::dot(u, r);
  return q + t * r;
}

Vertex pooled_vertex(std::vector<Vertex>& pool, double tolerance, const Point3& point) {
  // The first match wins, so the result can depend on the order in which points arrive.
  for (const Vertex& v : pool)
    if (core::distance(v.point(), point) <= 10.0 * tolerance) return v;
  Vertex made(point);
  pool.push_back(made);
  return made;
}

std::optional<Edge> find_edge_by_curve(const Face& face, const Edge& edge) {
  for (topology::WireEdgeIter<geometry::Curve> walk : face.boundary_iters())
    if (std::optional<Edge> found = find_edge_in_boundary(walk, edge)) return found;
  return std::nullopt;
}

std::vector<Edge> reversed_edge_run(std::span<const Edge> run) {
  std::vector<Edge> reversed;
  reversed.reserve(run.size());
  for (std::size_t k = run.size(); k-- > 0;) reversed.push_back(run[k].inverse());
  return reversed;
}

}  // namespace vantorel::kernel::adapter::blend
