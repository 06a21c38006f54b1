#pragma once
// Merging a group of bodies into one body: the shells of every given solid
// are carried over side by side, one shell per input shell in input order
// (body after body, shell after shell), so separate solids stay separate
// pieces of the result and a void stays a void shell of its own instead of
// being mixed into an outer boundary. Nothing is intersected, sewn or
// re-oriented; faces are copied (same surfaces, edges, vertices, stable ids
// and orientation), and the input bodies are left unchanged.
//
// The merged solid hands out stable ids from the largest of the inputs'
// next ids, so an id it gives later cannot collide with one already in use,
// and it carries the attribute tables of all inputs (for one attribute name
// and element id held by two bodies, the earlier body's value is kept).
#include <span>
#include <string_view>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/topology/solid_attributes.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The new body, or the first refusal:
//   a handle that is no exact solid of this kernel  its admission error,
//                                                   unchanged
//   one body given twice                            "body <j> is the same
//                                                   body as body <i>: a body
//                                                   can be merged only once"
//                                                   (kind Invalid)
//   a face held by two bodies (same surface, same   "face <f> of body <j> is
//   edges: a face copy)                             face <g> of body <i>: a
//                                                   face can be merged only
//                                                   once" (faces counted
//                                                   through the shells,
//                                                   kind Invalid)
// The empty list gives a body without shells.
KernelResult<api::ShapeHandle> merge_bodies_operation(std::span<const api::ShapeHandle> bodies);

// The solid behind the merged body, from solids already admitted.
topology::Solid merge_solids(std::span<const topology::Solid* const> solids);

// `into` gains every entry of `from` it does not hold yet.
void merge_attributes(topology::SolidAttributes& into, const topology::SolidAttributes& from);

}  // namespace vantorel::kernel::adapter
