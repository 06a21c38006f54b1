#pragma once
// Writing bodies to one STEP exchange file (AP214, millimetres): exact
// solids as B-rep solids, a solid whose shells form separate pieces split
// into lumps first (each lump one outer shell with the voids inside it), and
// an imported surface body as a shell-based surface model. A mesh-only body
// without an exact shell cannot be written.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/io/save/step_values.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

inline constexpr std::string_view kStepExportLabel = "STEP export";

struct LumpSplit {
  std::vector<std::size_t> outer;     // indices of the outer shells, ascending
  std::vector<topology::Solid> lumps; // one per outer shell, its voids after it
};

// Shell t lies in shell i when t's box lies in i's (widened by 1e-6 of its
// diagonal) and most of t's sample points lie inside i's mesh; shells of
// even depth are outer shells, each void goes to its first container one
// level up. None keeps the solid whole (one shell, or a void without such a
// container). Meshes are made only for shells that some box test makes
// candidates, once each.
std::optional<LumpSplit> split_into_lumps(const topology::Solid& solid);

// The file text, or the first refusal: "a mesh-only body cannot be written to
// STEP (<reason>)" (kind MeshOnly, with advice), the body's own admission
// error, "nothing to export: the part has no bodies" (kind Invalid), a value
// without a written form (kind Invalid), a stop while splitting, compressing
// or writing ("kernel crashed during STEP export: <text>"), cancellation.
// `body_names` (one per body, or empty) name each body's solids and, for a
// file of one solid, its product; the names are left empty without them.
KernelResult<std::string> export_step(std::span<const api::ShapeHandle> bodies,
                                      std::string_view name,
                                      const io::save::StepClock& clock = io::save::system_clock_reading,
                                      std::span<const std::string> body_names = {});

}  // namespace vantorel::kernel::adapter
