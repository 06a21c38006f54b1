/*
 * Measures oriented edges and splits them at a parameter. The tangent functions first orient a
 * copy of the curve by the edge's flag, so start and end mean the walking direction, while the
 * cuts work in the curve's own direction and restore the edge's orientation last. cut_edge_inside
 * guards the range and then hands over to cut_edge, which does no range check itself.
 */
#include "kernel/fillet/shell/fillet_edge.hpp"

#include "kernel/fillet/geometry/curve_distance.hpp"
#include "kernel/fillet/geometry/tolerances.hpp"

namespace vantorel::kernel::fillet {

std::array<Edge, 2> cut_edge(const Edge& edge, const Vertex& vertex, FilletCurve curve, double t) {
  // cut leaves the part before t in curve and returns the rest, so it must run before curve is
  // moved into the first edge.
  FilletCurve after = curve.cut(t);
  const auto& [start, end] = edge.vertices();
  Edge first(start, vertex, SharedCurve(std::move(curve)));
  Edge second(vertex, end, SharedCurve(std::move(after)));
  if (edge.orientation()) return {std::move(first), std::move(second)};
  // Inverting both parts also swaps their order: a reversed edge is walked from the curve's end,
  // so the part after t comes first.
  return {second.inverse(), first.inverse()};
}

Vector3 oriented_edge_end_tangent(const SharedCurve& curve, bool orientation, bool at_start) {
  const FilletCurve c = oriented_curve(curve, orientation);
  const auto [a, b] = c.parameter_range();
  const Vector3 d = c.derivative(at_start ? a : b);
  const Vector3 unit = d / magnitude(d);
  return at_start ? unit : -unit;
}

double edge_junction_tangent_cosine(const SharedCurve& a, bool a_orientation, const SharedCurve& b,
                                    bool b_orientation) {
  const FilletCurve ca = oriented_curve(a, a_orientation);
  const FilletCurve cb = oriented_curve(b, b_orientation);
  const Vector3 ta = ca.derivative(ca.parameter_range().second);
  const Vector3 tb = cb.derivative(cb.parameter_range().first);
  return dot(ta / magnitude(ta), tb / magnitude(tb));
}

double curve_polyline_length(const SharedCurve& curve, std::size_t n) {
  if (n == 0) return 0.0;
  const FilletCurve c = curve.get();
  const auto [a, b] = c.parameter_range();
  const double steps = static_cast<double>(n);
  Point3 previous = c.evaluate(a);
  double length = 0.0;
  for (std::size_t i = 1; i <= n; ++i) {
    const double t =
        i < n ? a + static_cast<double>(i) * (b - a) / steps : a + (b - a) * steps / steps;
    const Point3 p = c.evaluate(t);
    length += distance(previous, p);
    previous = p;
  }
  return length;
}

bool passes_near_edge_vertices(const FilletCurve& curve, double epsilon, const Edge& edge) {
  // epsilon is a squared distance: 1e-3 lets a vertex lie about 0.0316 away. The negated
  // comparison also rejects a distance that is not a number.
  if (!(min_squared_distance_to_point(curve, edge.front().point()) < epsilon)) return false;
  return min_squared_distance_to_point(curve, edge.back().point()) < epsilon;
}

std::optional<std::array<Edge, 2>> cut_edge_inside(const Edge& edge, const Vertex& vertex,
                                                   double t) {
  FilletCurve curve = edge.curve();
  double lower = kInsideMargin, upper = kInsideUnitEnd;
  if (const auto* c = std::get_if<RationalCurve>(&curve.kind)) {
    // A rational curve's range comes from its knots: knots from 0 to 2 admit t from 1e-6 to
    // 1.999999.
    lower = c->knot_vec().front() + kInsideMargin;
    upper = c->knot_vec().back() - kInsideMargin;
  }
  // Written as a negated conjunction so that a NaN t, which fails both comparisons, is refused.
  if (!(t >= lower && t <= upper)) return std::nullopt;
  return cut_edge(edge, vertex, std::move(curve), t);
}

}  // namespace vantorel::kernel::fillet
