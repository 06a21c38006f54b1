/*
 * Three free functions that share no state: a secant search along a fillet curve, an interpolation
 * that solves one linear system per coordinate, and a filtered advance of a wire walk. Failure
 * comes back as a value: the search keeps its last parameter beside a false flag, the other two
 * return nothing. Only the walk is changed in place, so successive calls on it continue where the
 * last one stopped.
 */
#include "kernel/fillet/surfaces/fillet_utilities.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/fillet/geometry/tolerances.hpp"
#include "kernel/geometry/collocation.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::fillet {

using geometry::KnotVec;

namespace {

constexpr int kSecantSteps = 50;

}  // namespace

PlaneCrossing curve_plane_crossing(const FilletCurve& curve, const Point3& o, const Vector3& n,
                                   double t0, double s) {
  // Signed distance to the plane times |n|, so a longer n makes the fixed tolerance below
  // stricter.
  const auto f = [&](double t) { return core::dot(curve.evaluate(t) - o, n); };
  const double epsilon = kPlaneCrossingShare * (core::magnitude(o.to_vec()) + 1.0);
  double ta = t0;
  double tb = t0 + 0.001 * s;
  double fa = f(ta);
  double fb = f(tb);
  for (int step = 0; step < kSecantSteps; ++step) {
    // Tested before the flat-secant exit, so two iterates that both lie on the plane count as
    // found. A NaN fb fails both tests and the loop simply runs out its steps.
    if (std::fabs(fb) <= epsilon) return {std::isfinite(tb), tb};
    if (std::fabs(fb - fa) < kSmallestNormal) return {false, tb};
    const double tc = tb - (tb - ta) * fb / (fb - fa);
    ta = tb;
    fa = fb;
    tb = tc;
    fb = f(tc);
  }
  return {false, tb};
}

std::optional<RationalCurve> interpolate_through_points(const std::vector<Point3>& points) {
  const std::size_t n = points.size();
  if (n == 0) return std::nullopt;
  std::vector<double> t(n, 0.0);
  if (n > 1) {
    double total = 0.0;
    for (std::size_t i = 0; i + 1 < n; ++i) total += core::distance(points[i + 1], points[i]);
    // The negated comparison also refuses a NaN total, which a plain total <= 0.0 would let
    // through.
    if (!(total > 0.0) || !std::isfinite(total)) return std::nullopt;
    for (std::size_t i = 1; i < n; ++i)
      t[i] = t[i - 1] + core::distance(points[i], points[i - 1]) / total;
  }
  const std::size_t p = std::min<std::size_t>(n - 1, 3);
  std::vector<double> knots(p + 1, 0.0);
  // Gives n − p − 1 interior knots, so n + p + 1 in all. Five points at degree 3 give one: (t1 +
  // t2 + t3)/3.
  for (std::size_t i = 1; i + p < n; ++i) {
    double sum = 0.0;
    for (std::size_t j = i; j < i + p; ++j) sum += t[j];
    knots.push_back(sum / static_cast<double>(p));
  }
  knots.insert(knots.end(), p + 1, 1.0);
  auto knot_vec = KnotVec::try_from_vec(std::move(knots));
  if (!knot_vec) return std::nullopt;

  auto rows = geometry::collocation_matrix(knot_vec.value(), p, t);
  if (!rows) return std::nullopt;
  std::vector<Vector4> control(n, Vector4{0.0, 0.0, 0.0, 1.0});
  for (std::size_t c = 0; c < 3; ++c) {
    // Each coordinate appends its own right-hand column, so it needs a fresh copy of the matrix; w
    // is not solved for and stays 1.
    std::vector<std::vector<double>> system = rows.value();
    for (std::size_t k = 0; k < n; ++k) system[k].push_back(points[k][c]);
    const auto solution = geometry::gaussian_elimination(system, n);
    if (!solution) return std::nullopt;
    for (std::size_t j = 0; j < n; ++j) control[j][c] = (*solution)[j];
  }
  auto curve = RationalCurve::try_new(std::move(knot_vec).value(), std::move(control));
  if (!curve) return std::nullopt;
  return std::move(curve).value();
}

std::optional<Edge> find_wire_edge_at_vertex(WireWalk& walk, std::optional<EdgeId> skip,
                                             const Vertex& vertex) {
  while (std::optional<Edge> e = walk.next()) {
    if (skip && e->id() == *skip) continue;
    const auto& [first, second] = e->vertices();
    if (first.id() == vertex.id() || second.id() == vertex.id()) return e;
  }
  return std::nullopt;
}

}  // namespace vantorel::kernel::fillet
