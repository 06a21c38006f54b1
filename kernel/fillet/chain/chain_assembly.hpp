#pragma once
// The last stage of a chain fillet and the only one that changes the shell:
// the contact edges along each fillet surface (row 0 on the shared face,
// the last row on the side face, each trimmed to its junction cuts), one
// fillet face per chain edge, every face rebuilt through the seam cuts and
// the contact edges, the end curves inserted, the fillet faces appended.
#include <cstddef>
#include <span>
#include <vector>

#include "base/result.hpp"
#include "kernel/fillet/chain/junction_cuts.hpp"

namespace vantorel::kernel::fillet {

struct ChainAssembly {
  std::span<const Edge> edges;
  std::size_t shared_face;
  std::span<const std::size_t> side_faces;
  bool closed;
  std::span<const NurbsSurface> surfaces;
  std::span<const JunctionCut> cuts;  // n when closed, n + 1 when open
  const EdgeMap& edge_cut_cache;
  std::span<const EndCurveInsertion> end_curve_insertions;
};

// "insert end curve" when an end curve's two vertices bound no gap between
// consecutive edges of any wire of its end face; the faces rebuilt before
// stay rebuilt and no fillet face is appended.
base::Result<void, FilletError> assemble_chain_topology(std::vector<Face>& faces,
                                                        const ChainAssembly& chain);

}  // namespace vantorel::kernel::fillet
