/*
 * Builds the curve of a new edge by solving points along a rough guide, fitting a cubic through
 * them and adding points where the fit leaves the surfaces. Each solved sample keeps the (u, v) it
 * was found at, and these hints start the next solve, the check of the fit between two samples and
 * the solve of a sample put between them. The length of the hint lists also decides how many
 * surfaces take part. The two callable classes supply a guide and end hints for an edge that
 * follows an old curve.
 */
#include "kernel/adapter/modeling/edge_curve_trace.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/edits/face_surface_routines.hpp"
#include "kernel/adapter/modeling/tolerances.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/bspline_interpolation.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point2;
using core::Point3;
using core::Vector3;
using geometry::BsplineCurve;
using geometry::Surface;

// The count and the step belong together: 16 steps of 0.0625 span 0 to 1, and the last solved
// sample lies at 15 · 0.0625 = 0.9375. Changing one without the other leaves a gap or an overlap
// before the end sample.
constexpr std::size_t kInitialSamples = 17;
constexpr double kInitialStep = 0.0625;
// A pass that starts at or below the limit may still split, so the count can go past it: if every
// interval splits, 17 grows to 33, 65 and so on up to 513 and then 1025, where splitting ends.
constexpr std::size_t kSampleLimit = 1024;
constexpr std::size_t kHintTrials = 100;

// The mean of two hints, such as (0.2, 0.4) and (0.4, 0.8) giving (0.3, 0.6), is a starting guess
// for a point between the two samples. With one hint absent the other serves alone, and with both
// absent the result is absent too.
ParameterHint combine(const ParameterHint& a, const ParameterHint& b) {
  if (a && b) return Point2((a->x + b->x) / 2.0, (a->y + b->y) / 2.0);
  if (a) return a;
  return b;
}

HintList combined_hints(const HintList& a, const HintList& b) {
  const std::size_t count = std::min(a.size(), b.size());
  HintList hints(count);
  for (std::size_t j = 0; j < count; ++j) hints[j] = combine(a[j], b[j]);
  return hints;
}

// How far the fit at chord parameter m lies from the surfaces both samples
// of an interval were solved on: the largest |distance|, +∞ where a surface
// gives no foot point, 0 when no surface is checked.
struct IntervalCheck {
  double deviation = 0.0;
  Point3 midpoint;
};

IntervalCheck check_interval(const BsplineCurve<Point3>& curve, double m, const EdgeSample& a,
                             const EdgeSample& b, std::span<const Surface* const> surfaces) {
  IntervalCheck check{0.0, curve.evaluate(m)};
  // Surfaces beyond the shorter hint list are not checked, as the samples were not solved on them
  // either. With empty lists the deviation stays 0 and the interval is never split.
  const std::size_t count = std::min({a.hints.size(), b.hints.size(), surfaces.size()});
  for (std::size_t j = 0; j < count; ++j) {
    ParameterHint hint = combine(a.hints[j], b.hints[j]);
    const std::optional<SurfaceDistance> d =
        signed_distance_to_surface(*surfaces[j], check.midpoint, hint);
    double distance = d ? std::abs(d->w) : std::numeric_limits<double>::infinity();
    // A NaN distance is no foot point either: it must not hide a stray fit.
    if (std::isnan(distance)) distance = std::numeric_limits<double>::infinity();
    check.deviation = std::max(check.deviation, distance);
  }
  return check;
}

std::string strays_message(const Point3& p, double gap) {
  return "the traced edge curve strays from its surfaces near (" + base::fixed_number(p.x, 3) +
         ", " + base::fixed_number(p.y, 3) + ", " + base::fixed_number(p.z, 3) + ") (gap " +
         base::scientific_number(gap, 2) + ")";
}

}  // namespace

double edge_split_tolerance(double model_size, double tolerance) {
  // fmax drops a NaN operand, while the answer of std::max would depend on the order of its
  // arguments.
  return std::fmax(tolerance, kEdgeSplitShare * std::fmax(model_size, 1.0));
}

base::Result<EdgeSample, std::string> solve_edge_sample(const EdgeTraceSetting& setting, double t,
                                                        HintList hints) {
  // The guide need only be near the edge, since the solver moves this point onto the surfaces. It
  // also updates `hints` in place; as they were taken by value, the neighbouring sample they came
  // from keeps its own.
  const Point3 start = setting.guide(t);
  base::Result<Point3, std::string> point =
      check_moved_faces_meet(start, setting.surfaces, hints, setting.model_size, setting.tolerance);
  if (!point.has_value()) return base::Err(std::move(point.error()));
  return EdgeSample{t, point.value(), std::move(hints)};
}

