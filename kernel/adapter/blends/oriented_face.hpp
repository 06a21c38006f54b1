#pragma once
// Every new face of the blend construction is finished here: its one wire
// turned to run counter-clockwise about the outward direction, the surface
// probed at a point inside the face, and the orientation flag set so that
// the face's normal there points along that direction, whatever way the
// wire ran and the surface was parametrised.
#include "base/result.hpp"
#include "kernel/adapter/blends/blend_records.hpp"

namespace vantorel::kernel::adapter::blend {

// The face of `wire` on `surface` facing `direction` at `probe`; Failed
// "internal: blend surface probe" when the probe finds no point of the
// surface. The wire's closure is the caller's to check.
base::Result<Face, BlendError> oriented_blend_face(Wire wire, geometry::Surface surface,
                                                   const Point3& probe, const Vector3& direction);

}  // namespace vantorel::kernel::adapter::blend
