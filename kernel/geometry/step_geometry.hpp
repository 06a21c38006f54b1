#pragma once
// The STEP reader's own curves and surfaces (imported geometry), before they
// become model geometry or are tessellated.
//
// Curve, eight kinds in their stored order (the order of kind_label()):
//   Line                 p0 at t = 0, p1 at t = 1
//   Polyline             vertex i at t = i
//   Conic                a unit conic (ConicKind) on its range, placed by a
//                        Matrix4 (homogeneous point map); orientation false
//                        runs it backwards: s = start + end − t
//   BsplineCurve         over Point3; range (knot[p], knot[n])
//   StepParameterCurve   a UvCurve on an owned Surface
//   SurfaceCurve         a space curve with the pcurves and surfaces the file
//                        gave for it; geometrically just its curve_3d
//   IntersectionCurve    two owned surfaces and an owned leader curve
//   NurbsCurve           over Vector4 (x·w, y·w, z·w, w); range (first, last knot)
//
// Surface, four kinds: ElementarySurface (plane, sphere, cylinder, torus,
// cone), SweptSurface (extrusion, revolution), BsplineSurface<Point3> and
// NurbsSurface. The placed kinds (sphere, cylinder, torus, cone, revolution)
// evaluate their entity at native parameters (a, b) = (u, v), or (v, u) when
// orientation is false; points go through the matrix homogeneously,
// derivatives through its linear part only. Plane and extrusion have no
// placement. Native parameters: sphere (longitude, latitude); torus (about
// the axis, around the tube); cylinder, cone and revolution (along the line
// or curve, rotation angle). Cylinder and cone hold the same data and
// evaluate alike; they differ only in kind.
//
// Everything owns its sub-geometry; copies are deep. Equality is exact, field
// by field (NaN equals nothing). Evaluation never checks its parameters and
// never clamps; the only stops are the fixed texts named at each operation.
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kernel/core/derivatives.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/box.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/nurbs_curve.hpp"
#include "kernel/geometry/nurbs_surface.hpp"
#include "kernel/geometry/parameter_bound.hpp"
#include "kernel/geometry/plane.hpp"
#include "kernel/geometry/processor.hpp"
#include "kernel/geometry/sphere.hpp"
#include "kernel/geometry/torus.hpp"
#include "kernel/geometry/unit_conic.hpp"

namespace vantorel::kernel::geometry::step_geometry {

using ConicKind = UnitConic;

struct Surface;
struct Curve;

// ------------------------------------------------------------------ curves

// A unit conic on its range (start, end) under a placement.
using Conic = Processor<TrimmedCurve<ConicKind>, Matrix4>;

struct StepParameterCurve {
  UvCurve curve;
  Box<Surface> surface;

  StepParameterCurve(UvCurve curve, Surface surface);
  friend bool operator==(const StepParameterCurve&, const StepParameterCurve&) = default;
};

enum class SurfaceCurveEntityKind : std::uint8_t { Surface, Seam, Intersection };
enum class PreferredSurfaceCurveRepresentation : std::uint8_t { Curve3D, PcurveS1, PcurveS2 };

// A surface the file associates with a curve, with the curve's pcurve on it
// when the file gave one.
struct AssociatedGeometry {
  std::optional<UvCurve> pcurve;
  Box<Surface> surface;

  AssociatedGeometry(std::optional<UvCurve> pcurve, Surface surface);
  friend bool operator==(const AssociatedGeometry&, const AssociatedGeometry&) = default;
};

struct SurfaceCurve {
  SurfaceCurveEntityKind kind = SurfaceCurveEntityKind::Surface;
  Box<Curve> curve_3d;
  std::vector<AssociatedGeometry> associated_geometry;
  PreferredSurfaceCurveRepresentation master_representation =
      PreferredSurfaceCurveRepresentation::Curve3D;

  SurfaceCurve(SurfaceCurveEntityKind kind, Curve curve_3d,
               std::vector<AssociatedGeometry> associated_geometry,
               PreferredSurfaceCurveRepresentation master_representation);
  friend bool operator==(const SurfaceCurve&, const SurfaceCurve&) = default;
};

struct IntersectionCurve {
  Box<Surface> surface0;
  Box<Surface> surface1;
  Box<Curve> leader;

  IntersectionCurve(Surface surface0, Surface surface1, Curve leader);
  // Compares nested leaders in a loop, not by recursion.
  friend bool operator==(const IntersectionCurve& a, const IntersectionCurve& b);
};

struct Curve {
  using Kind = std::variant<Line<Point3>, Polyline<Point3>, Conic, BsplineCurve<Point3>,
                            StepParameterCurve, SurfaceCurve, IntersectionCurve,
                            NurbsCurve<Vector4>>;
  Kind kind;

  template <class K>
    requires std::constructible_from<Kind, K&&>
  Curve(K&& k) : kind(std::forward<K>(k)) {}

  // "Line", "Polyline", "Conic", "BsplineCurve", "StepParameterCurve",
  // "SurfaceCurve", "IntersectionCurve" or "NurbsCurve".
  std::string_view kind_label() const;

  // Two Included ends for every kind; parameter, surface and intersection
  // curves answer with their UvCurve, curve_3d or leader.
  ParameterBounds parameter_bounds() const;
  // The bounds' values; "Parameter range is unbounded." when one is open.
  std::pair<double, double> parameter_range() const;
  Point3 start_point() const;
  Point3 end_point() const;

