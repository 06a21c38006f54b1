/*
 * Builds fixed geometry values with small functions and gathers them into two lists, one of curves
 * and one of surfaces. plane(), line() and nurbs_surface() are also parts of the composite kinds,
 * so changing one alters several list entries. The surface list picks its revolved profile from
 * the curve list by position, which ties it to that list's order.
 */
#pragma once
// One value of every curve, parameter-plane curve and surface kind, for the
// body text tests (tests only): placed kinds with a rotating, scaling,
// moving placement and reversed orientation, an intersection curve whose
// leader is one too, and a small T-mesh with a moved interval and an empty
// slot.
#include <memory>
#include <vector>

#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::adapter::bodies::testing {

using core::Matrix3;
using core::Matrix4;
using core::Point2;
using core::Point3;
using core::Vector3;
using core::Vector4;
namespace geo = geometry;

inline geo::KnotVec knots(std::vector<double> k) { return geo::KnotVec::from_vec(std::move(k)); }

inline geo::Surface plane() { return geo::Plane{Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 0.5, 0)}; }

// The negative zero compares equal to 0.0, so only its sign bit or its text can show whether it
// was kept.
inline geo::Curve line() { return geo::Line<Point3>{Point3(0, 0, 0), Point3(10, -0.0, 1e-7)}; }

// Points are homogeneous, already multiplied by their weight: (0, 1, 0.5, 0.5) stands for (0, 2,
// 1) at weight 0.5. Knots less points less one gives degree 1 over the two rows and 2 along a row.
inline geo::Surface nurbs_surface() {
  return geo::NurbsSurface(knots({0, 0, 1, 1}), knots({0, 0, 0, 1, 1, 1}),
                           {{Vector4(0, 0, 0, 1), Vector4(0, 1, 0.5, 0.5), Vector4(0, 2, 0, 1)},
                            {Vector4(1, 0, 0, 1), Vector4(1, 1, 0.5, 0.5), Vector4(1, 2, 0, 1)}});
}

// The 7 lands in the matrix's bottom row, so the transform is projective, not affine: (x, y, 1)
// gets the third component 7x + 1. The range is a falling pair, 0.25 before -1.5.
inline geo::UvConic conic(geo::UnitConic kind, bool orientation) {
  geo::UvConic c;
  c.entity.curve = kind;
  c.entity.range = {0.25, -1.5};
  c.transform = Matrix3::from_cols(Vector3(2, 0, 7), Vector3(0.5, 1, 0), Vector3(3, 4, 1));
  c.orientation = orientation;
  return c;
}

inline geo::Curve parameter_curve(geo::UvCurve uv) { return geo::ParameterCurve(std::move(uv), nurbs_surface()); }

// A small T-mesh: a joined to b on its right and to c above, with one edge
// condition changed and one slot emptied.
inline geo::TsplineSurface tspline() {
  auto a = std::make_shared<geo::TmeshControlPoint>(Point3(0, 0, 0));
  auto b = std::make_shared<geo::TmeshControlPoint>(Point3(1, 0, 0.5));
  auto c = std::make_shared<geo::TmeshControlPoint>(Point3(0, 1, -0.5));
  // The two slots facing each other are emptied before connect joins them, here and for Up and
  // Down below.
  a->write()->connection(geo::TmeshDirection::Right).reset();
  b->write()->connection(geo::TmeshDirection::Left).reset();
  geo::TmeshControlPoint::connect(a, b, geo::TmeshDirection::Right, 2.0).value();
  a->write()->connection(geo::TmeshDirection::Up).reset();
  c->write()->connection(geo::TmeshDirection::Down).reset();
  geo::TmeshControlPoint::connect(a, c, geo::TmeshDirection::Up, 0.5).value();
  // b has no neighbour above, but the arrow needs this slot to be filled still: resetting it first
  // would leave no interval to change.
  b->write()->connection(geo::TmeshDirection::Up)->knot_interval = 3.0;
  c->write()->connection(geo::TmeshDirection::Left).reset();
  a->write()->knot_coordinates = {0.0, 0.0};
  return geo::TsplineSurface(geo::Tmesh({a, b, c}));
}

