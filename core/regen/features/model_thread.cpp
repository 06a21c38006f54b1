/*
 * Builds the solid of a 60° thread groove, for a hole or a shaft, by sweeping a four-sided section
 * along a helix. The radii and widths of the section come first, then the number of turns and how
 * far before the origin the helix starts, and last the frame that both helix and section share.
 * Sizes that leave no usable groove, and threads that are too short or too long, are refused
 * before the kernel is called.
 */
#include "core/regen/features/model_thread.hpp"

#include <algorithm>
#include <cmath>

#include "base/number_text.hpp"
#include "core/regen/features/feature_helpers.hpp"
#include "core/regen/holes/length_text.hpp"
#include "core/regen/holes/thread_designation.hpp"

namespace vantorel::core::regen {

namespace api = kernel::api;
namespace kc = kernel::core;

namespace {

constexpr double kFlankSlope = 0.5773502691896257;  // tan 30°: the flanks of a 60° thread
constexpr double kMaxTurns = 400.0;

}  // namespace

base::Result<ShapeHandle, std::string> model_thread(const KernelOperations& kernel, const ThreadSpec& spec,
                                                    bool internal, double radius, const Point3& origin,
                                                    const Vector3& axis, double length, bool run_out,
                                                    bool left_hand) {
  const double D = spec.major_diameter;
  const double P = spec.pitch;
  const double r = radius;
  // The overlap carries the section past the surface, so that the two do not merely coincide
  // there.
  const double h = 0.05 * P;  // the groove overlaps the cylinder surface by this much
  const double m = 0.125 * P;
  double outer = 0.0, outer_width = 0.0, inner = 0.0, inner_width = 0.0;
  if (internal) {
    const std::string tap = format_length(tap_drill(spec));
    if (r >= D / 2.0 - h)
      return base::Err("the hole (Ø" + format_length(2 * r) + ") is not smaller than the thread's major diameter (Ø" +
                       format_length(D) + "); use the tap drill Ø" + tap);
    outer = D / 2.0;
    outer_width = m;
    inner = r - h;
    // Each flank widens the groove by its depth times the slope, on top of the narrow flat. For D
    // = 10, P = 1.5 and r = 4.25 the depth is 5 - 4.175 = 0.825 and the width about 1.14.
    inner_width = 2.0 * (outer - inner) * kFlankSlope + m;
    // Neighbouring turns lie one pitch apart, so a section close to a full pitch wide would leave
    // almost nothing between them. In the example above the limit is 1.425.
    if (std::max(inner_width, m) > 0.95 * P)
      return base::Err("the hole (Ø" + format_length(2 * r) + ") is too small for " + spec.designation +
                       ": drill it to the tap drill Ø" + tap + " (minor Ø" + format_length(D - 1.082532 * P) + ")");
  } else {
    // On a shaft the narrow flat sits at the inner radius and the groove widens outwards, the
    // reverse of a hole.
    inner = (D - 1.226869 * P) / 2.0;
    if (r <= inner + h)
      return base::Err("the shaft (Ø" + format_length(2 * r) + ") is not larger than the thread's minor diameter (Ø" +
                       format_length(2 * inner) + ")");
    outer = r + h;
    outer_width = 2.0 * (outer - inner) * kFlankSlope + m;
    inner_width = m;
    if (std::max(outer_width, m) > 0.95 * P)
      return base::Err("the shaft (Ø" + format_length(2 * r) + ") is too large for " + spec.designation + " (major Ø" +
                       format_length(D) + ")");
  }
  const double widest = std::max(outer_width, inner_width);

  const auto too_long = [](double n) {
    return "the thread is too long to model (" + base::plain_number(std::round(n)) + " turns > " +
           base::plain_number(kMaxTurns) + "); use a cosmetic thread";
  };
  double n = 0.0, s = 0.0;
  if (run_out) {
    n = (length + P) / P;
    if (n > kMaxTurns) return base::Err(too_long(n));
    // The negated comparison also refuses NaN, which passes the limit test above it.
    if (!(n >= 0.5)) return base::Err(std::string("the thread is shorter than half a pitch"));
    // End in a half turn, the helix starting a pitch or more before the origin.
    double delta = std::fmod(std::trunc(n) - n + 1.5, 1.0);
    if (delta < 0) delta += 1.0;
    n += delta;
    // For length 10 and P = 1.5, n is 7.667 and delta 0.833, giving 8.5 turns from 2.75 before the
    // origin. Since 8.5 × 1.5 - 2.75 = 10, the helix still ends at the asked length.
    s = P * delta + P;
  } else {
    s = widest / 2.0;
    n = (length + s) / P;
    if (n > kMaxTurns) return base::Err(too_long(n));
    if (!(n >= 0.5)) return base::Err(std::string("the thread is shorter than half a pitch"));
    // A helix that ends close to a whole turn leaves a sliver the kernel cannot cut cleanly.
    const double f = n - std::trunc(n);
    // 7.1 turns become 6.7, and 6.9 become 6.5. The limit of n - 0.5 keeps at least half a turn.
    if (f < 0.15)
      n -= std::max(std::min(f + 0.3, n - 0.5), 0.0);
    else if (f > 0.85)
      n -= std::max(std::min(f - 0.5, n - 0.5), 0.0);
  }

  const Vector3 a = kc::normalize(axis);
  // The seed must not run nearly along the axis, or taking out its axial part would leave almost
  // no vector to normalize. An axis along x therefore takes y.
  const Vector3 seed = std::abs(a.x) < 0.9 ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
  const Vector3 ref = kc::normalize(seed - a * kc::dot(seed, a));
  const Point3 start = origin - a * s;

  api::skin::SweepHelix helix;
  helix.origin = start;
  helix.axis = a;
  helix.start_direction = ref;
  helix.radius = (outer + inner) / 2.0;
  helix.pitch = P;
  helix.turns = n;
  helix.left_handed = left_hand;

  api::skin::PathLoop loop;
  // The first coordinate is the distance from the axis, because the plane's origin lies on it; the
  // second runs along the axis. The last segment returns to this point and closes the loop.
  loop.start = {inner, -inner_width / 2.0};
  loop.segments = {api::skin::LineTo{{outer, -outer_width / 2.0}}, api::skin::LineTo{{outer, outer_width / 2.0}},
                   api::skin::LineTo{{inner, inner_width / 2.0}}, api::skin::LineTo{{inner, -inner_width / 2.0}}};
  api::PlanarProfile profile;
  profile.outer = std::move(loop);
  profile.plane.origin = start;
  profile.plane.x_axis = ref;
  profile.plane.y_axis = a;
  profile.plane.normal = kc::cross(ref, a);

  auto solid = kernel.sweep_along_path(profile, helix, api::skin::SweepOrientation::Frenet);
  if (!solid) return base::Err("modeled thread: " + solid.error().message);
  return std::move(solid).value();
}

}  // namespace vantorel::core::regen
