#pragma once
// A body turned whole about an axis, as a boolean operand, with its seams
// turned away from the other body's planes. Every face of such a body lies
// on a surface of revolution about one axis (a turned profile, a torus, or a
// rational patch whose parameter lines one way are circles about it and
// whose profile is not straight, as our own export writes a ring), or on a
// plane square to that axis, so
// turning the body about that axis leaves its points where they were and
// moves only its meridian edges. A plane of the other body that runs beside
// a meridian edge, parallel to it within the pipeline's tolerances yet not
// on it, gives a crossing the pipeline takes for that edge: the faces are
// not divided along it and the answer is refused or off by the strip
// between the two. The body is then given to the pipeline turned so that
// its meridians lie as far from those planes as they can.
#include <optional>
#include <span>

#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// A copy of `x` turned about its axis when x is turned whole about one axis
// and some plane of `y` parallel to that axis runs beside a meridian of x
// (nearer than a hundredth of the operands' size, farther than 1e-9 of it);
// none otherwise (never an error). Neither body is changed.
std::optional<topology::Solid> prepare_ring_operand(const topology::Solid& x,
                                                    std::span<const topology::Shell> y);

}  // namespace vantorel::kernel::adapter
