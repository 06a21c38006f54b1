#pragma once
// A bound, in closed form, on how far an edge curve strays from a face it
// bounds, for the edges a modeler makes exactly: lines and arcs on planes,
// rulings and circles on cylinders (whether the cylinder is a rational
// extrusion of an arc or a quarter of one split by a boolean).
//
//   H_i = (x, y, z, w)   homogeneous control points of one Bézier span of
//                        degree p (interior knots raised to multiplicity p)
//   D(t) = Σ B_i(t)(H_i.xyz − A·w_i)   the curve's homogeneous offset from A
//   W(t) = Σ B_i(t) w_i                 its weight, at least min w_i > 0
//
// A plane through A with unit normal m: the distance is D·m / W, a
// polynomial of degree p over W, so it is at most max |d_i·m| / min w_i.
// A cylinder of axis A + s·n (n unit) and radius r: W²(ρ² − r²) = |D|² −
// (D·n)² − r²W², with ρ the distance from the axis, is a polynomial of
// degree 2p whose Bernstein coefficients are sums over i + j = k of
// C(p,i)C(p,j)/C(2p,k) times the same form in d_i, d_j; so |ρ − r| is at
// most their largest magnitude over (min w_i)²·r. A surface is taken for a
// cylinder when it is linear one way with equal weights across (its rulings
// parallel), and one of its rails bounds within the same way against the
// circle through three of its points: the surface then lies within the
// rail's bound plus its rulings' sideways lean.
//
// Every bound holds whatever the candidate plane or cylinder: a curve or
// surface that is not one gets a large bound, never a wrong small one.
#include <optional>
#include <variant>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::io::save {

struct PlaneForm {
  core::Point3 origin;
  core::Vector3 normal;  // unit
};

struct CylinderForm {
  core::Point3 origin;  // on the axis
  core::Vector3 axis;   // unit
  double radius = 0.0;
  // How far the surface itself may lie from this cylinder.
  double surface_bound = 0.0;
};

// What a face's surface is taken for: a plane, a cylinder (a rational
// extrusion bounded as above, or a revolved line written as a cylinder), or
// nothing known.
using FaceForm = std::variant<std::monostate, PlaneForm, CylinderForm>;

FaceForm face_form(const geometry::Surface& surface);

// The bound on the distance of every point of `curve` from the face of that
// form; none where the curve's kind or form has no closed-form bound (an
// intersection curve, a parameter curve, an unclamped or weightless spline,
// a face of unknown form).
std::optional<double> edge_on_face_bound(const geometry::Curve& curve, const FaceForm& form);

}  // namespace vantorel::kernel::io::save
