#pragma once
// Modeled threads: the groove of a 60° thread as a trapezoid swept along a
// helix, cut from the hole wall (internal) or the shaft (external) by the
// caller. The fit of the size to the cylinder is checked first, and the
// number of turns kept within what the kernel sweeps.
#include <string>

#include "base/result.hpp"
#include "core/regen/context/regen_context.hpp"
#include "core/regen/holes/thread_spec.hpp"

namespace vantorel::core::regen {

// `radius` is the threaded cylinder's; the thread runs `length` from
// `origin` along the unit `axis`. With `run_out` the helix starts at least
// a pitch before the origin, outside the material (a thread from an open
// end); without it the groove starts at the origin and never ends near a
// whole turn.
base::Result<ShapeHandle, std::string> model_thread(const KernelOperations& kernel, const ThreadSpec& spec,
                                                    bool internal, double radius, const Point3& origin,
                                                    const Vector3& axis, double length, bool run_out,
                                                    bool left_hand);

}  // namespace vantorel::core::regen
