#pragma once
// Fillets and chamfers of one body's edges. The selection leaves out
// tangent-continuous edges (smooth seams cannot be blended); when the
// kernel refuses the blend, it is tried once more with the selection grown
// along its tangent chains, since a blend cannot stop where its edge
// continues tangentially.
//
// Notation: an edge "end" is its start or its end point; T is the unit
// direction in which an edge leaves an end and τ the angular uncertainty of
// T (radians). Two edges continue each other at a shared end when their
// leaving directions are opposite within τ + τ′: T′ · T < −cos(τ + τ′).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "core/part/features/edge_selector.hpp"
#include "core/regen/context/regen_context.hpp"

namespace vantorel::core::regen {

using EdgeIdList = std::vector<std::uint32_t>;

// The edges an edge selector picks on a listing (ascending ids), or its
// refusal. Regeneration passes the part's edge selector resolution.
using EdgeSelectorResolver = std::function<base::Result<EdgeIdList, std::string>(
    const part::EdgeSelector&, const std::vector<kernel::api::ListedEdge>&,
    const kernel::api::BoundingBox&, const part::ParameterScope&)>;

// The summary line for the feature's report ("filleted 4 edge(s): [...]"),
// or the error; on success the target body's solid has been replaced.
base::Result<std::string, std::string> evaluate_edge_blend(
    RegenContext& context, const part::EdgeSelector& edges, const part::Expr& size,
    const std::optional<std::string>& target, bool chamfer, bool curvature_continuous,
    const EdgeSelectorResolver& resolve_edges);

enum class EdgeEnd { kStart, kEnd };

// T and τ at one end of an edge, read from the samples at that end; none
// where the samples give no direction.
std::optional<std::pair<Vector3, double>> edge_end_tangent(const kernel::api::ListedEdge& edge,
                                                           EdgeEnd end);

// The selection grown along tangent chains through unbranched joints,
// ascending; closed edges are never followed.
EdgeIdList tangent_chain_extension(const EdgeIdList& selected,
                                   const std::vector<kernel::api::ListedEdge>& listing);

// "[3, 7, 12]".
std::string format_id_list(const EdgeIdList& ids);

}  // namespace vantorel::core::regen
