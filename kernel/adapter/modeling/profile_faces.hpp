#pragma once
// The planar face of a sketch region: an outer loop and its holes, drawn on
// the sketch plane, become one face whose normal points along the plane's
// normal. Which loop is outer is decided by area, not by the argument it
// came in.
//
// The loops are judged on their sample polygons: per edge, in the wire's
// walking order, its first vertex and its curve's point at the middle of its
// parameter range (a circle of four quarter arcs gives a regular octagon).
// Before that, the loops are compared as drawn, on fine polygons of points
// on their curves: "cannot make a planar face from the profile: hole <i>
// crosses the outline", "… holes <i> and <j> cross each other" and "… hole
// <j> lies inside hole <i>" (kind 5), as such a region has no face of one
// outline with separate holes.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/api/skin/profile_loops.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

inline constexpr std::string_view kSketchProfileLabel = "sketch profile";

namespace profile {

// The sample polygons of all wires, one after the other.
std::vector<core::Point3> sample_polygon(std::span<const topology::Wire> wires);

// The unit normal of the wires' summed vector area, taken over their sample
// polygons as one closed sequence (with the steps from one wire to the next)
// about the polygons' mean point; none when every component of the sum is at
// most 1e-6.
std::optional<core::Vector3> wires_normal(std::span<const topology::Wire> wires);

// The wire's sample polygon in the coordinates (p·x, p·y); nothing is
// subtracted, so only polygons projected with the same axes compare.
std::vector<core::Point2> project_wire(const topology::Wire& wire, const core::Vector3& x,
                                       const core::Vector3& y);

}  // namespace profile

// The face of `profile`: the loops become wires on the plane (the outer
// first, then the holes in order; the first refusal answers unchanged), the
// loop of largest projected area (the later one on a tie) leads and runs
// counter-clockwise about the loops' normal, every other loop clockwise; the
// face is turned so that its normal does not point against the plane's.
// Refusals (kind 5, no advice), after those of the loop conversion:
//   "cannot make a planar face from the profile: cannot attach a plane to a
//    wire that is not on one plane."         no normal, or not on one plane
//   "cannot make a planar face from the profile: ambiguous nesting between
//    loops; loops may overlap or touch."     a hole's mean sample point lies
//                                            outside the outer loop
// Runs under the guard with the label "sketch profile": a raised cancel flag
// answers "the operation was cancelled" (kind 7), a stop "kernel crashed
// during sketch profile: <text>" (kind 6).
KernelResult<api::ShapeHandle> sketch_profile_operation(const api::skin::PlanarProfile& profile);

}  // namespace vantorel::kernel::adapter
