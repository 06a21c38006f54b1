#pragma once
// The last step of every operation that assembles a solid from shells it
// built itself: the shells become the solid only when each is closed and
// valid, and a refusal names the operation that produced the defect.
#include <string_view>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The solid whose shells are exactly `shells`, in order and unchanged (stable
// ids and attributes in their initial state), or a kind-5 error beginning
// with `label`. Every shell is tested for closedness before any is tested for
// validity:
//   "<label> could not close the body it built: <where it is open>", the
//   open shell's edges and faces as open_shell_diagnosis words them
//   "<label> produced an invalid solid: <topology error sentence>"
// The shells are released on failure.
KernelResult<topology::Solid> solid_from_shells_checked(std::string_view label,
                                                        std::vector<topology::Shell> shells);

}  // namespace vantorel::kernel::adapter
