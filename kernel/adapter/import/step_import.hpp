#pragma once
// The STEP import as the document core calls it: the bytes of a file in,
// the imported bodies with the notices about what was kept, changed or
// given up out, or one kernel error.
//
// The file is loaded (kind 3 "STEP parse error: <text>" when it cannot be
// read), its shells chosen (kind 4 "no B-rep shells in this STEP file" when
// there are none) and laid out, then each shell, one after another, is
// converted, built, healed and checked as an exact solid (with the cavities
// that lie inside it; the others, or all of them when they cannot be kept,
// are imported as bodies of their own); a shell that
// cannot be exact is kept as a mesh (or a surface body) with a notice, and
// one that cannot even be meshed is skipped with a notice. Each placement of
// a body in the file's assembly gives one body of the result. Every heavy
// step runs under the guard "STEP conversion": a stop or a cancellation
// there becomes that shell's reason and the import goes on. A cancellation
// noticed between shells ends the whole import with kind 7, and nothing
// else inside the import (work list, layout, meshing fallback, instancing)
// can unwind out of it: such a stop answers kind 6 with the label "STEP
// import".
#include <cstdint>
#include <span>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/model_import.hpp"
#include "kernel/io/load/entity_tables.hpp"

namespace vantorel::kernel::adapter {

inline constexpr const char* kStepImportLabel = "STEP import";
inline constexpr const char* kStepConversionLabel = "STEP conversion";

KernelResult<api::StepImportResult> import_step_file(std::span<const std::uint8_t> bytes,
                                                     api::StepImportOptions options);

// A shell the file stores as a surface, not as the boundary of a solid.
bool is_surface_body(const io::load::LoadedStepModel& model, std::uint64_t id);

}  // namespace vantorel::kernel::adapter
