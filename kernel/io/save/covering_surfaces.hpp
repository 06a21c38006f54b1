#pragma once
// The surfaces the STEP writer writes for a shell's faces where the model's
// own would stop short of the face.
//
// A surface of revolution written as its rational form is a patch bounded
// where its profile ends. The kernel evaluates a profile past its ends on
// its end pieces' polynomials, and a face may reach there: a shell's moved
// barrel runs up to the opening beyond where its moved profile ends. Other
// readers take the patch as bounded and lose the strip between (a shelled
// barrel read 11 % heavy, its rim 0.76 mm off its face). Such a face's
// profile is written extended: its end pieces continued exactly (the same
// polynomials in homogeneous coordinates, new end control points), to just
// past the farthest point of the face's edges.
//
// A face is looked at only where its surface is a revolution written as its
// rational form (not a cylinder or cone, which have no border) and its
// profile is open; an end is extended only where an edge point lies past it
// along the profile's end tangent (by more than 1e-9 of the profile's size)
// and nearer that end than the rest of the profile, by at most the
// profile's own parameter length, with every new weight positive; otherwise
// the face keeps its surface.
#include <optional>
#include <span>
#include <vector>

#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/topology/compressed_shell.hpp"

namespace vantorel::kernel::io::save {

// Per face of the shell: the surface written in place of the model's, or
// none where the model's own is written; empty where no face needs one.
// Edge indices outside the table are skipped.
std::vector<std::optional<geometry::Surface>> covering_surfaces(
    const topology::CompressedShell& shell);

// The clamped rational curve with its range running from `t0` to `t1`
// (t0 at most its first parameter, t1 at least its last), its end pieces'
// polynomials continued: the same curve on its own range. None for an
// unclamped knot vector, a degree of 0, or a new weight that is not
// positive.
std::optional<geometry::NurbsCurve<core::Vector4>> extended_nurbs_curve(
    const geometry::NurbsCurve<core::Vector4>& curve, double t0, double t1);

}  // namespace vantorel::kernel::io::save
