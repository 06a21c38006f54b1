#pragma once
// Turning one answer's working faces into self-contained model faces: every
// edge curve becomes a model Curve (an intersection curve keeps its surfaces
// and gets its leader polyline, repeats removed, as a degree-1 B-spline),
// every surface a private copy. Within the list, uses of one old vertex or
// edge stay uses of one new vertex or edge; nothing is shared with anything
// else. Vertices keep their stable ids; edges and faces get 0.
#include <optional>
#include <vector>

#include "kernel/solid/loops_store/loops_store.hpp"

namespace vantorel::kernel::solid {

// The model form of a boolean curve; none for an intersection curve whose
// leader keeps fewer than two distinct points (repeats within 1e-6 on every
// axis of the last kept point are dropped).
std::optional<geometry::Curve> model_curve_of(const BooleanCurve& curve);

// One prepared face per input face, in order; none when an edge cannot be
// converted.
std::optional<std::vector<topology::Face>> prepare_sew_faces(const std::vector<WorkingFace>& faces);

}  // namespace vantorel::kernel::solid
