/*
 * Finds the existing edges that a chain's fillets are cut against, and moves a shared corner onto
 * a seam. The lookups go by edge id and vertex over all boundary wires of a face, and report a
 * missing edge as a geometry error naming the step. The snap is the one function here that changes
 * its arguments, and it does so only after its search has succeeded.
 */
#include "kernel/fillet/chain/chain_ends.hpp"

#include "base/checked.hpp"
#include "base/env.hpp"
#include "base/number_text.hpp"
#include "base/trace.hpp"
#include "kernel/fillet/geometry/curve_search.hpp"
#include "kernel/fillet/shell/wire_scans.hpp"
#include "kernel/fillet/surfaces/fillet_utilities.hpp"

namespace vantorel::kernel::fillet {

namespace {

// The chain edge itself also touches the vertex, so it has to be skipped by id or it could be
// returned as its own neighbour.
std::optional<Edge> edge_at_vertex(const Face& face, EdgeId skip, const Vertex& vertex) {
  for (WireWalk walk : face.boundary_iters())
    if (std::optional<Edge> e = find_wire_edge_at_vertex(walk, skip, vertex)) return e;
  return std::nullopt;
}

bool holds(const Face& face, EdgeId id) {
  for (WireWalk walk : face.boundary_iters())
    if (find_edge_by_id(walk, id)) return true;
  return false;
}

}  // namespace

base::Result<ChainEndNeighbours, FilletError> end_neighbours(std::span<const Face> faces,
                                                             const Edge& edge, bool at_start,
                                                             std::size_t shared_face,
                                                             std::size_t side_face) {
  const Vertex end_vertex = at_start ? edge.front() : edge.back();
  const auto around = find_adjacent_edges(base::checked_at(faces, shared_face), edge.id());
  if (!around) return base::Err(FilletError::geometry_failed("neighbor edge on shared face"));
  // The pair holds the edges before and after this one in the shared face's walk. For the box
  // top's front edge that is left and right: the start takes the left edge, the end the right one.
  const Edge shared_neighbour = at_start ? around->first : around->second;
  const std::optional<Edge> side_neighbour =
      edge_at_vertex(base::checked_at(faces, side_face), edge.id(), end_vertex);
  if (!side_neighbour) return base::Err(FilletError::geometry_failed("neighbor edge on side face"));
  std::optional<std::size_t> end_face;
  // Stops at the first holder. Finding none is no error: the neighbour is then an open boundary
  // edge, and the caller does not extend the surface at that end.
  for (std::size_t f = 0; f < faces.size() && !end_face; ++f)
    if (f != shared_face && holds(faces[f], shared_neighbour.id())) end_face = f;
  return ChainEndNeighbours{end_face, shared_neighbour, *side_neighbour, end_vertex};
}

base::Result<Edge, FilletError> seam_edge_at_junction(const Face& side_face, const Edge& edge) {
  std::optional<Edge> seam = edge_at_vertex(side_face, edge.id(), edge.front());
  if (!seam) return base::Err(FilletError::geometry_failed("seam edge at chain junction"));
  return *seam;
}

base::Result<double, FilletError> snap_side_corner(NurbsSurface& previous, NurbsSurface& current,
                                                 const SharedCurve& seam, bool seam_orientation) {
  // The last control row runs along the side face, and its first point is the corner at the
  // junction.
  const std::size_t r = current.n_u() - 1;
  const RationalCurve side_row = current.row_curve(r);
  const Point3 p = side_row.evaluate(side_row.knot_vec().front());
  const FilletCurve seam_curve = oriented_curve(seam, seam_orientation);
  const std::optional<double> t = search_nearest_parameter(seam_curve, p);
  if (!t) return base::Err(FilletError::geometry_failed("project smooth junction onto seam"));
  const Point3 q = seam_curve.evaluate(*t);
  if (base::env_present("MT_FILLET_DEBUG"))
    base::trace_line("debug snap_side_corner: moved " + base::plain_number(core::magnitude(q - p)));
  // The current surface's weight goes into both corners, replacing the previous surface's own, so
  // the two control points are identical in all four coordinates.
  const double w = current.control_point(r, 0).w;
  const Vector4 corner = core::to_homogeneous(q, w);
  current.non_rationalized_mut().control_point_mut(r, 0) = corner;
  // The previous surface may have a different number of columns, so its last one is looked up
  // separately; the row index r is shared, so both need the same row count.
  const std::size_t last = base::checked_at(previous.control_points(), r).size() - 1;
  previous.non_rationalized_mut().control_point_mut(r, last) = corner;
  return core::magnitude(q - p);
}

}  // namespace vantorel::kernel::fillet
