#pragma once
// This kernel behind the kernel interface: the one Kernel object the
// application creates at start-up, and the modeling and direct-edit
// interfaces it hands out. Operations this kernel has answer through them;
// every other slot answers "<label>: not supported by this kernel yet"
// (kind Unsupported) until it is built.
#include <memory>

#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::kernel::adapter {

// The kernel, its validity check (slot 16) examining the boundary wires of
// every face of a solid that passes its other checks.
std::shared_ptr<const api::Kernel> make_kernel();
// The same with another boundary examination (an empty one finds nothing).
std::shared_ptr<const api::Kernel> make_kernel(FaceWireCheck wire_check);

}  // namespace vantorel::kernel::adapter
