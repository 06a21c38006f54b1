/*
 * Estimates how tightly edges curve by sampling each curve at even parameter steps and taking the
 * smallest circle through three neighbouring samples. Infinity stands for straight throughout, so
 * it never displaces a finite radius when minimums are combined across samples and edges.
 */
#include "kernel/adapter/bodies/edge_bends.hpp"

#include <array>
#include <cmath>
#include <unordered_set>

namespace vantorel::kernel::adapter {

// R = |ab|·|bc|·|ca| / (4 · area). For (0,0,0), (1,0,0), (0,1,0) that is √2 / 2, half the
// hypotenuse.
double circumradius(const core::Point3& a, const core::Point3& b, const core::Point3& c) {
  const double twice_area = core::magnitude(core::cross(b - a, c - a));
  // Written as a negation so that NaN, like coincident points, also gives infinity.
  if (!(twice_area > 0.0)) return std::numeric_limits<double>::infinity();
  return core::distance(a, b) * core::distance(b, c) * core::distance(c, a) / (2.0 * twice_area);
}

SampledBend sampled_bend(std::span<const core::Point3> p) {
  SampledBend bend;
  for (std::size_t k = 1; k < p.size(); ++k) bend.length += core::distance(p[k - 1], p[k]);
  // Fewer than three points leave the radius infinite; k + 1 < size also avoids unsigned
  // wrap-around on an empty span.
  for (std::size_t k = 1; k + 1 < p.size(); ++k)
    bend.radius = std::fmin(bend.radius, circumradius(p[k - 1], p[k], p[k + 1]));
  return bend;
}

std::optional<SampledBend> edge_bend(const topology::Edge& edge) {
  return edge.curve_handle().read([](const geometry::Curve& curve) -> std::optional<SampledBend> {
    if (std::holds_alternative<geometry::Line<core::Point3>>(curve.kind)) return std::nullopt;
    const geometry::ParameterBounds bounds = curve.parameter_bounds();
    if (!bounds.first.is_bounded() || !bounds.second.is_bounded()) return std::nullopt;
    const double t0 = bounds.first.value, t1 = bounds.second.value;
    std::array<core::Point3, kRadiusSpans + 1> p;
    // On a closed curve the first and last points coincide, but no consecutive triple holds both.
    for (int k = 0; k <= kRadiusSpans; ++k) p[k] = curve.evaluate(t0 + (t1 - t0) * k / kRadiusSpans);
    return sampled_bend(p);
  });
}

double smallest_edge_radius(std::span<const topology::Shell> shells) {
  double smallest = std::numeric_limits<double>::infinity();
  std::unordered_set<topology::EdgeId> seen;
  for (const topology::Shell& shell : shells)
    for (const topology::Face& face : shell.faces)
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& edge : wire) {
          if (!seen.insert(edge.id()).second) continue;
          if (const std::optional<SampledBend> bend = edge_bend(edge)) smallest = std::fmin(smallest, bend->radius);
        }
  return smallest;
}

}  // namespace vantorel::kernel::adapter
