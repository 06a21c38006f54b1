#pragma once
// Rounding (fillet) or bevelling (chamfer) edges of an exact body with one
// size. Shell by shell, faces that would disturb the blend are merged; a
// shell where three or more selected edge ends meet at one vertex goes to
// the analytic blend construction, any other to the generic path on the
// fillet engine with the analytic construction as its fallback; faces left
// without width are sewn away, and the shells are checked and joined.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The selected edges of each shell (request order, an edge given twice
// kept once, at its first mention) with their body-wide ids, in the body's
// edge numbering; "<label>: edge id <id> out of range (body has <n> edges)"
// for the first id beyond it, before anything is copied.
struct ShellSelection {
  std::vector<topology::Edge> edges;
  std::vector<std::uint32_t> ids;
};
KernelResult<std::vector<ShellSelection>> select_body_edges(const topology::Solid& solid,
                                                            std::span<const std::uint32_t> edge_ids,
                                                            std::string_view label);

// The driver, on the exact solid (edge ids in the body's numbering). A
// round refused there that runs along or into rounds of its own size is
// built with those rounds taken off and made again with it; one that runs
// into rounds of another size, with those taken off and made again after
// it; where that does not build either, a run-on into rounds of another
// size names their size when a round of it builds.
KernelResult<api::ShapeHandle> fillet_chamfer_solid(const topology::Solid& solid,
                                                    std::span<const std::uint32_t> edge_ids,
                                                    std::string_view label, double size, bool chamfer);

// The operation: the body's admission, the size and selection checks, the
// driver under the crash guard, the cancellation flag read afterwards.
KernelResult<api::ShapeHandle> fillet_operation(const api::ShapeHandle& body,
                                                std::span<const std::uint32_t> edge_ids, double size,
                                                bool chamfer);

}  // namespace vantorel::kernel::adapter
