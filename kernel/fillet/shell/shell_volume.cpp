#include "kernel/fillet/shell/shell_volume.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "kernel/core/gauss_legendre.hpp"

namespace vantorel::kernel::fillet {
namespace {

constexpr std::size_t kQuadraturePoints = 16;
constexpr std::size_t kSearchTrials = 100;

struct GaussLegendre {
  std::array<double, kQuadraturePoints> nodes{}, weights{};
  GaussLegendre() {
    const core::GaussLegendreRule rule = core::gauss_legendre_rule(kQuadraturePoints);
    std::copy(rule.nodes.begin(), rule.nodes.end(), nodes.begin());
    std::copy(rule.weights.begin(), rule.weights.end(), weights.begin());
  }
};

const GaussLegendre& gauss_legendre() {
  static const GaussLegendre rule;
  return rule;
}

double flux_density(const NurbsSurface& s, double u, double v) {
  const auto d = s.first_derivatives(u, v);
  return dot(d.point, cross(d.uder, d.vder));
}

double gauss_legendre_span(const NurbsSurface& s, double a, double b, double v) {
  const GaussLegendre& rule = gauss_legendre();
  const double half = 0.5 * (b - a), mid = 0.5 * (b + a);
  double sum = 0.0;
  for (std::size_t i = 0; i < kQuadraturePoints; ++i)
    sum += rule.weights[i] * flux_density(s, mid + half * rule.nodes[i], v);
  return half * sum;
}

// P(u, v) = ∫_{u0}^{u} F(s, v) ds, one quadrature per knot span (F is only
// as smooth as the surface across an interior knot). `breaks` are the
// surface's distinct interior u knots, increasing.
double flux_primitive(const NurbsSurface& s, const std::vector<double>& breaks, double u0, double u,
                      double v) {
  const double lo = std::min(u0, u), hi = std::max(u0, u);
  double sum = 0.0, from = lo;
  for (const double k : breaks) {
    if (k <= from) continue;
    if (k >= hi) break;
    sum += gauss_legendre_span(s, from, k, v);
    from = k;
  }
  sum += gauss_legendre_span(s, from, hi, v);
  return u >= u0 ? sum : -sum;
}

std::vector<double> interior_u_knots(const NurbsSurface& s) {
  const auto [first, last] = s.parameter_range().first;
  std::vector<double> breaks;
  for (std::size_t i = 0; i < s.u_knot_vec().len(); ++i) {
    const double k = s.u_knot_vec()[i];
    if (k > first && k < last && (breaks.empty() || breaks.back() != k)) breaks.push_back(k);
  }
  return breaks;
}

Point2 parameter_of(const NurbsSurface& s, const Point3& p, const std::optional<Point2>& near) {
  Point2 start;
  if (near) {
    start = *near;
  } else {
    const auto [ur, vr] = s.parameter_range();
    start = s.nearest_parameter_presearch(p, ur.first, ur.second, vr.first, vr.second);
  }
  return s.search_nearest_parameter(p, start, kSearchTrials).value_or(start);
}

// dv/dt where the surface follows a curve with derivative d at (u, v): the
// least-squares solution of S_u·du + S_v·dv = d (0 where S_u ∥ S_v).
double v_rate(const NurbsSurface& s, const Point2& uv, const Vector3& d) {
  const auto j = s.first_derivatives(uv.x, uv.y);
  const double a11 = dot(j.uder, j.uder), a12 = dot(j.uder, j.vder), a22 = dot(j.vder, j.vder);
  const double det = a11 * a22 - a12 * a12;
  if (!(det != 0.0)) return 0.0;
  return (a11 * dot(j.vder, d) - a12 * dot(j.uder, d)) / det;
}

// ∮ P dv along one walked edge: ∫ P(u(t), v(t))·v′(t) dt by Gauss–Legendre
// on `segments` equal pieces of each knot span of the edge's curve, nodes
// taken in increasing t so that each search starts from the last foot point.
double edge_flux(const NurbsSurface& s, const std::vector<double>& breaks, double u0,
                 const Edge& edge, std::size_t segments) {
  const FilletCurve c = oriented_curve(edge);
  const auto [a, b] = c.parameter_range();
  // The curve's own knot spans first (it is only piecewise smooth), each
  // cut into equal pieces.
  std::vector<double> ends{a};
  if (const auto* r = std::get_if<RationalCurve>(&c.kind))
    for (std::size_t i = 0; i < r->knot_vec().len(); ++i) {
      const double k = r->knot_vec()[i];
      if (k > ends.back() && k < b) ends.push_back(k);
    }
  ends.push_back(b);
  const GaussLegendre& rule = gauss_legendre();
  std::optional<Point2> previous;
  double sum = 0.0;
  for (std::size_t span = 0; span + 1 < ends.size(); ++span) {
    const double step = (ends[span + 1] - ends[span]) / static_cast<double>(segments);
    for (std::size_t k = 0; k < segments; ++k) {
      const double half = 0.5 * step;
      const double mid = ends[span] + step * static_cast<double>(k) + half;
      for (std::size_t i = kQuadraturePoints; i-- > 0;) {
        const double t = mid + half * rule.nodes[i];
        previous = parameter_of(s, c.evaluate(t), previous);
        const double rate = v_rate(s, *previous, c.derivative(t));
        sum +=
            half * rule.weights[i] * flux_primitive(s, breaks, u0, previous->x, previous->y) * rate;
      }
    }
  }
  return sum;
}

}  // namespace

double enclosed_volume(std::span<const Face> faces, std::size_t segments_per_edge) {
  const std::size_t segments = std::max<std::size_t>(1, segments_per_edge);
  double total = 0.0;
  for (const Face& face : faces) {
    const NurbsSurface s = oriented_surface(face);
    const double u0 = s.parameter_range().first.first;
    const std::vector<double> breaks = interior_u_knots(s);
    face.for_each_walked_edge(
        [&](const Edge& e) { total += edge_flux(s, breaks, u0, e, segments); });
  }
  return total / 3.0;
}

}  // namespace vantorel::kernel::fillet
