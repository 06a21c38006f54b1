#pragma once
// The inline rules for a vertex where exactly two blends end: the
// SharpEdge rule (three edges, a common face, the third edge left sharp:
// one planar mitre on that edge, built later from the corner record) and
// the Mitre rule (four edges, no common face, two sharp edges: a new vertex
// on each sharp edge and the mitre's section, kept in `mitres`). A refusal
// hands the vertex to the corner builder; only the two SharpEdge texts are
// failures of the construction.
#include <cstdint>

#include "base/result.hpp"
#include "kernel/adapter/blends/blend_records.hpp"

namespace vantorel::kernel::adapter::blend {

enum class RuleOutcome { kAccepted, kRefused };

// Blends p and q (indices, first and second found at v) of equal convexity
// at a three-edge, three-face vertex. Accepting records SharpEdge {S, p, q}.
base::Result<RuleOutcome, BlendError> sharp_edge_rule(const BlendContext& context,
                                                      BlendTables& tables, const Vertex& v,
                                                      std::uint64_t p, std::uint64_t q);

// Blends p and q at a four-edge, four-face vertex. Accepting stores the
// MitreRecord and records Mitre for v.
RuleOutcome mitre_rule(const BlendContext& context, BlendTables& tables, const Vertex& v,
                       std::uint64_t p, std::uint64_t q);

}  // namespace vantorel::kernel::adapter::blend
