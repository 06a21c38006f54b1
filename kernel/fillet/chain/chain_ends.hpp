#pragma once
// The existing edges a chain's cuts land on: at each end of an open chain
// the shared face's edge beyond the chain, the side face's edge leaving the
// end vertex and the face across the first of them; at an inner junction
// the side face's edge leaving the junction vertex (the seam between two
// side faces); and the snap that puts two fillets' common side corner
// exactly on that seam.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "base/result.hpp"
#include "kernel/fillet/params/fillet_params.hpp"
#include "kernel/fillet/shell/fillet_shell.hpp"

namespace vantorel::kernel::fillet {

struct ChainEndNeighbours {
  std::optional<std::size_t> end_face;  // the face other than the shared one holding shared_neighbour
  Edge shared_neighbour;                // the shared face's edge next to the end edge, outside the chain
  Edge side_neighbour;                  // the side face's edge that ends at end_vertex
  Vertex end_vertex;
};

// `edge` is the chain's first edge (at_start) or its last, as the chain
// runs. Fails with "neighbor edge on shared face" / "neighbor edge on side
// face" when those edges are missing.
base::Result<ChainEndNeighbours, FilletError> end_neighbours(std::span<const Face> faces,
                                                             const Edge& edge, bool at_start,
                                                             std::size_t shared_face,
                                                             std::size_t side_face);

// The first edge of the side face (face order) other than the chain edge
// that has the chain edge's front vertex at one of its ends; "seam edge at
// chain junction" when there is none.
base::Result<Edge, FilletError> seam_edge_at_junction(const Face& side_face, const Edge& edge);

// Moves the start of `current`'s last control row, and the end of
// `previous`'s row of the same index, onto the nearest point of the seam
// curve (taken in the seam edge's direction), keeping the current weight.
// "project smooth junction onto seam" when that point is not found; nothing
// changes then. Answers how far the corner moved.
base::Result<double, FilletError> snap_side_corner(NurbsSurface& previous, NurbsSurface& current,
                                                 const SharedCurve& seam, bool seam_orientation);

}  // namespace vantorel::kernel::fillet
