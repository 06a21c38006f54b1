#pragma once
// Planar faces bounded by given wires, and the normal of a planar face.
#include <optional>
#include <vector>

#include "base/result.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/modeling/profile_build_error.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The face on the plane of `wires`, bounded by them in the given order,
// orientation true, stable id 0. Refusals, the first that applies:
//   an empty wire                                  EmptyWire
//   consecutive edges that do not meet, or a wire
//   whose end is not the handle it starts at       NotClosedWire
//   a vertex met twice in a wire, or a vertex
//   shared by two wires                            NotSimpleWire
//   no plane through the sample polygons           NotOnOnePlane
// A wire's sample polygon is, per edge, its first vertex as walked and its
// curve's point at the middle of the parameter range. The plane's normal
// follows the winding: an outer wire counter-clockwise about a direction
// gives that direction.
base::Result<topology::Face, modeling::ProfileBuildError> planar_face_from_wires(
    std::vector<topology::Wire> wires);

// The unit normal (p − o) × (q − o) of the face's plane as the face sees it
// (p and q exchanged for a face whose flag is false); none when the surface
// is not a plane.
std::optional<core::Vector3> planar_face_normal(const topology::Face& face);

}  // namespace vantorel::kernel::adapter
