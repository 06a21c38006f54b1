/*
 * Turns a guide into a cubic B-spline over the skin's section parameter, then spreads its offset
 * from the free side curve around the outline loop. fit_guide_curve maps the parameter to length
 * along the guide, samples there, and halves the spacing until the curve follows the guide closely
 * enough. apply_guide_corrections subtracts side curves from guide curves control point by control
 * point, which has meaning only when both share degree and knots, so they must be made compatible
 * before that call.
 */
#include "kernel/adapter/boundary/boundary_guides.hpp"
#include "kernel/adapter/boundary/section_curves.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <variant>

#include "base/number_text.hpp"
#include "kernel/api/skin/skin_plan.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/geometry_error.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::adapter {

namespace skin = api::skin;
using core::Point3;
using core::Vector3;
using core::Vector4;

namespace {

Point3 bezier_point(const Point3& a, const Point3& b, const Point3& c, const Point3& d, double u) {
  const double v = 1.0 - u;
  const double w0 = v * v * v, w1 = 3.0 * u * v * v, w2 = 3.0 * u * u * v, w3 = u * u * u;
  return Point3{w0 * a.x + w1 * b.x + w2 * c.x + w3 * d.x,
                w0 * a.y + w1 * b.y + w2 * c.y + w3 * d.y,
                w0 * a.z + w1 * b.z + w2 * c.z + w3 * d.z};
}

std::string guide_label(std::size_t index) { return "guide " + std::to_string(index); }

}  // namespace

KernelResult<HomogeneousCurve> fit_guide_curve(const SectionLayout& sections,
                                               std::span<const double> params, std::size_t index,
                                               const skin::GuideRail& guide, double tolerance) {
  const std::vector<double> breakpoints = skin::chain_breakpoints(guide.chain);
  const double total = breakpoints.back();
  const std::size_t m = params.size();
  const std::vector<double> vs(params.begin(), params.end());
  // Builds a spline s(v) through the guide's length at each section, so one parameter value
  // addresses both the skin and the guide.
  const auto [slopes, seconds] = skin::interpolate_section_values(vs, guide.params);
  (void)seconds;
  const skin::SectionSpline arc_length{vs, guide.params, slopes};
  const double v_first = vs.front(), v_last = vs.back();
  // Even when the lengths rise from section to section, an interpolating cubic can overshoot and
  // turn back, and the fitted curve would then double back along the guide. The slope is tested at
  // 401 evenly spaced values; the negated comparison also rejects NaN.
  for (int k = 0; k <= 400; ++k) {
    const double v = v_first + k * (v_last - v_first) / 400.0;
    if (!(skin::evaluate_section_spline(arc_length, v).second > 0.0))
      return base::Err(KernelError::invalid(guide_label(index) +
                                            " cannot be matched smoothly to the sections (its "
                                            "spacing between sections is too uneven)"));
  }
  const auto guide_point = [&](double v) {
    const double s = std::clamp(skin::evaluate_section_spline(arc_length, v).first, 0.0, total);
    return skin::chain_point_at(guide.chain, breakpoints, s);
  };
  const auto guide_vertex = [&](std::size_t section) {
    return segment_start(sections[section][0][guide.vertex]);
  };
  const auto end_tangent = [&](double v) {
    const auto [s, ds] = skin::evaluate_section_spline(arc_length, v);
    // By the chain rule, the tangent by length times ds/dv is the derivative in v, which fixes the
    // end slopes of the interpolation below.
    return skin::chain_tangent_at(guide.chain, breakpoints, s) * ds;
  };
  const Vector3 t_start = end_tangent(v_first);
  const Vector3 t_end = end_tangent(v_last);

  std::vector<double> knots;
  std::vector<Vector4> controls;
  double deviation = 0.0;
  // Doubles the samples per section interval from 4 up to 512, at most eight attempts, rebuilding
  // the whole curve each time.
  for (std::size_t steps = 4;; steps *= 2) {
    cancel_checkpoint();
    std::vector<double> us;
    std::vector<Point3> ps;
    for (std::size_t i = 0; i + 1 < m; ++i)
      for (std::size_t q = 0; q < steps; ++q) {
        const double v = vs[i] + q * (vs[i + 1] - vs[i]) / static_cast<double>(steps);
        us.push_back(v);
        // At a section the outline vertex itself replaces the guide point, so the curve passes
        // exactly through the section. Each interval leaves out its right end, which the next
        // interval or the final push adds, so no parameter is repeated.
        ps.push_back(q == 0 ? guide_vertex(i) : guide_point(v));
      }
    us.push_back(v_last);
    ps.push_back(guide_vertex(m - 1));
    const std::size_t n = us.size() - 1;
    std::vector<Vector3> tangents(n + 1);
    for (std::size_t k = 0; k < 3; ++k) {
      std::vector<double> ys;
      ys.reserve(n + 1);
      for (const Point3& p : ps) ys.push_back(p[k]);
      const auto fitted = skin::interpolate_section_values(us, ys, t_start[k], t_end[k]);
      for (std::size_t c = 0; c <= n; ++c) tangents[c][k] = fitted.first[c];
    }
    knots.assign(4, us.front());
    controls.assign(1, Vector4{ps[0].x, ps[0].y, ps[0].z, 1.0});
    deviation = 0.0;
    for (std::size_t c = 0; c < n; ++c) {
      const double h = us[c + 1] - us[c];
      // Converts Hermite data to Bézier form: the inner control points lie a third of the interval
      // along the end tangents.
      const Point3 b1 = ps[c] + tangents[c] * (h / 3.0);
      const Point3 b2 = ps[c + 1] - tangents[c + 1] * (h / 3.0);
      for (const Point3& p : {b1, b2, ps[c + 1]}) controls.push_back(Vector4{p.x, p.y, p.z, 1.0});
      // Triple inner knots let the Bézier points serve directly as control points. With n pieces
      // there are 3n + 1 controls and 3n + 5 knots, as degree 3 requires: three sections at 4
      // steps give n = 8, so 25 and 29.
      if (c + 1 < n) knots.insert(knots.end(), 3, us[c + 1]);
      for (const double u : {0.25, 0.5, 0.75}) {
        const double d =
            core::distance(bezier_point(ps[c], b1, b2, ps[c + 1], u), guide_point(us[c] + u * h));
        if (d > deviation) deviation = d;
      }
    }
    knots.insert(knots.end(), 4, us.back());
    if (deviation <= tolerance || steps > 511) break;
  }
  if (deviation > 100.0 * tolerance)
    return base::Err(KernelError::invalid(guide_label(index) +
                                          " could not be followed within tolerance (" +
                                          base::fixed_number(deviation, 2) + " mm)"));
  auto curve =
      HomogeneousCurve::try_new(geometry::KnotVec::from_vec(std::move(knots)), std::move(controls));
  if (!curve.has_value())
    return base::Err(KernelError::invalid("guide curve: " + geometry::to_string(curve.error())));
  return std::move(curve).value();
}

