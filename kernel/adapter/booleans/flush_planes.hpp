#pragma once
// Cuts and intersections whose operands meet a plane of the tool without
// crossing it. The pipeline finds such a meeting as an intersection of faces
// that do not cross (a round lying tangent on the plane, a wall ending in
// it), splits the plane's face along it and cannot tell which side of the
// line lies inside: the shelled box whose walls end in knife edges at the
// top, cut by a box flush with that top, came back as an open shell at every
// tolerance, and a hole flush with a turned cylinder's end, its rim touching
// the line where the end's faces meet, failed to sew. Where the pipeline
// fails, both cases are settled here instead, exactly:
//
//   n, c    the outward unit normal of a plane face of one operand, and its
//           plane's level n · x = c
//   apart   the other operand lies wholly on the outer side (n · x ≥ c − ε
//           over its control box in a frame with n as an axis) and the face's
//           own operand wholly on the inner side: their insides do not meet,
//           so a cut leaves the body as it is and an intersection is empty
//   flush   the tool is a prism along n (plane faces only: those facing n
//           all at c, those facing −n all at one level g, every other one
//           parallel to n, or cylinders with axes along n) and the body
//           lies wholly on the inner side of c (and where a face of the
//           body lies in that plane, the caps lie within the body's extent
//           across n): stretching the
//           prism along n to twice its length about g adds only room the
//           body does not reach, so the cut or intersection with the longer
//           prism is the same body, and the body then crosses no plane it
//           merely touches; a body reaching past c is taken too when it
//           keeps out of the added room (no face's box comes into the box
//           of that room shrunk by ε, and the room's middle lies outside
//           the body), as a shaft does above a flange cut flush with the
//           flange's top by a flat tangent to the shaft
//
// ε = 1e-9 of the larger box diagonal (at least 1e-9): control boxes hold
// the exact faces, so only rounding can put a face that far past the plane.
// A body is tested against a plane only after its vertices lie within
// kFlushReach of it, so booleans that cross the plane cost a scan of the
// vertices.
#include <optional>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// Whether a failed cut or intersection may be settled as below: not a
// cancelled one, nor the refusal of an empty intersection.
bool flush_plane_may_help(const KernelError& error, api::BooleanKind kind);

// The answer of a cut or intersection whose operands lie on the two sides
// of a plane face of either: the body for a cut, the refusal of an empty
// intersection for an intersection. None for a union or when no face's
// plane parts them.
std::optional<KernelResult<api::ShapeHandle>> plane_parted_boolean(const api::ShapeHandle& body,
                                                                   const topology::Solid& a,
                                                                   const topology::Solid& b,
                                                                   api::BooleanKind kind);

// The tool stretched past a flush cap, as above; none for a union or when
// the tool is no such prism or the body does not lie under its cap.
std::optional<topology::Solid> tool_past_flush_cap(const topology::Solid& body,
                                                   const topology::Solid& tool,
                                                   api::BooleanKind kind);

}  // namespace vantorel::kernel::adapter
