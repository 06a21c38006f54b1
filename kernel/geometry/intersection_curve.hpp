#pragma once
// Surface–surface intersection curves: bringing a point onto two surfaces at
// once, and the points and derivatives of a curve defined by two surfaces and
// a leader whose parameter it borrows.
//
// Two searches, for model surfaces and for pairs of rational surfaces (the
// fillet engine's); imported surfaces have theirs in
// step_intersection_search.hpp. Both start from the hints, or from each
// surface's nearest-point search without a hint, and run at most trials + 1
// Newton steps; neither clamps the parameters. A failure is an absent result.
//   intersection_point_in_plane   the point whose midpoint lies in the plane
//                                 through `point` with normal `direction`
//   nearest_intersection_point    the foot of `point` on the intersection
// Where the start points already agree with `point` (and lie on the line of
// both tangent planes) the answer is `point` itself with the start
// parameters.
#include <cstddef>
#include <optional>
#include <span>
#include <variant>

#include "kernel/core/derivatives.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/nurbs_curve.hpp"
#include "kernel/geometry/nurbs_surface.hpp"

namespace vantorel::kernel::geometry {

// A point on both surfaces with its parameters on each.
struct IntersectionPoint {
  Point2 parameter0;
  Point3 point;
  Point2 parameter1;

