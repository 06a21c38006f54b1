#pragma once
// The spline surfaces the STEP writer writes cut down to their faces.
//
// A shell's moved faces are fitted surfaces that run on past the faces they
// carry (a shelled loft's inner walls reach 1.3 % past their edges each
// way, across a knot where the loft's sections meet). We write no p-curves,
// so another reader finds each face on its surface from the edges alone, on
// a patch it takes as the surface's whole extent: where that runs far past
// the face, its search may settle on the overhang (one reader took a
// shelled loft 9.7e-4 heavy). Such a surface is written as the piece of it
// over the face: the same polynomials, its knots cut (by inserting them to
// full multiplicity) at the face's parameter box widened by 2 % of itself.
//
// The box is that of the feet of 17 points of every edge of the face on its
// surface (each from the foot before it along its wire); a face whose feet are not
// all found within 1e-4 of its edges, or whose box leaves less than 1e-9 of
// its range to cut on every side, keeps its surface. A direction in which
// the surface closes on itself (a loft of circles) is not cut: the rest of a
// closed surface is no overhang, and a reader takes it as closed.
#include <optional>
#include <vector>

#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/nurbs_surface.hpp"
#include "kernel/topology/compressed_shell.hpp"

namespace vantorel::kernel::io::save {

// Per face of the shell whose surface is a B-spline or NURBS surface and
// not already written otherwise (`written[f]` set): the piece written in its
// place, or none. Empty where no face has one.
std::vector<std::optional<geometry::Surface>> trimmed_face_surfaces(
    const topology::CompressedShell& shell,
    const std::vector<std::optional<geometry::Surface>>& written);

// The surface over [u0, u1] × [v0, v1], a box inside its range; none where
// a cut would meet a knot already of full multiplicity or more.
std::optional<geometry::Surface> surface_piece(const geometry::Surface& surface, double u0,
                                               double u1, double v0, double v1);

}  // namespace vantorel::kernel::io::save
