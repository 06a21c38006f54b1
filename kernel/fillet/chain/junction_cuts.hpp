#pragma once
// Where the fillet faces of a chain stop: one cut per chain vertex (a
// junction). Junction l of a closed chain joins edge (l − 1 + n) mod n (the
// previous edge) to edge l (the next), l = 0 … n − 1; an open chain has
// n + 1 junctions, l = 0 its front end and l = n its back end.
//
// A cut gives the four parameters at which the previous and next fillets
// stop along their contact curves (v on row 0, on the shared face, and on
// the last row, on the side face), the cut's two new vertices, and the cut
// edge across the fillet between them. Kinds, by the junction:
//   shared cross-section  smooth, one side face: column 0 of the next fillet;
//   seam cross-section    smooth, two side faces: the same, its side end cut
//                         into the seam between them;
//   corner mitre          not smooth: the curve where the two fillets cross;
//   chain end             the fillet's end column, or, where an end face lies
//                         across the shared face's next edge, the curve
//                         where the fillet crosses that face.
#include <cstddef>
#include <span>
#include <vector>

#include "base/result.hpp"
#include "kernel/fillet/chain/chain_ends.hpp"
#include "kernel/fillet/params/fillet_params.hpp"
#include "kernel/fillet/shell/fillet_shell.hpp"
#include "kernel/fillet/surgery/edge_map.hpp"

namespace vantorel::kernel::fillet {

struct JunctionCut {
  double prev_row0_end;
  double prev_last_end;
  double next_row0_start;
  double next_last_start;
  Vertex row0_vertex;  // on the shared-face side
  Vertex last_vertex;  // on the side-face side
  Edge cut_edge;       // row0_vertex → last_vertex, on a new curve handle
};

// An end curve to be inserted into the boundary of the face a chain end
// runs into (the edge is the end junction's cut edge).
struct EndCurveInsertion {
  std::size_t face;
  Edge edge;
};

struct JunctionContext {
  bool closed;
  std::size_t n;
  std::span<const ChainEndNeighbours> end_records;  // open chains: front end, back end
  std::span<const NurbsSurface> surfaces;
  EdgeMap& edge_cut_cache;
  std::span<const Face> faces;
  std::vector<EndCurveInsertion>& end_curve_insertions;
  const std::vector<bool>& smooth;  // n + 1 flags, by junction
  std::span<const std::size_t> side_faces;
  std::span<const Edge> edges;
};

// Vertex k is smooth when it is inside an open chain (0 < k < n) or on a
// closed one and the cosine between the arriving edge's end tangent and the
// leaving edge's start tangent (chain direction) is strictly above the
// threshold; a NaN cosine is a corner.
bool junction_is_smooth(bool closed, std::span<const Edge> edges, double threshold, std::size_t k);

// The cut of junction l; its error ("seam edge at chain junction", "fillets
// do not meet at corner", "interpolate miter curve", "fillet does not reach
// the end face", "interpolate end curve", or a seam cut's) otherwise. Work
// done before an error (new vertices, seam cuts in the cache, insertions)
// is not undone.
base::Result<JunctionCut, FilletError> cut_junction(JunctionContext& context, std::size_t l);

}  // namespace vantorel::kernel::fillet