// A quarter turn about z, z doubled, then the shift. The sphere centre (1, 2, 3) used below goes
// to (8, 21, 36).
inline Matrix4 placement() {
  return Matrix4::from_cols(Vector4(0, 1, 0, 0), Vector4(-1, 0, 0, 0), Vector4(0, 0, 2, 0), Vector4(10, 20, 30, 1));
}

inline std::vector<geo::Curve> every_curve_kind() {
  std::vector<geo::Curve> curves;
  curves.push_back(line());
  curves.push_back(geo::BsplineCurve<Point3>(knots({0, 0, 1, 2, 2}), {Point3(0, 0, 0), Point3(1, 2, 3), Point3(4, 5, 6)}));
  // Index 2, the profile every_surface_kind() revolves: new curves belong after it.
  curves.push_back(geo::NurbsCurve<Vector4>(knots({0, 0, 0, 1, 1, 1}),
                                            {Vector4(1, 0, 0, 1), Vector4(0.5, 0.5, 0, 0.5), Vector4(0, 1, 0, 1)}));
  curves.push_back(parameter_curve(geo::Line<Point2>{Point2(0, 0), Point2(1, 0.5)}));
  curves.push_back(parameter_curve(geo::Polyline<Point2>{{Point2(0, 0), Point2(1, 1), Point2(2, 0)}}));
  curves.push_back(parameter_curve(geo::Polyline<Point2>{}));
  curves.push_back(parameter_curve(conic(geo::UnitConic::Ellipse, true)));
  curves.push_back(parameter_curve(conic(geo::UnitConic::Hyperbola, false)));
  curves.push_back(parameter_curve(conic(geo::UnitConic::Parabola, true)));
  // Two knots and one point make degree 0, the lowest a B-spline can have.
  curves.push_back(parameter_curve(geo::BsplineCurve<Point2>(knots({0, 1}), {Point2(3, 4)})));
  curves.push_back(parameter_curve(
      geo::NurbsCurve<Vector3>(knots({0, 0, 1, 1}), {Vector3(0, 0, 1), Vector3(2, 2, 2)})));
  // An intersection curve whose leader is itself one, with boundaries on the
  // outer curve only.
  geo::IntersectionCurve inner(plane(), nurbs_surface(), line());
  // One boundary is given and the other absent, so a single value covers both states.
  geo::IntersectionCurve outer(nurbs_surface(), plane(), geo::Curve(inner),
                               geo::ParameterCurve(geo::Line<Point2>{Point2(0, 0), Point2(1, 1)}, plane()),
                               std::nullopt);
  curves.push_back(geo::Curve(outer));
  return curves;
}

inline std::vector<geo::Surface> every_surface_kind() {
  std::vector<geo::Surface> surfaces;
  surfaces.push_back(plane());
  surfaces.push_back(geo::BsplineSurface<Point3>(knots({0, 0, 1, 1}), knots({0, 0, 2, 2}),
                                                 {{Point3(0, 0, 0), Point3(0, 1, 0)}, {Point3(1, 0, 0), Point3(1, 1, 1)}}));
  surfaces.push_back(nurbs_surface());
  // The axis is given with length 2, so normalising it would show as a changed value.
  surfaces.push_back(geo::RevolutedCurve{geo::RevolutionSurface{every_curve_kind()[2], geo::Revolution{Point3(1, 0, 0), Vector3(0, 0, 2)}},
                                         placement(), false});
  surfaces.push_back(tspline());
  surfaces.push_back(geo::SphericalSurface{geo::Sphere{Point3(1, 2, 3), 2.5}, placement(), false});
  surfaces.push_back(geo::ToroidalSurface{geo::Torus{Point3(0, 0, 0), 3, 1}, Matrix4::identity(), true});
  return surfaces;
}

}  // namespace vantorel::kernel::adapter::bodies::testing
