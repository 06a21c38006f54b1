#pragma once
// The closed-face split: faces whose boundary wraps around a periodic
// surface get an explicit seam, and faces whose loop runs over one edge in
// both directions are cut in two, so that afterwards every loop closes in
// the surface's (u, v) plane and uses each edge once. A face whose step
// fails keeps its loops. Returns whether any face got a seam or was cut.
#include "kernel/topology/compressed_shell.hpp"

namespace vantorel::kernel::healing {

bool split_closed_faces(topology::CompressedShell& shell, double tolerance);

}  // namespace vantorel::kernel::healing
