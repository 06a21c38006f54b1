/*
 * Measures each selected edge against the room its radius demands and reports the one that falls
 * short by the largest proportion. The ends left open by the rest of the selection and the
 * tightest sampled bend together set how many radii of length an edge needs. Each edge is compared
 * with the others to find its neighbours, so the work grows with the square of the selection.
 * Nothing is modified.
 */
#include "kernel/fillet/entry/length_check.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "base/checked.hpp"
#include "kernel/fillet/geometry/tolerances.hpp"
#include "kernel/fillet/shell/fillet_edge.hpp"

namespace vantorel::kernel::fillet {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// min and max that take the other operand when one is NaN.
double min_ignoring_nan(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double max_ignoring_nan(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

// Whether another selected edge carries edge i on smoothly at one of its ends.
bool end_is_continued(std::span<const Edge> edges, std::size_t i, bool at_start) {
  const Edge& e = edges[i];
  const VertexId vertex = at_start ? e.front().id() : e.back().id();
  const Vector3 t_i = oriented_edge_end_tangent(e.curve_handle(), e.orientation(), at_start);
  const auto opposite = [&](const Edge& other, bool other_at_start) {
    const Vector3 t_j =
        oriented_edge_end_tangent(other.curve_handle(), other.orientation(), other_at_start);
    // Smooth continuation makes the two end tangents opposite: a straight run gives a dot product
    // of −1, a right-angled corner 0.
    return core::dot(t_i, t_j) < -kStrictTangency;
  };
  for (std::size_t j = 0; j < edges.size(); ++j) {
    if (j == i) continue;
    // Both ends of the other edge are tried, as it may run either way. A second entry of the same
    // edge does not count as a continuation: at the same end its tangent is equal, giving +1.
    if (edges[j].front().id() == vertex && opposite(edges[j], true)) return true;
    if (edges[j].back().id() == vertex && opposite(edges[j], false)) return true;
  }
  return false;
}

// The smallest circumradius of the 31 triples of consecutive points among
// 33 samples of the curve as stored; +∞ when every triple is straight.
double tightest_bend(const FilletCurve& curve) {
  const auto [t0, t1] = curve.parameter_range();
  std::vector<Point3> p;
  for (int s = 0; s <= 32; ++s) p.push_back(curve.evaluate(t0 + s * (t1 - t0) / 32.0));
  double m = kInfinity;
  for (std::size_t k = 0; k + 2 < p.size(); ++k) {
    const Vector3 d0 = p[k + 1] - p[k], d1 = p[k + 2] - p[k + 1];
    const double a = core::magnitude(d0), b = core::magnitude(d1);
    const double c = core::magnitude(p[k + 2] - p[k]);
    const double w = core::magnitude(core::cross(d0, d1));
    // Circumradius as the product of the sides over twice the cross product: sides 1, 1 and √2
    // with w = 1 give about 0.707. The comparison also catches repeated points, where w is 0 and
    // the division would fail.
    const double radius = w <= a * kStraightSine * b ? kInfinity : c * a * b / (2.0 * w);
    m = min_ignoring_nan(m, radius);
  }
  return m;
}

}  // namespace

base::Result<void, FilletError> check_fillet_edge_lengths(std::span<const Edge> edges,
                                                          std::span<const double> radii) {
  std::optional<FilletError::EdgeTooShort> kept;
  double kept_ratio = 0.0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const double r = base::checked_at(radii, i);
    const int k = (end_is_continued(edges, i, true) ? 0 : 1) + (end_is_continued(edges, i, false) ? 0 : 1);
    const double m = tightest_bend(edges[i].curve());
    const double length = curve_polyline_length(edges[i].curve_handle(), 16);
    // The check itself, for a radius x.
    const auto too_short = [&](double x) { return (m > x ? k : 2) * x > length; };
    if (m > r && k == 0) continue;
    if (!too_short(r)) continue;
    // A straight edge of length 2 with two open ends and r = 1.5 needs 3; L/k allows 1, so the
    // ratio is about 0.67. With k = 0 there is no end limit and the bend alone counts.
    const double m_prime = k > 0 ? min_ignoring_nan(length / k, m) : m;
    const double allowed = max_ignoring_nan(m_prime, length / 2.0);
    const double ratio = allowed / r;
    if (!kept || ratio < kept_ratio) {
      kept = FilletError::EdgeTooShort{i, length, allowed, !too_short(allowed)};
      kept_ratio = ratio;
    }
  }
  if (kept) return base::Err(FilletError(*kept));
  return base::Result<void, FilletError>::ok();
}

}  // namespace vantorel::kernel::fillet
