#pragma once
// How far a boolean's body lets the loops of its plane faces leave their
// planes. The crossings the pipeline makes lie on both faces to rounding;
// one merged across a gap narrower than the attempt's tolerance lies that
// far off (a cylinder's cap 1e-5 under a box's top, taken into the top as a
// hole its own cap closes), and such a body checks valid while its volume
// and its file are off by as much. Planes alone are measured, by their
// loops' vertices: a curved face's distance would first need its form
// recognised, which on every rung costs a third of a plate's drilling.
#include <span>

#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The largest distance of a loop vertex of a plane face from the face's
// plane (0 for shells without plane faces).
double plane_loop_gap(std::span<const topology::Shell> shells);

}  // namespace vantorel::kernel::adapter
