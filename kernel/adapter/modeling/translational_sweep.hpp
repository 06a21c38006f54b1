#pragma once
// The solid a face traces when it moves along a straight vector.
//
// Shell order: the bottom cap B (the face itself turned over, sharing its
// wires, edges, vertices and surface, keeping its stable id), one side face
// per boundary edge as the face walks them (outer wire first, then the
// holes), and the top cap U (the face moved by `top_placement`, new
// handles). A connecting edge rises from every bottom vertex to its image;
// it is made once and shared by the two side faces that meet there.
//
// Side face of a walked bottom edge e and its image e' (X⁻¹ = X inverted):
//   flag of e true   ring [e, Vb, e'⁻¹, Vf⁻¹], face flag true
//   flag of e false  ring [Vf, e', Vb⁻¹, e⁻¹], face flag false
// Vf, Vb being the connecting edges at the walked front and back of e. Its
// surface rules e's stored curve c along `sweep`: a line a → b gives the
// plane (a, b, a + sweep); a B-spline or NURBS curve the degree-1 ruled
// surface with u along c (knots scaled onto [0, 1]) and v from c (0) to its
// translate (1).
//
// When the face's oriented normal points along `sweep` every face of the
// result faces out of the solid. Nothing is checked; edges that cannot be
// swept stop the operation ("not implemented" for an intersection curve,
// "internal error: entered unreachable code" for a curve on a surface, the
// ZeroRange text for a knot vector spanning no more than 1e-6).
#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// `top_placement` must be the translation by `sweep` (the side faces take
// their top edges from the top cap and their surfaces from `sweep`). The
// solid has one shell, next stable id 1 and no attributes.
topology::Solid translational_sweep(const topology::Face& face, const core::Matrix4& top_placement,
                                    const core::Vector3& sweep);

}  // namespace vantorel::kernel::adapter
