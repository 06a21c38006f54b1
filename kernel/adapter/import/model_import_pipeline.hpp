#pragma once
// Opening a STEP file as a model: for every shell a fixed chain of stages
// tries to make an exact solid (convert, build the index-table shell, heal
// it into topology, keep its cavities, check the solid, tessellate it); a
// stage that fails moves the shell down the fallbacks (release the cavities
// as bodies of their own, keep the shell as a mesh-only body, skip it), each
// with a notice about "Shell #<id>". Two results come out: display bodies
// (one mesh per placed instance) and the part variant (one kernel shape per
// placed instance), each side with its own notices.
//
// With VANTOREL_PROFILE_IMPORT set (looked up before every stage) each
// stage writes "  [import] <stage>: <seconds, three decimals>s" to standard
// error.
#include <cstdint>
#include <span>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/model_import.hpp"

namespace vantorel::kernel::adapter {

// Every placement copies its shell's mesh (and the part side its shape), so
// the triangles of all placed copies are counted before each copy is made;
// past the budget the import is refused with the count. A thousand
// placements of a 100,000-triangle part fit.
inline constexpr std::uint64_t kMaxPlacedTriangles = std::uint64_t{1} << 27;

// `tolerance`: the display tessellation's chord tolerance in millimetres.
KernelResult<api::ModelImport> import_model_file(
    std::span<const std::uint8_t> bytes, double tolerance,
    std::uint64_t max_placed_triangles = kMaxPlacedTriangles);

}  // namespace vantorel::kernel::adapter
