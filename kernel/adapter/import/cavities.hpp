#pragma once
// The cavities of an imported solid: its void shells converted into kernel
// faces, then each void either kept as an inward-facing shell of the solid
// (it lies inside the outer shell) or released, by its position, for the
// import to bring in as a body of its own.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/import/work_items.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/io/load/entity_tables.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

struct ConvertedVoid {
  std::vector<topology::Face> faces;  // healed
  double size = 1.0;  // the void's vertex-box diagonal: its healing and check tolerance
};

// One converted void per entry, in order, at the solid's length scale (and
// plane-angle factor), the thread's scale put back on every path. The first
// void that cannot be converted, loses entities, cannot be built or healed
// ends the call with "cavity #<id>: <text>" (kind Invalid) and nothing else.
KernelResult<std::vector<ConvertedVoid>> collect_void_shells(
    const io::load::LoadedStepModel& model, std::span<const ShellVoid> voids, double scale,
    std::optional<double> angle_factor = std::nullopt);

struct ResolvedSolid {
  api::ShapeHandle body;                // outer shell first, then the kept cavities in void order
  std::vector<std::uint64_t> released;  // void positions, ascending
};

// The outer faces pass the closed-shell gate at `tolerance` and face
// outward. A void is kept when its box lies inside the outer box (grown by
// 1e-6 of its diagonal) and most of its sample points lie inside the outer
// shell's triangle soup (built once, only when some void passes the box
// test); kept voids face inward ("cavity <i>: <text>" when one fails the
// gate). Every kept shell must be a proper closed shell and the solid must
// pass the validity check (its message, or "invalid solid").
KernelResult<ResolvedSolid> resolve_solid_voids(std::span<const topology::Face> outer,
                                                double tolerance,
                                                std::span<const ConvertedVoid> voids);

// The conversion of the voids and their resolution against the outer faces
// under a catch of every unwinding (a stop or a cancellation): none when it
// unwound, the payload not looked at. For import pipelines that carry on
// with the next body after a crash.
std::optional<KernelResult<ResolvedSolid>> guarded_resolve_voids(
    const io::load::LoadedStepModel& model, std::span<const ShellVoid> voids, double scale,
    std::optional<double> angle_factor, std::span<const topology::Face> outer, double tolerance);

}  // namespace vantorel::kernel::adapter
