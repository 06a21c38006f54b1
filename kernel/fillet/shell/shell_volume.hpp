#pragma once
// The volume a closed shell of the fillet engine's form encloses, measured
// from its surfaces and boundary curves (for checks and benchmarks).
//
// Divergence theorem with the field p: V = 1/3 · Σ_faces ∬_D F du dv, where
// F(u, v) = S·(S_u × S_v) on the face's oriented surface S and D is the
// face's region in that surface's (u, v) plane. Green's theorem turns each
// region integral into ∮_∂D P dv with P(u, v) = ∫_{u0}^{u} F(s, v) ds (u0 the
// surface's first u knot), so only the boundary is needed: each walked edge
// is sampled at 2m + 1 even parameters of its oriented curve, every sample
// is brought to (u, v) by the nearest-point search, P comes from 16-point
// Gauss–Legendre quadrature on each knot span of u (F is only as smooth as
// the surface across a knot) and the loop integral from Simpson's rule on
// each pair of sample intervals. Faces must be trimmed regions of their
// surfaces' domains, boundaries walked counter-clockwise around S_u × S_v.
#include <cstddef>
#include <span>

#include "kernel/fillet/shell/fillet_shell.hpp"

namespace vantorel::kernel::fillet {

double enclosed_volume(std::span<const Face> faces, std::size_t intervals_per_edge = 32);

}  // namespace vantorel::kernel::fillet
