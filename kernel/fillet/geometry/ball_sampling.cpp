#include "kernel/fillet/geometry/ball_sampling.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/cancel/cancel.hpp"
#include "kernel/fillet/geometry/tolerances.hpp"

namespace vantorel::kernel::fillet {

// The spine's polyline over (d, e) at even parameter steps: parameters t_j
// and the lengths l_j run up to them (l_0 = 0).
struct SpinePace {
  std::vector<double> t, l;
};

namespace {

// The pace of the spine over (d, e) when it is uneven (its longest chord
// more than kUnevenPace times its shortest), else none.
std::optional<SpinePace> uneven_pace(const FilletCurve& spine, double d, double e, std::size_t n) {
  const std::size_t chords = std::max(kPaceChords, kPaceChordsPerSection * n);
  SpinePace pace{{d}, {0.0}};
  Point3 last = spine.evaluate(d);
  double shortest = std::numeric_limits<double>::infinity(), longest = 0.0;
  for (std::size_t j = 1; j <= chords; ++j) {
    const double g = static_cast<double>(j) / static_cast<double>(chords);
    const double t = (1.0 - g) * d + g * e;
    const Point3 p = spine.evaluate(t);
    const double chord = core::distance(p, last);
    shortest = std::min(shortest, chord);
    longest = std::max(longest, chord);
    pace.t.push_back(t);
    pace.l.push_back(pace.l.back() + chord);
    last = p;
  }
  if (!std::isfinite(pace.l.back()) || !(pace.l.back() > 0.0) || longest <= kUnevenPace * shortest)
    return std::nullopt;
  return pace;
}

// The parameter at fraction g of the spine's length over (d, e), linear
// between the polyline's points. Beyond either end (an extension section)
// it stays at even parameters: the spine's pace there may be nil, and one
// parameter step out is where the sections at even parameters put it.
double parameter_at_length(const SpinePace& pace, double d, double e, double g) {
  if (g < 0.0 || g > 1.0) return (1.0 - g) * d + g * e;
  const std::vector<double>& t = pace.t;
  const std::vector<double>& l = pace.l;
  const double at = g * l.back();
  const std::size_t k = std::clamp<std::size_t>(
      static_cast<std::size_t>(std::upper_bound(l.begin(), l.end(), at) - l.begin()), 1,
      l.size() - 1);
  const double chord = l[k] - l[k - 1];
  const double w = chord > 0.0 ? (at - l[k - 1]) / chord : 1.0;
  return t[k - 1] + w * (t[k] - t[k - 1]);
}

}  // namespace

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
    const double t =
        sampling.pace ? parameter_at_length(*sampling.pace, d, e, g) : (1.0 - g) * d + g * e;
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
  const auto [first, last_parameter] = spine.parameter_range();
  const std::optional<SpinePace> pace =
      n == 0 ? std::nullopt
             : uneven_pace(spine, ends.start ? ends.start->second : first,
                           ends.end ? ends.end->second : last_parameter, n);
  const BallSampling sampling{spine, a, b, n, radius, flip, ends, pace ? &*pace : nullptr};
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