  Point3 evaluate(double t) const;
  Vector3 derivative(double t) const;
  Vector3 second_derivative(double t) const;
  // The derivative of order n (n = 0: the point as a vector).
  Vector3 derivative_n(std::size_t n, double t) const;
  // Entries 0 … n (n ≤ 31); entry k equals derivative_n(k, t). Kinds that
  // produce their orders one after the other stop with "too long iterator"
  // at n ≥ 32, parameter curves with "the order of derivation must be under 32.".
  core::CurveDerivatives<Vector3> derivatives(std::size_t n, double t) const;

  // True exactly for a Conic of kind Ellipse (surface-curve wrappers
  // followed): the directions built on it repeat every 2π.
  bool is_periodic() const;

  friend bool operator==(const Curve&, const Curve&) = default;
};

// The angle of (x, y) in [0, 2π); none within 1e-6 of the origin.
std::optional<double> polar_angle(double x, double y);

// ---------------------------------------------------------------- surfaces

// A line p0 → p1 revolved about the axis through `origin` (unit `axis`).
struct RevolvedLine {
  Line<Point3> line;
  Point3 origin;
  Vector3 axis;

  friend bool operator==(const RevolvedLine&, const RevolvedLine&) = default;
};

// A curve revolved about the axis through `origin` (unit `axis`).
struct RevolvedCurve {
  Curve curve;
  Point3 origin;
  Vector3 axis;

  friend bool operator==(const RevolvedCurve&, const RevolvedCurve&) = default;
};

using SphereSurface = Processor<Sphere>;
using TorusSurface = Processor<Torus>;
struct CylinderSurface : Processor<RevolvedLine> {
  friend bool operator==(const CylinderSurface&, const CylinderSurface&) = default;
};
struct ConeSurface : Processor<RevolvedLine> {
  friend bool operator==(const ConeSurface&, const ConeSurface&) = default;
};

struct ElementarySurface {
  using Kind = std::variant<Plane, SphereSurface, CylinderSurface, TorusSurface, ConeSurface>;
  Kind kind;

  template <class K>
    requires std::constructible_from<Kind, K&&>
  ElementarySurface(K&& k) : kind(std::forward<K>(k)) {}

  Point3 evaluate(double u, double v) const;
  friend bool operator==(const ElementarySurface&, const ElementarySurface&) = default;
};

// S(u, v) = C(u) + v·direction. The surface is unbounded in v; `span` is
// the v range its rational form covers, [0, 1] unless an import widens it to
// the faces on it (a file may sweep by a unit vector and bound its faces
// fifteen units down).
struct ExtrusionSurface {
  ExtrusionSurface(Curve curve, Vector3 direction, std::pair<double, double> span = {0.0, 1.0})
      : curve(std::move(curve)), direction(direction), span(span) {}
  Curve curve;
  Vector3 direction;
  std::pair<double, double> span;

  friend bool operator==(const ExtrusionSurface&, const ExtrusionSurface&) = default;
};

using RevolutionSurface = Processor<RevolvedCurve>;

struct SweptSurface {
  using Kind = std::variant<ExtrusionSurface, RevolutionSurface>;
  Kind kind;

  template <class K>
    requires std::constructible_from<Kind, K&&>
  SweptSurface(K&& k) : kind(std::forward<K>(k)) {}

  Point3 evaluate(double u, double v) const;
  friend bool operator==(const SweptSurface&, const SweptSurface&) = default;
};

// (u range, v range).
using SurfaceParameterBounds = std::pair<ParameterBounds, ParameterBounds>;

struct Surface {
  using Kind = std::variant<ElementarySurface, SweptSurface, BsplineSurface<Point3>, NurbsSurface>;
  Kind kind;

  template <class K>
    requires std::constructible_from<Kind, K&&>
  Surface(K&& k) : kind(std::forward<K>(k)) {}

  Point3 evaluate(double u, double v) const;
  Vector3 u_derivative(double u, double v) const;
  Vector3 v_derivative(double u, double v) const;
  Vector3 uu_derivative(double u, double v) const;
  Vector3 uv_derivative(double u, double v) const;
  Vector3 vv_derivative(double u, double v) const;
  // ∂^(m+n)S/∂u^m∂v^n at (u, v); (0, 0) is the point as a vector.
  Vector3 derivative_mn(std::size_t m, std::size_t n, double u, double v) const;
  // Entry (i, j) = derivative_mn(i, j) for every i + j ≤ n (n ≤ 31).
  core::SurfaceDerivatives<Vector3> derivatives(std::size_t n, double u, double v) const;

  // Plane [0, 1]²; sphere [0, 2π) × [−π/2, π/2); cylinder and cone
  // [0, 1] × [0, 2π); torus [0, 2π)²; extrusion the curve's bounds × [0, 1];
  // revolution the curve's bounds × [0, 2π); B-spline kinds
  // [knot_u[p_u], knot_u[n_u]] × [knot_v[p_v], knot_v[n_v]]. The two ranges of
  // a placed kind are exchanged when its orientation is false.
  SurfaceParameterBounds parameter_range() const;

  friend bool operator==(const Surface&, const Surface&) = default;
};

// ------------------------------------------------------- parameter curves
// The derivatives of t ↦ S(c(t)) for a plane curve c on a surface S: orders
// 1 to 3 by explicit chain rules on the surface's own partial derivatives,
// higher orders through the derivative arrays (Faà di Bruno). Orders of 32
// and more stop with "the order of derivation must be under 32.".
Vector3 parameter_curve_derivative_n(const UvCurve& curve, const Surface& surface, std::size_t n,
                                     double t);
core::CurveDerivatives<Vector3> parameter_curve_derivatives(const UvCurve& curve,
                                                            const Surface& surface, std::size_t n,
                                                            double t);

}  // namespace vantorel::kernel::geometry::step_geometry