base::Result<BsplineCurve<Point3>, std::string> trace_edge_curve(
    const std::pair<Point3, Point3>& ends, const EdgeGuide& guide, const EdgeEndHints& end_hints,
    std::span<const Surface* const> surfaces, double model_size, double tolerance) {
  const SeedGridScope seed_grids(surfaces);
  const EdgeTraceSetting setting{guide, surfaces, model_size, tolerance};
  const std::size_t n = surfaces.size();

  std::vector<EdgeSample> samples;
  samples.reserve(kInitialSamples);
  // The end points are taken as given and not solved again, so the curve ends exactly at the
  // corners the caller has already fixed.
  samples.push_back(EdgeSample{0.0, ends.first, end_hints(0.0, HintList(n), n)});
  for (std::size_t k = 1; k + 1 < kInitialSamples; ++k) {
    auto sample =
        solve_edge_sample(setting, static_cast<double>(k) * kInitialStep, samples.back().hints);
    if (!sample.has_value()) return base::Err(std::move(sample.error()));
    samples.push_back(std::move(sample.value()));
  }
  samples.push_back(EdgeSample{1.0, ends.second, end_hints(1.0, HintList(n), n)});

  const double chord_floor = kRoundingShare * model_size;
  const double split_tolerance = edge_split_tolerance(model_size, tolerance);
  for (bool first_pass = true;; first_pass = false) {
    cancel_checkpoint();
    const std::size_t count = samples.size();
    std::vector<double> s(count, 0.0);
    std::vector<Point3> points(count);
    points[0] = samples[0].point;
    for (std::size_t k = 1; k < count; ++k) {
      points[k] = samples[k].point;
      const double chord = core::distance(points[k], points[k - 1]);
      // Only the first pass treats coinciding neighbours as a failure. Later passes may bring
      // samples very close together by bisection, and there the floor keeps the parameters
      // increasing, which the interpolation needs.
      if (first_pass && chord <= chord_floor) return base::Err(std::string());
      s[k] = s[k - 1] + std::max(chord, chord_floor);
    }
    const double total = s.back();
    // Dividing the last value by itself gives exactly 1, so the curve's parameter range ends at
    // the last point.
    for (double& value : s) value /= total;

    auto fitted = geometry::interpolate_bspline_curve(s, points);
    if (!fitted.has_value()) return base::Err(std::move(fitted.error()));
    BsplineCurve<Point3> curve = std::move(fitted.value());

    const bool at_limit = count > kSampleLimit;
    std::vector<bool> marked(count, false);
    bool any = false;
    for (std::size_t k = 0; k + 1 < count; ++k) {
      const IntervalCheck check =
          check_interval(curve, (s[k] + s[k + 1]) / 2.0, samples[k], samples[k + 1], surfaces);
      // The limits on chord and guide step end the bisection: without them an interval whose
      // deviation does not shrink, an infinite one for instance, would be split until the sample
      // limit is reached.
      if (check.deviation > split_tolerance &&
          core::distance(points[k + 1], points[k]) > kRelativeLength * model_size &&
          samples[k + 1].t - samples[k].t > kParameterTolerance) {
        // Refinement stops at the limit, but a fit that still strays there is
        // no edge of these surfaces.
        if (at_limit) return base::Err(strays_message(check.midpoint, check.deviation));
        marked[k] = true;
        any = true;
      }
    }
    if (!any) return curve;

    // A new list is built because `marked` refers to positions in the old one. The last sample is
    // never marked, so k + 1 stays in range wherever it is read.
    std::vector<EdgeSample> next;
    next.reserve(count * 2);
    for (std::size_t k = 0; k < count; ++k) {
      next.push_back(samples[k]);
      if (!marked[k]) continue;
      // The new sample lies midway in the guide parameter t, not at the chord midpoint that was
      // checked, because the guide understands only t.
      auto inserted = solve_edge_sample(setting, (samples[k].t + samples[k + 1].t) / 2.0,
                                        combined_hints(samples[k].hints, samples[k + 1].hints));
      if (!inserted.has_value()) return base::Err(std::move(inserted.error()));
      next.push_back(std::move(inserted.value()));
    }
    samples = std::move(next);
  }
}

DisplacedCurveGuide::DisplacedCurveGuide(geometry::Curve curve, std::pair<double, double> range,
                                         Vector3 start_shift, Vector3 end_shift)
    : curve_(std::move(curve)), range_(range), a_(start_shift), b_(end_shift) {}

Point3 DisplacedCurveGuide::operator()(double t) const {
  const Point3 p = curve_.evaluate(range_.first + t * (range_.second - range_.first));
  // The shift blends linearly: at t = 0.25 it is three quarters of the start shift plus one
  // quarter of the end shift.
  return p + a_ * (1.0 - t) + b_ * t;
}

CurvePointHints::CurvePointHints(geometry::Curve curve, std::pair<double, double> range,
                                 std::vector<std::size_t> face_indices,
                                 std::span<const topology::Face> faces)
    : curve_(std::move(curve)),
      range_(range),
      face_indices_(std::move(face_indices)),
      faces_(faces) {}

HintList CurvePointHints::operator()(double t, const HintList& hints, std::size_t n) const {
  const Point3 x = curve_.evaluate(range_.first + t * (range_.second - range_.first));
  const std::size_t count = std::min(n, face_indices_.size());
  HintList out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Surface surface = faces_[face_indices_.at(i)].surface();
    std::optional<Point2> uv;
    // A hint that leads nowhere costs only a second search without one. If that fails as well, the
    // entry stays absent but keeps its place, so the list still matches the order of the faces.
    if (i < hints.size() && hints[i])
      uv = geometry::nearest_parameter(surface, x, hints[i], kHintTrials);
    if (!uv) uv = geometry::nearest_parameter(surface, x, std::nullopt, kHintTrials);
    out[i] = uv;
  }
  return out;
}

}  // namespace vantorel::kernel::adapter
