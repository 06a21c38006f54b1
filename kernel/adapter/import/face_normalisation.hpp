#pragma once
// The form in which the faces of an imported closed shell are handed to the
// rest of the kernel: planar faces list their outer boundary first,
// cylinders and cones are long enough to cover their boundary, and
// free-form faces that are really planes or cylinders get the exact
// surface. The closed-shell gate runs it as its face preparation.
#include <span>
#include <vector>

#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// One face per input face, in order; the input faces are not changed.
//   plane with several wires  the wire of the largest enclosed area first
//                             (a later wire wins a tie); the rest in place
//   revolved line             lengthened to cover its boundary samples
//   B-spline, NURBS           the recognised plane or cylinder, if any
// A face that is kept is a copy of its record (same surface cell, id word and
// orientation); a rebuilt one gets a new surface cell and id word 0, keeps
// its orientation and shares its edges. A stop or a cancellation inside the
// recognition keeps that face; the cancel checkpoint before each face
// unwinds to the caller's guard. `scale` is the shell's length scale.
std::vector<topology::Face> normalize_face_surfaces(std::span<const topology::Face> faces,
                                                    double scale);

}  // namespace vantorel::kernel::adapter
