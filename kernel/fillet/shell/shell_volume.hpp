#pragma once
// The volume a closed shell of the fillet engine's form encloses, measured
// from its surfaces and boundary curves (for checks and benchmarks).
//
// Divergence theorem with the field p: V = 1/3 · Σ_faces ∬_D F du dv, where
// F(u, v) = S·(S_u × S_v) on the face's oriented surface S and D is the
// face's region in that surface's (u, v) plane. Green's theorem turns each
// region integral into ∮_∂D P dv with P(u, v) = ∫_{u0}^{u} F(s, v) ds (u0 the
// surface's first u knot), so only the boundary is needed: the loop integral
// runs along each walked edge's oriented curve, ∫ P(u(t), v(t))·v′(t) dt, by
// 16-point Gauss–Legendre quadrature on equal pieces of each knot span of
// the curve (of its whole range for the curves without knots), with
// (u, v) from the nearest-point search and v′ from the surface's partials;
// P comes from the same quadrature on each knot span of u (F is only as
// smooth as the surface across a knot). Faces must be trimmed regions of
// their surfaces' domains, boundaries walked counter-clockwise around
// S_u × S_v.
#include <cstddef>
#include <span>

#include "kernel/fillet/shell/fillet_shell.hpp"

namespace vantorel::kernel::fillet {

double enclosed_volume(std::span<const Face> faces, std::size_t segments_per_edge = 2);

}  // namespace vantorel::kernel::fillet
