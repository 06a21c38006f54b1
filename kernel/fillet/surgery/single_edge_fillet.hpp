#pragma once
// Rounding one edge of the shell: its two faces are replaced by copies cut
// back along the fillet's contact curves, the faces that meet the fillet at
// its two ends are rebuilt around its end edges, and the fillet face is
// appended. All work is done on copies and committed at once: on failure
// the face list is unchanged.
#include <cstddef>

#include "base/result.hpp"
#include "kernel/fillet/params/fillet_params.hpp"
#include "kernel/fillet/shell/fillet_shell.hpp"

namespace vantorel::kernel::fillet {

// `face` is the face the caller prefers as face 0 (taken when it is one of
// the edge's two faces, else the lower one). An edge no face uses is
// EdgeNotFound; one used by one face or by three or more is skipped as a
// success without change (with a trace line under MT_FILLET_DEBUG). The
// fillet geometry is tried once as is and once with the ball on the other
// side; its error, or a cut face that no longer holds its contact edge's
// neighbours, is the result. An end face that cannot be rebuilt around the
// end edge stays as it was.
base::Result<void, FilletError> fillet_single_edge(Shell& shell, EdgeId edge, std::size_t face,
                                                   const FilletParams& params);

}  // namespace vantorel::kernel::fillet
