#pragma once
// Joining B-spline curves end to end.
//
// concat(first, second) makes one curve of two: the lower degree is raised
// to the higher, both curves are clamped, the knot vectors meet at the
// second curve's first knot (full multiplicity p + 1) and the control points
// follow each other, the common joint point standing twice. The second
// curve's parameter is neither shifted nor scaled, so the result runs over
// the first curve's knot range followed by the second's. Homogeneous control
// points are compared and joined as plain vectors, weights included.
//
// CurveCollector gathers the pieces of one curve, joining each new piece to
// the end of what it holds.
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/control_point.hpp"

namespace vantorel::kernel::geometry {

// The first curve's last knot and the second curve's first knot (after
// clamping) do not meet: back > front, or front − back > 1e-6.
struct ParameterGap {
  double back;
  double front;

  friend bool operator==(const ParameterGap&, const ParameterGap&) = default;
};

// The first curve's last control point and the second curve's first differ
// by more than 1e-6 in some coordinate (or a coordinate is NaN).
template <ControlPoint P>
struct PointGap {
  P end;
  P start;

  friend bool operator==(const PointGap&, const PointGap&) = default;
};

template <ControlPoint P>
using CurveJoinError = std::variant<ParameterGap, PointGap<P>>;

// "The end parameter 1 of the first curve is different from the start
// parameter 2 of the second curve." (plain numbers), or "The end point
// Point3 [1.0, 0.0, 0.0] of the first curve is different from the start
// point Point3 [2.0, 0.0, 0.0] of the second curve." (debug point texts).
template <ControlPoint P>
std::string to_string(const CurveJoinError<P>& error);

// The second curve appended to the first, as a new curve; both inputs are
// left unchanged whatever the outcome. A curve whose end knot is NaN cannot
// be clamped; joining it stops with "internal error: entered unreachable
// code".
template <ControlPoint P>
base::Result<BsplineCurve<P>, CurveJoinError<P>> concat(const BsplineCurve<P>& first,
                                                        const BsplineCurve<P>& second);

template <ControlPoint P>
class CurveCollector {
 public:
  CurveCollector() = default;

  // True while no curve has been received.
  bool is_singleton() const { return !curve_.has_value(); }
  // The first curve is copied in; every later one is joined to the end. A
  // failed join stops the operation with the join error's text and leaves
  // the collected curve as it was.
  void concat(const BsplineCurve<P>& curve);
  // The collected curve; an empty collector stops the operation with
  // "This curve collector is singleton.".
  BsplineCurve<P> unwrap() &&;

 private:
  std::optional<BsplineCurve<P>> curve_;
};

// Every collector's curve, in order; stops at the first empty collector.
template <ControlPoint P>
std::vector<BsplineCurve<P>> unwrap_all(std::vector<CurveCollector<P>> collectors);

// Removes, at every full-multiplicity joint of the v direction, one knot and
// the second of the two coinciding control columns, leaving an ordinary
// joint of multiplicity q (the v degree). A joint is an index i with
// q + 1 ≤ i < n_v where V[i − 1] ≠ V[i], more than q knots exactly equal to
// V[i] start at i, and in every row the points i − 1 and i agree within
// 1e-6 per coordinate. The shape is unchanged. Stops with the GeometryError
// text when the merged surface is refused by BsplineSurface::new.
template <ControlPoint P>
BsplineSurface<P> merge_duplicate_v_joints(BsplineSurface<P> surface);

#define VANTOREL_CURVE_JOIN_EXTERN(P)                                                         \
  extern template std::string to_string<P>(const CurveJoinError<P>&);                         \
  extern template base::Result<BsplineCurve<P>, CurveJoinError<P>> concat<P>(                 \
      const BsplineCurve<P>&, const BsplineCurve<P>&);                                        \
  extern template class CurveCollector<P>;                                                    \
  extern template std::vector<BsplineCurve<P>> unwrap_all<P>(std::vector<CurveCollector<P>>); \
  extern template BsplineSurface<P> merge_duplicate_v_joints<P>(BsplineSurface<P>);
VANTOREL_CURVE_JOIN_EXTERN(Point2)
VANTOREL_CURVE_JOIN_EXTERN(Point3)
VANTOREL_CURVE_JOIN_EXTERN(Vector2)
VANTOREL_CURVE_JOIN_EXTERN(Vector3)
VANTOREL_CURVE_JOIN_EXTERN(Vector4)
#undef VANTOREL_CURVE_JOIN_EXTERN

}  // namespace vantorel::kernel::geometry
