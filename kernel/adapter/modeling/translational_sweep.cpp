/*
 * Sweeps a face along a vector into a closed shell: the face turned over, a side for each of its
 * boundary edges, and a moved copy of the face on top. The moved copy is made before the sides
 * because they take their upper edges from it. A table that lives for one sweep hands neighbouring
 * sides the same connecting edge, and each side's surface is ruled from the bottom edge's stored
 * curve, whichever way that edge is walked.
 */
#include "kernel/adapter/modeling/translational_sweep.hpp"

#include <unordered_map>
#include <utility>
#include <variant>

#include "base/panic.hpp"
#include "kernel/adapter/modeling/face_copies.hpp"
#include "kernel/core/overloaded.hpp"
#include "kernel/geometry/geometry_clone.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;
using core::Vector3;
using core::Vector4;
using geometry::KnotVec;
using topology::Edge;
using topology::Face;
using topology::Vertex;

namespace {

// Connecting edges by the identity of the bottom vertex they rise from.
using ConnectingEdges = std::unordered_map<topology::VertexId, Edge>;

// The first request for a bottom vertex makes the edge, running from bottom to top; later requests
// return that same edge and ignore the top vertex passed in. Callers must therefore pair a bottom
// vertex with the same image each time.
Edge connecting_edge(ConnectingEdges& table, const Vertex& bottom, const Vertex& top) {
  auto it = table.find(bottom.id());
  if (it != table.end()) return it->second;
  const Point3 a = bottom.point();
  const Point3 b = top.point();
  Edge edge(bottom, top, geometry::Curve(geometry::Line<Point3>{a, b}));
  return table.emplace(bottom.id(), std::move(edge)).first->second;
}

// The translate has the knots and degree of c, so the two ruled curves need
// no common degree or knot merge: the rows are (P_i, P_i moved).
template <class P, class Move>
geometry::BsplineSurface<P> ruled_rows(const geometry::BsplineCurve<P>& c, Move&& move) {
  // Works on a copy of the knots. Scaling them changes the parameter, not the shape, so the
  // control points stay as they are: knots 2, 2, 2, 5, 5, 5 become 0, 0, 0, 1, 1, 1.
  KnotVec u = c.knot_vec();
  u.normalize();
  std::vector<std::vector<P>> rows;
  rows.reserve(c.control_points().size());
  for (const P& p : c.control_points()) rows.push_back({p, move(p)});
  return geometry::BsplineSurface<P>::new_unchecked(std::move(u), KnotVec::bezier_knots(1),
                                                    std::move(rows));
}

geometry::Surface side_surface(const geometry::Curve& c, const Vector3& sweep) {
  return std::visit(
      core::Overloaded{
          [&](const geometry::Line<Point3>& line) -> geometry::Surface {
            return geometry::Plane{line.p0, line.p1, line.p0 + sweep};
          },
          [&](const geometry::BsplineCurve<Point3>& curve) -> geometry::Surface {
            return ruled_rows(curve, [&](const Point3& p) { return p + sweep; });
          },
          [&](const geometry::NurbsCurve<Vector4>& curve) -> geometry::Surface {
            return geometry::NurbsSurface(ruled_rows(curve.non_rationalized(), [&](const Vector4& p) {
              // The coordinates are stored multiplied by the weight, so the shift must be too.
              // With w = 0.5 and a sweep of 2 along z, the stored z grows by 1, which is 2 after
              // division by w.
              return Vector4(p.x + p.w * sweep.x, p.y + p.w * sweep.y, p.z + p.w * sweep.z, p.w);
            }));
          },
          [](const geometry::IntersectionCurve&) -> geometry::Surface {
            base::panic("not implemented");
          },
          [](const geometry::ParameterCurve&) -> geometry::Surface {
            base::panic("internal error: entered unreachable code");
          },
      },
      c.kind);
}

Face side_face(ConnectingEdges& table, const Edge& e, const Edge& e_top, const Vector3& sweep) {
  const Edge vf = connecting_edge(table, e.front(), e_top.front());
  const Edge vb = connecting_edge(table, e.back(), e_top.back());
  const geometry::Curve c =
      e.curve_handle().read([](const geometry::Curve& curve) { return geometry::clone(curve); });
  topology::Shared<geometry::Surface> surface(side_surface(c, sweep));
  // The edge is walked along its stored curve, so the ring can begin with it and go up at its
  // back, return along the top and come down at its front.
  if (e.orientation()) {
    topology::Wire ring{e, vb, e_top.inverse(), vf.inverse()};
    return Face::new_unchecked({std::move(ring)}, std::move(surface));
  }
  // The surface follows the stored curve, which here runs against the walk, so its normal is
  // opposite to the one the walk calls for. The ring contains e inverted, which runs with the
  // curve and keeps the ring counter-clockwise about the surface's own normal; inverting the face
  // then turns it to the required side.
  topology::Wire ring{vf, e_top, vb.inverse(), e.inverse()};
  Face face = Face::new_unchecked({std::move(ring)}, std::move(surface));
  face.invert();
  return face;
}

}  // namespace

topology::Solid translational_sweep(const Face& face, const core::Matrix4& top_placement,
                                    const Vector3& sweep) {
  topology::Shell shell;
  shell.faces.push_back(face.inverse());
  Face top = transformed_face(face, top_placement);
  ConnectingEdges table;
  for (const auto& [e, e_top] : paired_boundary_edges(face, top))
    shell.faces.push_back(side_face(table, e, e_top, sweep));
  // Moved in last: the loop above still reads the top face's edges.
  shell.faces.push_back(std::move(top));
  std::vector<topology::Shell> shells;
  shells.push_back(std::move(shell));
  return topology::Solid::new_unchecked(std::move(shells));
}

}  // namespace vantorel::kernel::adapter
