#pragma once
// Queries on a whole body: its axis-aligned size box (vertices and 17 points
// along each distinct edge; face interiors are not sampled), the box that
// holds it (shown and answered to users), and its
// separate pieces, largest volume first, so that the first piece is the main
// one and the others are detached from it. A body in one piece (a single
// shell, or a mesh-only body) has an empty piece list; a solid with voids
// is one piece.
#include <cstdint>
#include <string_view>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/api/query_records.hpp"

namespace vantorel::kernel::adapter {

inline constexpr std::string_view kBoundingBoxLabel = "bounding box";
inline constexpr std::string_view kPieceCountLabel = "piece count";

// A mesh-only body's stored box ("empty mesh-only body" when it is empty),
// without guard or cancellation test; an exact solid's box under the guard,
// "empty solid" when no vertex or edge point is finite.
KernelResult<api::BoundingBox> bounding_box_operation(const ShapeHandle& body);

// The box a body is shown and answered with: for an exact solid the
// enclosing box of its shells (bodies/enclosing_box.hpp), which holds every
// face, under the same guard label; a mesh-only body's stored box as above.
KernelResult<api::BoundingBox> enclosing_box_operation(const ShapeHandle& body);

// The lumps of the body (an outer shell with its voids), each with its box,
// face count and signed volume measured at 0.005 of its diagonal (at least
// 0.001); lumps without a box are left out. Sorted by volume, largest first
// under the total order of doubles, equal volumes in lump order.
// Both remember each shell's box and volume on the thread for the next
// call (shells the previous call met are looked up, not measured again);
// for a body whose shells lie in a row they answer from the facts the row
// keeps, measuring only the shells added since (the same answers).
KernelResult<std::vector<api::PieceInfo>> piece_count_operation(const ShapeHandle& body);

// Shells these queries measured on this thread so far (for tests).
std::uint64_t body_extent_shells_measured();

}  // namespace vantorel::kernel::adapter