  friend bool operator==(const IntersectionPoint&, const IntersectionPoint&) = default;
};

// The trial count of every curve evaluation and derivative.
inline constexpr std::size_t kIntersectionTrials = 100;

std::optional<IntersectionPoint> intersection_point_in_plane(
    const Surface& surface0, std::optional<Point2> hint0, const Surface& surface1,
    std::optional<Point2> hint1, const Point3& point, const Vector3& direction, std::size_t trials);
std::optional<IntersectionPoint> nearest_intersection_point(
    const Surface& surface0, const Surface& surface1, const Point3& point, std::size_t trials,
    std::optional<Point2> hint0 = std::nullopt, std::optional<Point2> hint1 = std::nullopt);

// `found` (a point of both surfaces with its parameters on each, as the
// searches above give it) carried onto both surfaces to rounding by at most
// `steps` Newton steps, its midpoint held in the plane through found.point
// with normal `direction`; none where the steps do not bring the two surface
// points nearer or move the point farther than the searches' tolerance.
// A start within 1e-6 of both surfaces is the searches' answer as it stands:
// callers that build exact curves or measures through their points refine
// it. Each step squares the distance; kIntersectionRefineSteps take 1e-6 to
// rounding with steps to spare.
inline constexpr std::size_t kIntersectionRefineSteps = 4;
std::optional<IntersectionPoint> refined_intersection_point(const Surface& surface0,
                                                            const Surface& surface1,
                                                            const IntersectionPoint& found,
                                                            const Vector3& direction, std::size_t steps);

// A hinted start of the plane search on one surface, with the surface point
// there when the caller has evaluated it already (surface.evaluate(uv) bit
// for bit; the search evaluates it otherwise).
struct PlaneSearchStart {
  Point2 uv;
  std::optional<Point3> point;
};

// intersection_point_in_plane from the starts' parameters as hints: the same
// answer, without evaluating the points the starts carry again.
std::optional<IntersectionPoint> intersection_point_in_plane(
    const Surface& surface0, const PlaneSearchStart& start0, const Surface& surface1,
    const PlaneSearchStart& start1, const Point3& point, const Vector3& direction,
    std::size_t trials);

// The rational family: a start without hint is the 51 × 51 presearch over
// the surface's parameter rectangle refined by its own foot-point search.
std::optional<IntersectionPoint> intersection_point_in_plane(
    const NurbsSurface& surface0, std::optional<Point2> hint0, const NurbsSurface& surface1,
    std::optional<Point2> hint1, const Point3& point, const Vector3& direction, std::size_t trials);
std::optional<IntersectionPoint> nearest_intersection_point(
    const NurbsSurface& surface0, const NurbsSurface& surface1, const Point3& point,
    std::size_t trials, std::optional<Point2> hint0 = std::nullopt,
    std::optional<Point2> hint1 = std::nullopt);

// The first derivative of an intersection curve at its point `point`, from
// the unit normals there and the leader's derivatives 0 … 2 at the same
// parameter: k·(n₀ × n₁) with k = (L′·L′ − L″·(point − L)) / (L′·(n₀ × n₁)).
// None where the surfaces touch (|n₀ × n₁| < 10·1e-6) and where the leader's
// tangent lies in the plane of the normals (k not finite).
std::optional<Vector3> intersection_tangent(const Vector3& normal0, const Vector3& normal1,
                                            const Point3& point,
                                            const core::CurveDerivatives<Vector3>& leader);

// The derivatives 0 … n of the intersection curve at a found point `at`,
// from the leader's derivatives at the same parameter (at least up to order
// n + 1, else a stop). None where the surfaces touch (|n₀ × n₁| < 10·1e-6),
// where the leader's tangent lies in the plane of the two normals, or where a
// surface's partials are parallel: the caller then falls back to the leader.
std::optional<core::CurveDerivatives<Vector3>> intersection_derivatives_at(
    const NurbsSurface& surface0, const NurbsSurface& surface1, const IntersectionPoint& at,
    const core::CurveDerivatives<Vector3>& leader, std::size_t n);

// ---- the model intersection curve (the bodies of IntersectionCurve's
// evaluate, derivative and derivatives)

// Within 1e-6 of a bounded end of the leader's range (both ends bounded):
// the leader's end point. Otherwise the point in the leader's normal plane,
// else the foot of the leader's point, else the leader's point.
Point3 intersection_curve_point(const IntersectionCurve& curve, double t);
// The same point carried onto both surfaces to rounding where the search
// took the leader's point as it stood (refined_intersection_point, at most
// kIntersectionRefineSteps steps): for measures that integrate along the
// curve's points, which a point 1e-6 off both surfaces leaves 1e-9 of a
// volume off.
Point3 intersection_curve_refined_point(const IntersectionCurve& curve, double t);
// The same point found to rounding where the two surfaces have a closed
// form of their crossing (a plane or a swept cylinder met by a swept
// cylinder, extrusion_crossing.hpp), else intersection_curve_point's. It
// lies within the general search's convergence tolerance of the curve's
// point, for a fraction of the work: for callers that judge the curve's
// shape from its points (is it an arc?), not for the curve's own points,
// which stored bodies and their measured figures were made from.
Point3 intersection_curve_crossing(const IntersectionCurve& curve, double t);
// intersection_curve_crossing at each of `ts` (out[i] at ts[i]), the closed
// form's search for each started from the crossing found before it, a
// neighbour's when the parameters run in order, in place of a scan of the
// curve: the same crossings to rounding, for fewer Newton steps. A start
// that does not settle falls back to intersection_curve_crossing's.
// `out` is at least as long as `ts`.
void intersection_curve_crossings(const IntersectionCurve& curve, std::span<const double> ts,
                                  std::span<Point3> out);
// Whether intersection_curve_crossing finds the curve's points in a closed
// form (to rounding) rather than by the general search (within its
// convergence tolerance).
bool has_closed_form_crossing(const IntersectionCurve& curve);
// k·(n₀ × n₁) at the found point, k making the component along the leader's
// tangent follow the leader; the leader's first derivative where no point is
// found, where the surfaces touch, or where the leader runs perpendicular to
// the intersection.
Vector3 intersection_curve_derivative(const IntersectionCurve& curve, double t);
// Entries 0 … n. Without a point the leader's; where the surfaces touch or
// the recursion has no solution the leader's with entry 0 the found point.
core::CurveDerivatives<Vector3> intersection_curve_derivatives(const IntersectionCurve& curve,
                                                               std::size_t n, double t);

// ---- construction from the boolean pipeline's intersection curves

// A boundary of an intersection: a plane curve on a surface.
struct IntersectionBoundaryRecord {
  std::variant<Line<Point2>, BsplineCurve<Point2>, NurbsCurve<Vector3>> curve;
  Surface surface;
};

// An intersection as the boolean pipeline hands it over: the two surfaces,
// the polyline leader (a degree-1 B-spline) and optional boundaries.
struct IntersectionCurveRecord {
  Surface surface0;
  Surface surface1;
  BsplineCurve<Point3> leader;
  std::optional<IntersectionBoundaryRecord> boundary0;
  std::optional<IntersectionBoundaryRecord> boundary1;
};

ParameterCurve parameter_curve_from_boundary_record(IntersectionBoundaryRecord record);
// A Curve of the IntersectionCurve kind; never fails.
Curve curve_from_intersection_record(IntersectionCurveRecord record);

}  // namespace vantorel::kernel::geometry
