#pragma once
// The fourth stage after the vertex pass: one face per blended edge, the
// strip that replaces the sharp edge. Its boundary runs along the contact
// edge on face_a, across the back end, back along the contact edge on
// face_b and across the front end; its surface is the chamfer plane, the
// fillet's circular section extruded along the edge (rational), or the
// quartic section of a curvature-continuous blend extruded the same way.
// Each surface reaches beyond its boundary at both ends (5 % of the strip's
// sampled length plus the blend size); the face is turned to face out of
// the blended shell.
#include <vector>

#include "base/result.hpp"
#include "kernel/adapter/blends/blend_records.hpp"

namespace vantorel::kernel::adapter::blend {

// The blend faces in the order of edge_blends; the first failure ends the
// construction.
base::Result<std::vector<Face>, BlendError> build_blend_faces(const BlendContext& context,
                                                              const BlendTables& tables);

}  // namespace vantorel::kernel::adapter::blend
