#pragma once
// The two junction cuts that build a new curve instead of taking a fillet's
// cross-section: the end curve where an open chain's last fillet runs into
// an end face, and the mitre where two fillets meet at a corner. Both are a
// start vertex, 31 points where the fillet S crosses another surface T at
// u = u_start + (u_end − u_start)·k/32 (k = 1 … 31) and an end vertex,
// interpolated by a cubic B-spline through the 33 points.
#include <cstddef>

#include "kernel/fillet/chain/junction_cuts.hpp"

namespace vantorel::kernel::fillet {

// The end of the fillet `surface` of the end edge against the face of
// `end.end_face`: its contact curves cut into the shared and side neighbour
// edges, the end curve recorded for insertion into the end face.
base::Result<JunctionCut, FilletError> end_curve_cut(JunctionContext& context,
                                                     const NurbsSurface& surface,
                                                     const ChainEndNeighbours& end);

// The mitre between the previous fillet and the next at a corner whose side
// faces meet along `seam`; `junction` is the corner vertex.
base::Result<JunctionCut, FilletError> mitre_cut(JunctionContext& context,
                                                 const NurbsSurface& previous,
                                                 const NurbsSurface& next, const Edge& seam,
                                                 const Vertex& junction);

}  // namespace vantorel::kernel::fillet
