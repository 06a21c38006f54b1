#pragma once
// Two-sided samples along an edge, from which the caller judges how the
// faces meet (positional gap, tangent-plane angle, curvature jump). At
// stations strictly inside the edge curve's parameter range the edge point
// is located on each adjacent sampled face; each side records the surface
// point, its oriented normal, the normal curvature across the edge and the
// distance of the first foot point from the edge. Between two distinct
// faces the two foot points are drawn together by alternating projections
// before the sides are taken; a seam (one face on both sides) is sampled on
// both parameter copies of the seam.
#include <cstdint>

#include "kernel/adapter/queries/sampled_face.hpp"
#include "kernel/api/operation_records.hpp"

namespace vantorel::kernel::adapter {

// Edge `edge_index` of the sampled body, `samples_per_edge` stations (at
// least 2, at fractions 0.01 … 0.99 of the range); an index beyond the
// body's edges stops.
api::EdgeSamples sample_edge_continuity(std::uint32_t edge_index, const SampledBody& body,
                                        std::uint64_t samples_per_edge);

}  // namespace vantorel::kernel::adapter
