#include "kernel/fillet/geometry/ball_sampling.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "kernel/cancel/cancel.hpp"
#include "kernel/fillet/geometry/tolerances.hpp"
#include "kernel/geometry/surface_normal.hpp"

namespace vantorel::kernel::fillet {

// The spine's polyline over (d, e) at even parameter steps: parameters t_j
// and the lengths l_j run up to them (l_0 = 0).
struct SpinePace {
  std::vector<double> t, l;
};

namespace {

// The pace of the spine over (d, e) when it is uneven (its longest step
// more than kUnevenPace times its shortest), else none. A step is the
// chord plus the ball's radius times the angle the spine turns through
// beside it, kTurnWeight apiece: the ball's path turns as the spine does,
// and where it turns fast (the steep side of a sloped mouth, whose turn
// there is many times the seams') even lengths stood up to 13° of the
// bore's turn apart, too far for the round interpolated between them.
std::optional<SpinePace> uneven_pace(const FilletCurve& spine, double d, double e, std::size_t n,
                                     const RadiusFunction& radius) {
  const std::size_t chords = std::max(kPaceChords, kPaceChordsPerSection * n);
  const auto [a, b] = spine.parameter_range();
  std::vector<double> t{d};
  std::vector<Point3> points{spine.evaluate(d)};
  for (std::size_t j = 1; j <= chords; ++j) {
    const double g = static_cast<double>(j) / static_cast<double>(chords);
    t.push_back((1.0 - g) * d + g * e);
    points.push_back(spine.evaluate(t.back()));
  }
  // The angle between the chords before and after point j, 0 at the ends.
  const auto turn = [&](std::size_t j) {
    if (j == 0 || j == chords) return 0.0;
    const Vector3 u = points[j] - points[j - 1], w = points[j + 1] - points[j];
    const double lu = core::magnitude(u), lw = core::magnitude(w);
    if (!(lu > 0.0) || !(lw > 0.0)) return 0.0;
    return std::atan2(core::magnitude(core::cross(u, w)), core::dot(u, w));
  };
  SpinePace pace{{d}, {0.0}};
  double shortest = std::numeric_limits<double>::infinity(), longest = 0.0;
  for (std::size_t j = 1; j <= chords; ++j) {
    // The radius is asked only where the spine turns: along a line the
    // pace is its length alone.
    const double angle = 0.5 * (turn(j - 1) + turn(j));
    double bend = 0.0;
    if (angle > 0.0) {
      const double x = b == a ? 0.0 : (0.5 * (t[j - 1] + t[j]) - a) / (b - a);
      const double rho = std::abs(radius(x));
      if (std::isfinite(rho)) bend = kTurnWeight * rho * angle;
    }
    const double step = core::distance(points[j], points[j - 1]) + bend;
    shortest = std::min(shortest, step);
    longest = std::max(longest, step);
    pace.t.push_back(t[j]);
    pace.l.push_back(pace.l.back() + step);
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

// The signed radius ρ of a placed section (its contact on a is c + ρ·n_a).
double signed_radius(const BallContact& s, const NurbsSurface& a) {
  const Vector3 to_contact = s.point0 - s.ball_center;
  const double length = core::magnitude(to_contact);
  return core::dot(to_contact, geometry::normal(a, s.uv0.x, s.uv0.y)) < 0.0 ? -length : length;
}

// Where the run at positions first … first + n has a fixed end section
// across a gap, the indices of the sections the run is placed again along
// (its ends and the inner sections in order between them); none otherwise.
// Where the planes of the sections fold back along the spine, the balls of
// a stretch of the ball's path sit in no plane through a spine point inside
// the sampling range: the sections run up to the fixed end short of it, the
// step to it far wider than the run's others, and beside the gap a ball can
// land on another stretch of the path (behind the run's start or past its
// end, read along the chord between its end balls, or off the way between
// its neighbours), which is left out, as is a ball that falls back.
std::optional<std::vector<std::size_t>> sections_across_gap(
    const std::vector<BallContact>& contacts, std::size_t first, const BallSampling& s) {
  const std::size_t n = s.n;
  if (n < 3 || (!s.ends.start && !s.ends.end)) return std::nullopt;
  const Point3& c0 = contacts[first].ball_center;
  const Vector3 chord = contacts[first + n].ball_center - c0;
  const double chord2 = core::magnitude2(chord);
  if (!(chord2 > 0.0)) return std::nullopt;
  const auto along = [&](std::size_t i) {
    return core::dot(contacts[first + i].ball_center - c0, chord) / chord2;
  };
  const auto step = [&](std::size_t i, std::size_t j) {
    return core::distance(contacts[first + i].ball_center, contacts[first + j].ball_center);
  };
  // The inner sections kept: those that lie between the end balls along
  // the chord, each beyond the one kept before it and not off the way from
  // it to the next.
  std::vector<std::size_t> kept{0};
  for (std::size_t i = 1; i < n; ++i)
    if (along(i) > along(kept.back()) && along(i) < 1.0 &&
        step(kept.back(), i) + step(i, i + 1) <= kSectionDetour * step(kept.back(), i + 1))
      kept.push_back(i);
  if (kept.size() < 3) return std::nullopt;
  double widest = 0.0;
  for (std::size_t k = 1; k + 1 < kept.size(); ++k)
    widest = std::max(widest, step(kept[k], kept[k + 1]));
  if (!(widest > 0.0)) return std::nullopt;
  if (!(s.ends.start && step(0, kept[1]) > kSectionGapSteps * widest) &&
      !(s.ends.end && step(kept.back(), n) > kSectionGapSteps * widest))
    return std::nullopt;
  kept.push_back(n);
  return kept;
}

// The run's n − 1 inner sections placed again at even lengths along the
// polyline through the ball centres of the sections `kept` (the gap one of
// its sides): each in the plane through its point on the polyline square to
// that side, started from the ball before it, its signed radius read between
// the side's two ends. The run keeps its sections as placed when a ball
// cannot be placed, leaves the polyline's reach or does not move on along it.
void respace_across_gap(std::vector<BallContact>& contacts, std::size_t first,
                        std::span<const std::size_t> kept, const BallSampling& s) {
  const std::size_t n = s.n, sides = kept.size() - 1;
  const auto centre = [&](std::size_t k) { return contacts[first + kept[k]].ball_center; };
  std::vector<double> along{0.0};
  double longest = 0.0;
  for (std::size_t k = 0; k < sides; ++k) {
    const double side = core::distance(centre(k), centre(k + 1));
    if (!(side > 0.0)) return;
    longest = std::max(longest, side);
    along.push_back(along.back() + side);
  }
  std::vector<BallContact> placed;
  placed.reserve(n - 1);
  std::size_t k = 0;  // the polyline's side holding the next point
  for (std::size_t j = 1; j < n; ++j) {
    cancel_checkpoint();
    const double at = along.back() * static_cast<double>(j) / static_cast<double>(n);
    while (k + 1 < sides && along[k + 1] < at) ++k;
    const BallContact& from = contacts[first + kept[k]];
    const BallContact& to = contacts[first + kept[k + 1]];
    const double g = (at - along[k]) / (along[k + 1] - along[k]);
    const Vector3 side = to.ball_center - from.ball_center;
    const Vector3 w = side / core::magnitude(side);
    const Point3 o = from.ball_center + side * g;
    const double rho_from = signed_radius(from, s.a), rho_to = signed_radius(to, s.a);
    if (std::signbit(rho_from) != std::signbit(rho_to)) return;
    const BallContact& last = placed.empty() ? contacts[first] : placed.back();
    const std::optional<BallContact> ball = rolling_ball_in_plane(
        o, w, s.a, s.b, (1.0 - g) * rho_from + g * rho_to, last.ball_center, last.uv0, last.uv1);
    if (!ball || !(core::distance(ball->ball_center, o) <= longest) ||
        !(core::dot(ball->ball_center - last.ball_center, w) > 0.0))
      return;
    placed.push_back(*ball);
  }
  std::copy(placed.begin(), placed.end(),
            contacts.begin() + static_cast<std::ptrdiff_t>(first + 1));
}

// The angle the path of ball centres turns through at section i of the
// run (between its chords in and out), 0 at the run's ends.
double turn_at(std::span<const BallContact> run, std::size_t i) {
  if (i == 0 || i + 1 >= run.size()) return 0.0;
  const Vector3 u = run[i].ball_center - run[i - 1].ball_center;
  const Vector3 w = run[i + 1].ball_center - run[i].ball_center;
  if (!(core::magnitude2(u) > 0.0) || !(core::magnitude2(w) > 0.0)) return 0.0;
  return std::atan2(core::magnitude(core::cross(u, w)), core::dot(u, w));
}

// The ball halfway between two sections: in the plane through the middle
// of their centres square to the chord between them, started from the
// first; none when it cannot be placed or does not lie between the two.
std::optional<BallContact> ball_between(const BallContact& from, const BallContact& to,
                                        const BallSampling& s) {
  const Vector3 chord = to.ball_center - from.ball_center;
  const double length = core::magnitude(chord);
  if (!(length > 0.0)) return std::nullopt;
  const double rho_from = signed_radius(from, s.a), rho_to = signed_radius(to, s.a);
  if (std::signbit(rho_from) != std::signbit(rho_to)) return std::nullopt;
  const Vector3 w = chord / length;
  const Point3 o = from.ball_center + chord * 0.5;
  const std::optional<BallContact> ball = rolling_ball_in_plane(
      o, w, s.a, s.b, 0.5 * (rho_from + rho_to), from.ball_center, from.uv0, from.uv1);
  if (!ball || !(core::distance(ball->ball_center, o) <= length) ||
      !(core::dot(ball->ball_center - from.ball_center, w) > 0.0) ||
      !(core::dot(to.ball_center - ball->ball_center, w) > 0.0))
    return std::nullopt;
  return ball;
}

// Halves the spans of the run beside which the path of ball centres turns
// through more than kSectionTurn and more than kTurnAboveMedian times the
// run's median turn as sampled, with balls rolled between their two
// sections, until none does, kTurnHalvings passes have run or the run has
// grown by kTurnSectionsPerSection sections a section. Sections at even
// steps along the edge stand too far apart where the ball's path bends
// faster than elsewhere (the steep side of a sloped mouth, and the stretch
// beside the seam ball across a gap, where a chord bridged the bend), and
// the round interpolated across such a span leaves the ball; a path that
// turns evenly (a line, an arc) keeps its sections.
void halve_sharp_turns(std::vector<BallContact>& contacts, std::size_t first, std::size_t count,
                       const BallSampling& s) {
  std::vector<BallContact> run(contacts.begin() + static_cast<std::ptrdiff_t>(first),
                               contacts.begin() + static_cast<std::ptrdiff_t>(first + count + 1));
  if (run.size() < 3) return;
  std::vector<double> turns;
  for (std::size_t i = 1; i + 1 < run.size(); ++i) turns.push_back(turn_at(run, i));
  std::nth_element(turns.begin(), turns.begin() + static_cast<std::ptrdiff_t>(turns.size() / 2),
                   turns.end());
  const double sharp_turn = std::max(kSectionTurn, kTurnAboveMedian * turns[turns.size() / 2]);
  const std::size_t most = run.size() * (1 + kTurnSectionsPerSection);
  bool changed = false;
  for (std::size_t pass = 0; pass < kTurnHalvings; ++pass) {
    std::vector<BallContact> next{run.front()};
    bool halved = false;
    for (std::size_t j = 0; j + 1 < run.size(); ++j) {
      cancel_checkpoint();
      const bool sharp = std::max(turn_at(run, j), turn_at(run, j + 1)) > sharp_turn;
      const std::size_t added = next.size() - 1 - j;
      if (sharp && run.size() + added < most)
        if (const auto ball = ball_between(run[j], run[j + 1], s)) {
          next.push_back(*ball);
          halved = true;
        }
      next.push_back(run[j + 1]);
    }
    if (!halved) break;
    run = std::move(next);
    changed = true;
  }
  if (!changed) return;
  const auto at = contacts.begin() + static_cast<std::ptrdiff_t>(first);
  contacts.erase(at, at + static_cast<std::ptrdiff_t>(count + 1));
  contacts.insert(contacts.begin() + static_cast<std::ptrdiff_t>(first), run.begin(), run.end());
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
                           ends.end ? ends.end->second : last_parameter, n, radius);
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
  if (const auto kept = sections_across_gap(contacts, static_cast<std::size_t>(k), sampling))
    respace_across_gap(contacts, static_cast<std::size_t>(k), *kept, sampling);
  if (n > 0) halve_sharp_turns(contacts, static_cast<std::size_t>(k), n, sampling);
  return contacts;
}

}  // namespace vantorel::kernel::fillet
