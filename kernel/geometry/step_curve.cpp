// Imported curves: ranges, end points, points and first and second
// derivatives. Surface-curve wrappers are followed in a loop; the
// intersection-curve kind delegates to step_intersection_curve.hpp.
//
// Notation for rational curves: H, H′, H″ are the homogeneous point and its
// derivatives, w, w′, w″ their weight components.
#include <array>
#include <numbers>

#include "kernel/geometry/step_geometry_impl.hpp"
#include "kernel/geometry/step_intersection_curve.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry::step_geometry {

using detail::Overloaded;

// ------------------------------------------------------------ construction

StepParameterCurve::StepParameterCurve(UvCurve curve_, Surface surface_)
    : curve(std::move(curve_)), surface(std::move(surface_)) {}

AssociatedGeometry::AssociatedGeometry(std::optional<UvCurve> pcurve_, Surface surface_)
    : pcurve(std::move(pcurve_)), surface(std::move(surface_)) {}

SurfaceCurve::SurfaceCurve(SurfaceCurveEntityKind kind_, Curve curve_3d_,
                           std::vector<AssociatedGeometry> associated_geometry_,
                           PreferredSurfaceCurveRepresentation master_representation_)
    : kind(kind_),
      curve_3d(std::move(curve_3d_)),
      associated_geometry(std::move(associated_geometry_)),
      master_representation(master_representation_) {}

IntersectionCurve::IntersectionCurve(Surface surface0_, Surface surface1_, Curve leader_)
    : surface0(std::move(surface0_)), surface1(std::move(surface1_)), leader(std::move(leader_)) {}

// Follows the chain of leaders in a loop, so a long run of nested intersection curves does not
// deepen the call stack. Both surfaces are compared at each level, in order: the same pair
// exchanged counts as different.
bool operator==(const IntersectionCurve& a, const IntersectionCurve& b) {
  const IntersectionCurve* x = &a;
  const IntersectionCurve* y = &b;
  while (true) {
    if (!(*x->surface0 == *y->surface0) || !(*x->surface1 == *y->surface1)) return false;
    const auto* next_x = std::get_if<IntersectionCurve>(&x->leader->kind);
    const auto* next_y = std::get_if<IntersectionCurve>(&y->leader->kind);
    // The chain has ended on at least one side, so the general curve comparison decides the rest.
    if (next_x == nullptr || next_y == nullptr) return *x->leader == *y->leader;
    x = next_x;
    y = next_y;
  }
}

// ------------------------------------------------------------ kind, ranges

std::string_view Curve::kind_label() const {
  // Indexed by the position of the alternative in Kind, so the labels must stand in the same
  // order. The assertion below checks the number of labels, not their order: a new kind needs its
  // label at the matching place.
  static constexpr std::array<std::string_view, 8> kLabels = {
      "Line",       "Polyline",     "Conic",         "BsplineCurve", "StepParameterCurve",
      "SurfaceCurve", "IntersectionCurve", "NurbsCurve"};
  static_assert(std::variant_size_v<Kind> == kLabels.size());
  return kLabels[kind.index()];
}

