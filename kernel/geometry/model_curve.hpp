#pragma once
// The kernel's model curves: the curve of every edge, the revolved curve of a
// surface of revolution and the leader of an intersection curve.
//
// Curve is a closed set of five kinds, in their stored order:
//   Line<Point3>        p0 at t = 0, p1 at t = 1
//   BsplineCurve<Point3>, NurbsCurve<Vector4> (homogeneous (x·w, y·w, z·w, w))
//   ParameterCurve      a UvCurve in the (u, v) plane of an owned Surface
//   IntersectionCurve   two owned surfaces, a leader curve whose parameter it
//                       borrows, and two optional boundary parameter curves
// UvCurve is the plane curve of a parameter curve, five kinds again: Line,
// Polyline (one unit of t per segment), a placed unit conic, BsplineCurve
// over Point2 and NurbsCurve over Vector3 (x·w, y·w, w).
//
// Every value owns its data; copies are deep (the surfaces and the leader
// sit in Boxes). Nothing here clamps t to the parameter range. Operations
// report no errors: a broken invariant or an impossible request stops the
// kernel operation with a fixed text (base::KernelPanic).
//
// Parameter ranges differ between the two B-spline kinds on purpose: a
// BsplineCurve runs from knot[p] to knot[n] (p the degree, n the number of
// control points), a NurbsCurve from its first to its last knot.
//
// Surface is declared in model_surface.hpp; include it to evaluate a
// parameter or intersection curve or to build one.
#include <cstddef>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "kernel/core/derivatives.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/box.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/identified_surface.hpp"
#include "kernel/geometry/nurbs_curve.hpp"
#include "kernel/geometry/parameter_bound.hpp"
#include "kernel/geometry/processor.hpp"
#include "kernel/geometry/unit_conic.hpp"

namespace vantorel::kernel::geometry {

struct Surface;
struct Curve;

template <core::PointType P>
struct Line {
  P p0;
  P p1;

  friend bool operator==(const Line&, const Line&) = default;
};

template <core::PointType P>
struct Polyline {
  std::vector<P> points;

  friend bool operator==(const Polyline&, const Polyline&) = default;
};

// A unit conic on its range placed in a parameter plane by a Matrix3 (affine
// map of (x, y, 1), no division). orientation false runs the parameter
// backwards: s = t0 + t1 − t.
using UvConic = Processor<TrimmedCurve<UnitConic>, core::Matrix3>;

struct UvCurve {
  using Kind = std::variant<Line<Point2>, Polyline<Point2>, UvConic, BsplineCurve<Point2>,
                            NurbsCurve<Vector3>>;
  Kind kind;

  template <class K>
    requires std::constructible_from<Kind, K&&>
  UvCurve(K&& k) : kind(std::forward<K>(k)) {}

  Point2 evaluate(double t) const;
  // Always two closed ends: Line (0, 1), Polyline (0, n − 1), Conic its
  // stored range, BsplineCurve (knot[p], knot[n]), NurbsCurve (first, last).
  std::pair<double, double> parameter_range() const;
  // Entries 0 … n (n ≤ 31) of the derivatives at t.
  core::CurveDerivatives<Vector2> derivatives(std::size_t n, double t) const;

  friend bool operator==(const UvCurve&, const UvCurve&) = default;
};

// A UvCurve on a surface. The surface is boxed because surfaces contain
// curves in turn (the revolved curve of a surface of revolution).
struct ParameterCurve {
  UvCurve curve;
  Box<Surface> surface;

  ParameterCurve(UvCurve curve, Surface surface);
  ParameterCurve(UvCurve curve, Box<Surface> surface);
  ParameterCurve(const ParameterCurve& other);
  ParameterCurve(ParameterCurve&& other);
  ParameterCurve& operator=(const ParameterCurve& other);
  ParameterCurve& operator=(ParameterCurve&& other) noexcept;
  ~ParameterCurve();

  Point3 evaluate(double t) const;
  Vector3 derivative(double t) const;
};

// The intersection of two surfaces, defined implicitly: its point at t lies
// on both surfaces, guided by the leader's point at t. Its parameter range,
// start and end are the leader's. The boundaries are carried along (copied,
// reversed and split with the leader) but not read by the evaluation.
struct IntersectionCurve {
  // Each with the identity number that the curve's memo of found points is
  // keyed by; they change only through IdentifiedSurface::modify.
  IdentifiedSurface surface0;
  IdentifiedSurface surface1;
  Box<Curve> leader;
  // Held on the heap: a curve record has the room of its largest kind.
  OptionalBox<ParameterCurve> boundary0;
  OptionalBox<ParameterCurve> boundary1;

  IntersectionCurve(Surface surface0, Surface surface1, Curve leader,
                    std::optional<ParameterCurve> boundary0 = std::nullopt,
                    std::optional<ParameterCurve> boundary1 = std::nullopt);
  IntersectionCurve(const IntersectionCurve& other);
  IntersectionCurve(IntersectionCurve&& other);
  IntersectionCurve& operator=(const IntersectionCurve& other);
  IntersectionCurve& operator=(IntersectionCurve&& other) noexcept;
  ~IntersectionCurve();

  // Within 1e-6 of a bounded end of the leader's range: the leader's point
  // at that end, exactly. Elsewhere the point of both surfaces in the plane
  // through the leader's point normal to its tangent, else the foot of the
  // leader's point on the intersection, else the leader's point itself
  // (intersection_curve.hpp).
  Point3 evaluate(double t) const;
  // The tangent of both surfaces at the point found for t, scaled so that
  // its component along the leader's tangent follows the leader; the
  // leader's first derivative where no point is found, where the surfaces
  // touch, or where the leader crosses the intersection.
  Vector3 derivative(double t) const;
  // Entries 0 … n at the point found for t; the leader's where no point is
  // found, with entry 0 the found point where the surfaces touch or the
  // recursion has no solution.
  core::CurveDerivatives<Vector3> derivatives(std::size_t n, double t) const;
};

// The record name under which intersection curves are stored.
using SurfaceCurve = IntersectionCurve;

struct Curve {
  using Kind = std::variant<Line<Point3>, BsplineCurve<Point3>, NurbsCurve<Vector4>,
                            ParameterCurve, IntersectionCurve>;
  Kind kind;

  template <class K>
    requires std::constructible_from<Kind, K&&>
  Curve(K&& k) : kind(std::forward<K>(k)) {}

  Point3 evaluate(double t) const;
  Vector3 derivative(double t) const;
  Vector3 second_derivative(double t) const;
  // The n-th derivative (n ≥ 1; n = 0 gives the point as a vector).
  Vector3 nth_derivative(std::size_t n, double t) const;
  // Entries 0 … n (n ≤ 31): the point, then the derivatives.
  core::CurveDerivatives<Vector3> derivatives(std::size_t n, double t) const;

  // Both ends; stops with "Parameter range is unbounded." when one is open.
  std::pair<double, double> parameter_range() const;
  // Follows leaders to a curve of another kind; two closed ends for every
  // kind of today.
  ParameterBounds parameter_bounds() const;
  Point3 start_point() const;
  Point3 end_point() const;

  // The rational B-spline form used by writers of curves that have none of
  // their own: a line or B-spline exactly (weights 1), a NURBS as a copy, an
  // intersection curve through its leader, a parameter curve as the degree-1
  // polyline through 17 points evenly spaced in its parameter, on [0, 1].
  NurbsCurve<Vector4> to_nurbs_curve() const;
};

}  // namespace vantorel::kernel::geometry
