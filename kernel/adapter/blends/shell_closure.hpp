#pragma once
// The last stage of the blend construction: the new faces (blend strips,
// ball corners, corner patches) joined with the faces of the input shell,
// each face the blends touched rebuilt (blended edges become contact edges,
// trimmed edges take their new form, and the gap that opens at each blend
// corner is closed by a run-out curve, the corner patch's curve on that face
// or an end cap), the others copied, and the whole checked to be a closed
// shell.
#include <string>
#include <vector>

#include "base/result.hpp"
#include "kernel/adapter/blends/blend_records.hpp"

namespace vantorel::kernel::adapter::blend {

// The faces of the blended shell and the notices for the user.
struct BlendResult {
  std::vector<Face> faces;
  std::vector<std::string> notices;
};

// Faces in order: `blend_faces`, the ball corner faces, each corner's patch
// faces, then every input face rebuilt or copied. A curvature-continuous
// construction with corner patches gives one notice. Failed "the blended
// shell is not closed (<condition>)" when the faces do not close.
base::Result<BlendResult, BlendError> close_blended_shell(const BlendContext& context,
                                                           const BlendTables& tables,
                                                           std::vector<Face> blend_faces);

}  // namespace vantorel::kernel::adapter::blend
