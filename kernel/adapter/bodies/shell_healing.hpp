#pragma once
// The adapter's side of shell healing: every converted shell (model-file and
// STEP imports alike) goes through the healing driver once, measured by its
// own vertex box, and a rebuild that fails reaches the core as an ordinary
// kernel error naming the topology fault.
#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/topology/compressed_shell.hpp"
#include "kernel/topology/topology_error.hpp"

namespace vantorel::kernel::adapter {

// "topology: " and the fault's sentence, without advice, kind Invalid.
KernelError topology_kernel_error(topology::TopologyError error);

// The diagonal of the box around the shell's vertices; 1.0 when that is not
// a positive, finite, normal number (no vertices, one point, NaN, overflow).
double healing_size(const topology::CompressedShell& shell);

// Heals and rebuilds the shell. Callers run it under their own guard and
// check cancellation after it.
KernelResult<topology::Shell> heal_converted_shell(topology::CompressedShell shell);

}  // namespace vantorel::kernel::adapter