// Every kind that carries its own range reports it closed at both ends.
ParameterBounds Curve::parameter_bounds() const {
  const auto closed = [](std::pair<double, double> r) {
    return ParameterBounds{ParameterBound::included(r.first), ParameterBound::included(r.second)};
  };
  // Surface and intersection curves take the range of the curve they wrap.
  const Curve* c = this;
  // Wrappers may be nested in any mix, so the loop runs until it meets a curve with a range of its
  // own. Unlike the unwrapping used for evaluation, it also goes through intersection curves to
  // their leader. The pointer refers to curves held by this one, so nothing is copied.
  while (true) {
    if (const auto* sc = std::get_if<SurfaceCurve>(&c->kind)) {
      c = &*sc->curve_3d;
    } else if (const auto* ic = std::get_if<IntersectionCurve>(&c->kind)) {
      c = &*ic->leader;
    } else {
      break;
    }
  }
  return std::visit(
      Overloaded{
          [&](const Line<Point3>&) { return closed({0.0, 1.0}); },
          [&](const Polyline<Point3>& l) {
            // One unit of parameter per segment: four points give 0 to 3. The count is converted
            // before 1 is taken off, so an empty list gives −1 as its end and not a wrapped
            // unsigned number.
            return closed({0.0, static_cast<double>(l.points.size()) - 1.0});
          },
          [&](const Conic& k) { return closed(k.entity.range); },
          [&](const BsplineCurve<Point3>& k) { return closed(detail::bspline_range(k)); },
          [&](const StepParameterCurve& k) { return closed(k.curve.parameter_range()); },
          // the domain (knot[p], knot[n]): an unclamped curve ends there
          [&](const NurbsCurve<Vector4>& k) { return closed(detail::bspline_range(k)); },
          [&](const auto&) -> ParameterBounds {  // wrappers were followed above
            return {ParameterBound::unbounded(), ParameterBound::unbounded()};
          },
      },
      c->kind);
}

std::pair<double, double> Curve::parameter_range() const {
  const auto [start, end] = parameter_bounds();
  // A pair of plain numbers cannot express a missing bound, so an open side stops the operation.
  if (!start.is_bounded() || !end.is_bounded()) detail::panic_unbounded();
  return {start.value, end.value};
}

// Checks its own side alone, so an unbounded end would not prevent asking for the start point.
Point3 Curve::start_point() const {
  const ParameterBound start = parameter_bounds().first;
  if (!start.is_bounded()) detail::panic_unbounded();
  return evaluate(start.value);
}

Point3 Curve::end_point() const {
  const ParameterBound end = parameter_bounds().second;
  if (!end.is_bounded()) detail::panic_unbounded();
  return evaluate(end.value);
}

// ------------------------------------------------------ points, derivatives

Point3 Curve::evaluate(double t) const {
  // The visit runs on the curve inside any surface-curve wrappers, so the SurfaceCurve branch is
  // there to make the visitor complete. An intersection curve is not replaced by its leader here;
  // its point is computed from the whole record.
  return std::visit(
      Overloaded{
          [&](const Line<Point3>& l) { return l.p0 + (l.p1 - l.p0) * t; },
          [&](const Polyline<Point3>& l) { return detail::polyline_point(l.points, t); },
          [&](const Conic& k) { return detail::conic_point(k, t); },
          [&](const BsplineCurve<Point3>& k) {
            return Point3::from_vec(k.derivative_of_order(0, t));
          },
          [&](const StepParameterCurve& k) {
            // The plane curve gives (u, v) first, and the surface then maps it to space.
            const Point2 uv = k.curve.evaluate(t);
            return k.surface->evaluate(uv.x, uv.y);
          },
          [&](const SurfaceCurve&) { return Point3::origin(); },  // unwrapped below
          [&](const IntersectionCurve& k) { return intersection_curve_point(k, t); },
          [&](const NurbsCurve<Vector4>& k) { return core::to_point(detail::homogeneous(k, 0, t)); },
      },
      detail::unwrap_surface_curves(*this).kind);
}

