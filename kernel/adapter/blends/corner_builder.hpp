#pragma once
// The general corner of the blend construction: a vertex V where blended
// edges meet and no simpler rule applies. Notation of one corner:
//   ring    faces F_0 … F_n−1 and edges E_0 … E_n−1 around V, E_k between
//           F_k and F_k+1 (indices mod n), so F_k is bounded at V by E_k−1
//           and E_k
//   u_k     unit direction of E_k away from V's point C
//   rail    of E_k on one of its faces: the blend's contact line there, or
//           E_k's own line when it is not blended
//   Q_k     where the rails of E_k−1 and E_k meet on F_k
//   d_k     setback of E_k: the farther of Q_k, Q_k+1 along u_k
// Every ring edge is cut by its setback plane; on each face a new curve
// joins the two cut points, and each blend strip is closed by its
// cross-section there. The loop of these curves is filled by the vertex
// blend and each patch becomes a face facing outwards. No face of the shell
// is changed here.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "kernel/adapter/blends/blend_records.hpp"

namespace vantorel::kernel::adapter::blend {

base::Result<BlendCorner, BlendError> build_blend_corner(
    const BlendContext& context, const Vertex& v, const std::vector<EdgeBlend>& edge_blends,
    const std::unordered_map<EdgeId, std::uint64_t>& blend_index_of_edge);

}  // namespace vantorel::kernel::adapter::blend
