/*
 * Turns a shell's face list into the lookup tables the blend construction reads, and runs that
 * construction on the selected edges. A single pass over the walked edges fills the edge and
 * vertex tables and the bounding box. Users of an edge are noted at each visit, but its end points
 * count only at the first. Planes and user lists refer to a face by its position in the shell, so
 * these must keep the same order.
 */
#include "kernel/adapter/fillets/blend_shell.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;
using core::Vector3;
using topology::Edge;
using topology::Face;

blend::FacePlane face_plane_of(const Face& face) {
  const geometry::Surface surface = face.surface_handle().read([&](const geometry::Surface& s) {
    return face.orientation() ? s : topology::inverted(s);
  });
  const auto* plane = std::get_if<geometry::Plane>(&surface.kind);
  if (plane == nullptr) return {};
  // Spans (1,0,0) and (0,1,0) from the first point give the normal (0,0,1).
  const Vector3 m = core::cross(plane->p - plane->o, plane->q - plane->o);
  const double length = core::magnitude(m);
  // The negated comparison also turns away a NaN length, and the second test turns away spans so
  // large that the length overflows.
  if (!(length > 0.0) || !std::isfinite(length)) return {};
  return {true, plane->o, m / length};
}

blend::BlendContext make_blend_context(std::span<const Face> shell, double size, bool chamfer,
                                       bool curvature_continuous) {
  blend::BlendContext context;
  context.faces.assign(shell.begin(), shell.end());
  context.face_planes.reserve(shell.size());
  for (const Face& face : shell) context.face_planes.push_back(face_plane_of(face));

  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The bounds start inside out, so the first finite point sets both of them.
  Point3 lo(kInf, kInf, kInf), hi(-kInf, -kInf, -kInf);
  const auto widen = [&](const Point3& p) {
    // A NaN coordinate leaves its bounds as they are.
    lo.x = p.x < lo.x ? p.x : lo.x;
    lo.y = p.y < lo.y ? p.y : lo.y;
    lo.z = p.z < lo.z ? p.z : lo.z;
    hi.x = p.x > hi.x ? p.x : hi.x;
    hi.y = p.y > hi.y ? p.y : hi.y;
    hi.z = p.z > hi.z ? p.z : hi.z;
  };
  std::unordered_set<topology::EdgeId> seen;
  for (std::size_t i = 0; i < shell.size(); ++i) {
    shell[i].for_each_walked_edge([&](const Edge& e) {
      std::vector<std::uint64_t>& users = context.edge_faces[e.id()];
      if (std::find(users.begin(), users.end(), i) == users.end()) users.push_back(i);
      // An edge shared by two faces comes by twice. The user list above needs both visits, while a
      // second entry in the vertex lists would count the edge double.
      if (!seen.insert(e.id()).second) return;
      // Stored in its own direction, so the entry does not depend on which face walked the edge
      // first.
      const Edge own = e.orientation() ? e : e.inverse();
      for (const topology::Vertex& v : {e.vertices().first, e.vertices().second}) {
        widen(v.point());
        context.vertex_edges[v.id()].push_back(own);
      }
    });
  }
  // A shell without edges leaves the bounds inside out. Its diagonal is then taken as 0 instead of
  // infinity, and the size scale falls back to 0.001.
  const bool boxed = lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z;
  const double diagonal = boxed ? core::magnitude(hi - lo) : 0.0;
  context.model_size = std::max(diagonal, 0.001);
  context.shell = topology::Shell{std::vector<Face>(shell.begin(), shell.end())};
  context.size = size;
  context.chamfer = chamfer;
  context.curvature_continuous = curvature_continuous;
  return context;
}

base::Result<blend::BlendResult, blend::BlendError> blend_shell(std::span<const Face> shell,
                                                                std::span<const Edge> edges,
                                                                double size, bool chamfer,
                                                                bool curvature_continuous) {
  const blend::BlendContext context = make_blend_context(shell, size, chamfer, curvature_continuous);
  return blend::build_blends(context, edges);
}

}  // namespace vantorel::kernel::adapter