Vector3 Curve::derivative(double t) const {
  return std::visit(
      Overloaded{
          [&](const Line<Point3>& l) { return l.p1 - l.p0; },
          [&](const Polyline<Point3>& l) { return detail::polyline_tangent(l.points, t); },
          [&](const Conic& k) { return detail::conic_derivative(k, 1, t); },
          [&](const BsplineCurve<Point3>& k) { return k.derivative_of_order(1, t); },
          [&](const StepParameterCurve& k) {
            return parameter_curve_derivative_n(k.curve, *k.surface, 1, t);
          },
          [&](const SurfaceCurve&) { return Vector3::zero(); },  // unwrapped below
          [&](const IntersectionCurve& k) { return intersection_curve_derivative(k, t); },
          [&](const NurbsCurve<Vector4>& k) {
            // Quotient rule for C = H/w: C′ = (H′w − Hw′)/w². With H = 1 and w = 1 + t at t = 0
            // this is (0·1 − 1·1)/1 = −1. The weight must not be zero at t.
            const Vector4 h0 = detail::homogeneous(k, 0, t);
            const Vector4 h1 = detail::homogeneous(k, 1, t);
            return (h1.truncate() * h0.w - h0.truncate() * h1.w) / (h0.w * h0.w);
          },
      },
      detail::unwrap_surface_curves(*this).kind);
}

// Lines and polylines answer zero everywhere; for a polyline that includes its vertices, where the
// tangent changes.
Vector3 Curve::second_derivative(double t) const {
  return std::visit(
      Overloaded{
          [&](const Line<Point3>&) { return Vector3::zero(); },
          [&](const Polyline<Point3>&) { return Vector3::zero(); },
          [&](const Conic& k) { return detail::conic_derivative(k, 2, t); },
          [&](const BsplineCurve<Point3>& k) { return k.derivative_of_order(2, t); },
          [&](const StepParameterCurve& k) {
            return parameter_curve_derivative_n(k.curve, *k.surface, 2, t);
          },
          [&](const SurfaceCurve&) { return Vector3::zero(); },  // unwrapped below
          [&](const IntersectionCurve& k) {
            // The derivatives of an intersection curve come as an array, so orders up to 2 are
            // computed and the last one is picked.
            return detail::held_entry(intersection_curve_derivatives(k, 2, t), 2);
          },
          [&](const NurbsCurve<Vector4>& k) {
            // The quotient rule applied twice: C″ = H″/w − 2w′H′/w² + H(2w′²/w³ − w″/w²). With H =
            // 1 and w = 1 + t at t = 0, w′ is 1 and w″ is 0, which leaves 2, the second derivative
            // of 1/(1 + t).
            const Vector4 h0 = detail::homogeneous(k, 0, t);
            const Vector4 h1 = detail::homogeneous(k, 1, t);
            const Vector4 h2 = detail::homogeneous(k, 2, t);
            const double w = h0.w, w1 = h1.w, w2 = h2.w;
            return h0.truncate() * (2.0 * w1 * w1 / (w * w * w) - w2 / (w * w)) + h2.truncate() / w -
                   h1.truncate() * (2.0 * w1 / (w * w));
          },
      },
      detail::unwrap_surface_curves(*this).kind);
}

// Decided by the kind of conic, not by its range, so a short elliptic arc also counts as periodic.
// Surface-curve wrappers are looked through; an intersection curve answers false whatever its
// leader is.
bool Curve::is_periodic() const {
  const auto* conic = std::get_if<Conic>(&detail::unwrap_surface_curves(*this).kind);
  return conic != nullptr && conic->entity.curve == ConicKind::Ellipse;
}

// Gives the direction of (x, y) as an angle from 0 up to, but not including, a whole turn.
std::optional<double> polar_angle(double x, double y) {
  const double r = std::fabs(std::sqrt(x * x + y * y));
  // This close to the origin the direction has no meaning, so the caller gets nothing and must
  // choose an angle itself.
  if (r <= kPointTolerance) return std::nullopt;
  constexpr double kTurn = 2.0 * std::numbers::pi;
  double a = std::atan2(y, x);
  // The arctangent lies between −π and π, and the lower half is moved up by a turn: (0, −1) gives
  // −π/2 and then 3π/2 ≈ 4.712.
  if (a < 0.0) a += kTurn;
  // A tiny negative angle rounds up to a whole turn.
  if (a >= kTurn) a = 0.0;
  return a;
}

}  // namespace vantorel::kernel::geometry::step_geometry
