#pragma once
// The analytic surfaces the STEP writer writes for faces whose spline
// surfaces are, exactly, cylinders, cones, spheres or tori.
//
// The kernel builds many such faces as rational splines: a swept circle (a
// drilled hole, an extruded circle, a part cylinder), a rolled arc (a round
// of a straight or circular edge), a turned arc (a cup's bottom, a dome).
// Written as splines, another system receives no radius or axis. A face is
// written analytic only where its whole surface is shown to lie on the
// candidate:
//
//   S(u, v)    the face's surface in rational form (a revolution as its
//              rational revolution), p, q its degrees
//   around     the parameter whose lines S(·, v) are circles about one axis
//              (a point and a unit direction a) ; the other is `along`
//   (h, ρ)     a point's height along the axis and distance from it: the
//              profile, S at the first `around` parameter, is a line
//              (cylinder, cone) or a circle (sphere, torus) in that plane
//   d(x)       a point's distance from the candidate in closed form
//
// On each knot span of S the candidate's implicit equation in the
// homogeneous point (a quadric's of degree 2, a torus's of degree 4, so a
// polynomial of degree kp × kq with k = 2 or 4) is pinned by (kp + 1) ×
// (kq + 1) values, so d is taken at that grid on every span: a
// surface passing it within kAnalyticFaceTolerance of its size is the
// candidate up to that tolerance, not a guess from a few points. S's normal
// S_u × S_v is compared at the same points with the analytic normal (radial
// for a cylinder, away from the tube's or ball's centre, a cone's tilted
// against its axis), which gives the face's written sense.
//
// The candidate's frame follows the spline: its axis turns counter-clockwise
// with `around`, its reference direction points at the spline's seam (the
// first `around` parameter), so a whole-turn face keeps its seam edge on the
// analytic surface's seam, and a sphere's poles lie on the axis where the
// spline's are.
#include <optional>
#include <vector>

#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/nurbs_surface.hpp"
#include "kernel/topology/compressed_shell.hpp"

namespace vantorel::kernel::io::save {

struct AnalyticFace {
  // A revolved line about the axis (written CYLINDRICAL_ or CONICAL_SURFACE),
  // or a sphere or torus placed by a rigid frame (SPHERICAL_, TOROIDAL_).
  geometry::Surface surface;
  // Whether the written entity's normal is the spline's S_u × S_v.
  bool same_normal = true;
};

// The analytic surface of a rational spline surface, or none where it is
// none of the four kinds, where its knots are not finite and ascending, or
// where it has more knot spans than 40,000 samples cover.
std::optional<AnalyticFace> analytic_form(const geometry::NurbsSurface& surface);

// Per face of the shell: the analytic surface written in its place, where its
// surface is a B-spline, a NURBS surface or a revolution written in rational
// form (a revolved arc; a revolved line is a cylinder or cone already), and
// that surface is one; none elsewhere. Empty where no face has one.
std::vector<std::optional<AnalyticFace>> analytic_faces(const topology::CompressedShell& shell);

}  // namespace vantorel::kernel::io::save