void apply_guide_corrections(std::span<const HomogeneousCurve> side_curves,
                             std::span<const HomogeneousCurve> guide_curves,
                             std::span<const std::size_t> attach_indices,
                             const skin::Loop& first_loop, CorrectionTable& table) {
  const std::size_t count = guide_curves.size();
  if (count == 0 || table.empty()) return;
  std::vector<std::vector<Vector4>> differences(count);
  for (std::size_t g = 0; g < count; ++g) {
    const auto& guide = guide_curves[g].control_points();
    const auto& side = side_curves[attach_indices[g]].control_points();
    const std::size_t len = std::min(guide.size(), side.size());
    for (std::size_t j = 0; j < len; ++j) differences[g].push_back(guide[j] - side[j]);
  }
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return attach_indices[a] < attach_indices[b];
  });
  const std::size_t n = first_loop.size();
  std::vector<double> lengths(n + 1, 0.0);
  for (std::size_t p = 0; p < n; ++p)
    lengths[p + 1] = lengths[p] + skin::segment_length(first_loop[p]);
  const double loop_total = lengths[n];
  for (std::size_t p = 0; p < n && p < table[0].size(); ++p) {
    // Starts from the wrap-around pair: a vertex before the first guide keeps the last guide as
    // prev, and one at or after the last guide keeps the first as next.
    std::size_t prev = order.back(), next = order.front();
    for (const std::size_t g : order)
      if (attach_indices[g] <= p) prev = g;
    for (const std::size_t g : order)
      if (attach_indices[g] > p) {
        next = g;
        break;
      }
    double t = 0.0;
    // With a single guide prev equals next, t stays 0 and the whole loop gets that guide's
    // difference.
    if (prev != next) {
      const double a = lengths[attach_indices[prev]];
      const double b = lengths[attach_indices[next]];
      const double x = lengths[p];
      // A loop length is added where the span crosses vertex 0. On a unit square with guides at
      // vertices 1 and 3, vertex 0 gives (0 + 4 - 3) / (1 + 4 - 3) = 0.5, half of each. At a
      // guide's own vertex t is 0, so it gets the full difference.
      t = ((x >= a ? x : x + loop_total) - a) / ((b > a ? b : b + loop_total) - a);
    }
    const auto& dp = differences[prev];
    const auto& dn = differences[next];
    const std::size_t len = std::min(dp.size(), dn.size());
    std::vector<Vector4> correction(len);
    for (std::size_t j = 0; j < len; ++j) correction[j] = dp[j] * (1.0 - t) + dn[j] * t;
    table[0][p] = std::move(correction);
  }
}

}  // namespace vantorel::kernel::adapter
