#include "kernel/fillet/geometry/ball_sampling.hpp"

#include <algorithm>
#include <limits>

#include "kernel/cancel/cancel.hpp"

namespace vantorel::kernel::fillet {

RadiusFunction constant_radius(double radius) {
  return [radius](double) { return radius; };
}

RadiusFunction chain_edge_radius(double offset, double scale, RadiusFunction chain) {
  return [offset, scale, chain = std::move(chain)](double x) {
    return chain(std::min(1.0, std::max(0.0, x * scale + offset)));
  };
}

std::optional<BallContact> ball_contact_at_index(std::int64_t i, const BallSampling& sampling) {
  const FixedEnds& ends = sampling.ends;
  if (i == 0 && ends.start) return ends.start->first;
  if (ends.end && i >= 0 && static_cast<std::size_t>(i) == sampling.n) return ends.end->first;
  if (sampling.n == 0) return std::nullopt;

  const auto [a, b] = sampling.spine.parameter_range();
  const double d = ends.start ? ends.start->second : a;
  const double e = ends.end ? ends.end->second : b;
  const double n = static_cast<double>(sampling.n);
  const double f = static_cast<double>(i) / n;
  const double fractions[5] = {f, f - 0.25 / n, f + 0.25 / n, f - 0.5 / n, f + 0.5 / n};
  for (const double g : fractions) {
    const double t = (1.0 - g) * d + g * e;
    const Point3 p = sampling.spine.evaluate(t);
    const Vector3 tangent = sampling.spine.derivative(t);
    const double x = b == a ? 0.0 : (t - a) / (b - a);
    const double r = sampling.radius(x);
    if (auto contact = rolling_ball_contact(p, tangent, sampling.a, sampling.b, r, sampling.flip))
      return contact;
  }
  return std::nullopt;
}

std::optional<std::vector<BallContact>> sample_ball_contacts(
    const FilletCurve& spine, const NurbsSurface& a, const NurbsSurface& b, std::size_t n,
    const RadiusFunction& radius, bool extend, bool flip, const FixedEnds& ends) {
  // Signed indices run to n + 1; no sampling is that fine.
  if (n >= static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  const BallSampling sampling{spine, a, b, n, radius, flip, ends};
  const std::int64_t k = extend ? 1 : 0;
  const std::int64_t last = static_cast<std::int64_t>(n) + k;
  std::vector<BallContact> contacts;
  for (std::int64_t i = -k; i <= last; ++i) {
    cancel_checkpoint();
    auto contact = ball_contact_at_index(i, sampling);
    if (!contact) return std::nullopt;
    contacts.push_back(*contact);
  }
  return contacts;
}

}  // namespace vantorel::kernel::fillet
