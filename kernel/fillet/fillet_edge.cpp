/*
 * Guards points and curves with mutexes and builds, splits and measures edges on top of them.
 * Readers take a private copy under the lock and evaluate that copy afterwards, so a concurrent
 * replacement cannot change a measurement halfway through. Splitting goes from a range check on
 * one copy to a cut of that same copy, which yields two edges with curve handles of their own.
 */
#include "kernel/fillet/fillet_edge.hpp"

#include "base/panic.hpp"
#include "kernel/fillet/curve_distance.hpp"

namespace vantorel::kernel::fillet {
namespace {

constexpr double kInsideMargin = 1e-6;

}  // namespace

Point3 FilletVertex::point() const {
  std::lock_guard lock(mutex_);
  return point_;
}

void FilletVertex::set_point(const Point3& point) {
  std::lock_guard lock(mutex_);
  point_ = point;
}

VertexHandle make_vertex(const Point3& point) { return std::make_shared<FilletVertex>(point); }

FilletCurve LockedCurve::copy() const {
  std::lock_guard lock(mutex_);
  return curve_;
}

FilletCurve LockedCurve::copy_oriented(bool orientation) const {
  std::lock_guard lock(mutex_);
  // The return value is built before the guard is released, so the reversal also runs under the
  // lock.
  return orientation ? curve_ : curve_.inverse();
}

void LockedCurve::replace(FilletCurve curve) {
  std::lock_guard lock(mutex_);
  curve_ = std::move(curve);
}

SharedCurve share_curve(FilletCurve curve) {
  return std::make_shared<LockedCurve>(std::move(curve));
}

Edge Edge::make(VertexHandle start, VertexHandle end, SharedCurve curve) {
  // This compares handles, not positions: two distinct vertices at the same point are accepted.
  if (start == end) base::panic("Edge::new: front and back vertices must differ");
  return Edge(std::move(start), std::move(end), std::move(curve));
}

std::array<Edge, 2> Edge::cut(const VertexHandle& vertex, FilletCurve curve, double t) const {
  // The call leaves the part before t in curve and returns the rest, so it must come before curve
  // is moved from.
  FilletCurve after = curve.cut(t);
  Edge first = make(start_, vertex, share_curve(std::move(curve)));
  Edge second = make(vertex, end_, share_curve(std::move(after)));
  // make always yields a forward edge, so the flag has to be copied onto both halves.
  first.orientation_ = orientation_;
  second.orientation_ = orientation_;
  if (orientation_) return {std::move(first), std::move(second)};
  return {std::move(second), std::move(first)};
}

Vector3 oriented_edge_end_tangent(const SharedCurve& curve, bool orientation, bool at_start) {
  const FilletCurve c = curve->copy_oriented(orientation);
  const auto [a, b] = c.parameter_range();
  const Vector3 d = c.derivative(at_start ? a : b);
  const Vector3 unit = d / magnitude(d);
  return at_start ? unit : -unit;
}

double edge_junction_tangent_cosine(const SharedCurve& a, bool a_orientation, const SharedCurve& b,
                                    bool b_orientation) {
  // The first lock is released before the second is taken, so a and b may be the same handle.
  const FilletCurve ca = a->copy_oriented(a_orientation);
  const FilletCurve cb = b->copy_oriented(b_orientation);
  const Vector3 ta = ca.derivative(ca.parameter_range().second);
  const Vector3 tb = cb.derivative(cb.parameter_range().first);
  return dot(ta / magnitude(ta), tb / magnitude(tb));
}

double curve_polyline_length(const SharedCurve& curve, std::size_t n) {
  if (n == 0) return 0.0;
  const FilletCurve c = curve->copy();
  const auto [a, b] = c.parameter_range();
  const double steps = static_cast<double>(n);
  Point3 previous = c.evaluate(a);
  double length = 0.0;
  for (std::size_t i = 1; i <= n; ++i) {
    // Over [0, 1] with n = 4 the points fall at 0, 0.25, 0.5, 0.75 and 1.
    const double t =
        i < n ? a + static_cast<double>(i) * (b - a) / steps : a + (b - a) * steps / steps;
    const Point3 p = c.evaluate(t);
    length += distance(previous, p);
    previous = p;
  }
  return length;
}

bool passes_near_edge_vertices(const FilletCurve& curve, double epsilon, const Edge& edge) {
  // epsilon is a squared distance: 1e-6 admits points nearer than 1e-3.
  if (!(min_squared_distance_to_point(curve, edge.front()->point()) < epsilon)) return false;
  return min_squared_distance_to_point(curve, edge.back()->point()) < epsilon;
}

std::optional<std::array<Edge, 2>> cut_edge_inside(const Edge& edge, const VertexHandle& vertex,
                                                   double t) {
  FilletCurve curve = edge.curve()->copy();
  double lower = kInsideMargin, upper = 0.999999;
  if (const auto* c = std::get_if<RationalCurve>(&curve.kind)) {
    lower = c->knot_vec().front() + kInsideMargin;
    upper = c->knot_vec().back() - kInsideMargin;
  }
  // t is a parameter of the stored curve, whichever way the edge is walked; with knots from 0 to 2
  // it may run from 1e-6 to 1.999999.
  if (!(t >= lower && t <= upper)) return std::nullopt;
  return edge.cut(vertex, std::move(curve), t);
}

}  // namespace vantorel::kernel::fillet
