#pragma once
// The run-out of a plain fillet that ends at a four-edge, four-face vertex
// where no other blend ends: the fillet continues until it runs out on the
// two end faces, its boundary there two run-out curves meeting on the end
// edge, or three curves over the face beyond the end edge's far vertex.
// A refusal hands the vertex to the corner builder.
#include <cstdint>

#include "kernel/adapter/blends/blend_records.hpp"
#include "kernel/adapter/blends/mitres.hpp"

namespace vantorel::kernel::adapter::blend {

// Blend p alone at v. Accepting stores the RunOutRecord and records RunOut.
RuleOutcome run_out_rule(const BlendContext& context, BlendTables& tables, const Vertex& v,
                         std::uint64_t p);

}  // namespace vantorel::kernel::adapter::blend
