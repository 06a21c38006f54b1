// Notation: n sections S_0 … S_{n−1}; a = 1 when S_0 is an extension
// section, b = 1 when S_{n−1} is; A_k[0 … 5] the homogeneous control points
// of section k's arc; T_k the length of the polyline through the ball
// centres up to S_k (T_0 = 0); m = n − a − b interpolated sections at the
// parameters t = T_a … T_{n−1−b} with the averaged cubic knot vector K; C_j
// the interpolated control points of one row; E, E′ the inner control
// points of the extension spans, which run over [T_0, T_1] and
// [T_{n−2}, T_{n−1}]. The v knots are divided by T_{n−1} at the end, which
// puts section k at v = T_k/T_{n−1}. Parameters by the ball's own way, not
// by section index: sections spaced unevenly (denser where the ball's path
// turns) then interpolate without wiggling between them.
//
// The driver's fit F is the largest of d = |P − Q|/tol and α (the angle
// between the fillet's and the face's normals, in units of 0.01°) over both
// boundary lines at the midpoints between sections; tol = 1e-5·r_ref.
#include "kernel/fillet/surfaces/circular_surface.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "kernel/cancel/cancel.hpp"
#include "kernel/fillet/geometry/tolerances.hpp"
#include "kernel/fillet/surfaces/circular_surface_impl.hpp"
#include "kernel/fillet/surfaces/piecewise_surface.hpp"
#include "kernel/fillet/surfaces/section_arc.hpp"
#include "kernel/geometry/curve_interpolation.hpp"
#include "kernel/geometry/surface_normal.hpp"

namespace vantorel::kernel::fillet {

using geometry::KnotVec;

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::size_t kArcRows = 6;
constexpr std::size_t kFootTrials = 50;
// A pass with more sections than this is the last one.
constexpr std::uint64_t kLastPassAbove = 191;

// max(a, b) where a NaN b is ignored.
double max_ignoring_nan(double a, double b) { return std::isnan(b) ? a : std::max(a, b); }

}  // namespace

std::vector<double> circular_section_parameters(std::span<const BallContact> sections) {
  const std::size_t n = sections.size();
  std::vector<double> v(n, 0.0);
  if (n < 2) return v;
  double total = 0.0, shortest = std::numeric_limits<double>::infinity(), longest = 0.0;
  for (std::size_t k = 1; k < n; ++k) {
    const double step = core::distance(sections[k - 1].ball_center, sections[k].ball_center);
    shortest = std::min(shortest, step);
    longest = std::max(longest, step);
    total += step;
    v[k] = total;
  }
  // Coinciding centres (a ball that does not move) leave the way without
  // pace, and steps equal but for rounding are even: such sections keep
  // exactly even steps.
  if (!(shortest > 0.0) || !std::isfinite(total) || longest <= shortest * (1.0 + kEvenStepShare)) {
    for (std::size_t k = 0; k < n; ++k)
      v[k] = static_cast<double>(k) / static_cast<double>(n - 1);
    return v;
  }
  for (double& x : v) x /= total;
  v.back() = 1.0;
  return v;
}

std::optional<NurbsSurface> interpolate_circular_surface(std::span<const BallContact> sections,
                                                         bool extend_start, bool extend_end) {
  const std::size_t n = sections.size();
  const std::size_t a = extend_start ? 1 : 0;
  const std::size_t b = extend_end ? 1 : 0;
  if (n < b + 1 || n - b - 1 < a + 3) return std::nullopt;

  std::vector<std::vector<Vector4>> arcs;
  arcs.reserve(n);
  for (const BallContact& s : sections) {
    auto arc = three_point_arc(core::to_homogeneous(s.point0), core::to_homogeneous(s.point1),
                               s.toward_point);
    if (!arc || arc->control_points().size() != kArcRows) return std::nullopt;
    arcs.push_back(std::move(*arc).control_points());
  }

  const std::vector<double> at = circular_section_parameters(sections);
  const std::size_t m = n - a - b;
  const std::vector<double> t(at.begin() + static_cast<std::ptrdiff_t>(a),
                              at.end() - static_cast<std::ptrdiff_t>(b));
  std::vector<double> k_knots(4, t.front());
  for (std::size_t l = 1; l + 4 <= m; ++l) k_knots.push_back((t[l] + t[l + 1] + t[l + 2]) / 3.0);
  k_knots.insert(k_knots.end(), 4, t.back());
  const std::size_t len = k_knots.size();
  auto knots = KnotVec::try_from_vec(k_knots);
  if (!knots) return std::nullopt;

  std::vector<std::vector<Vector4>> rows;
  rows.reserve(kArcRows);
  for (std::size_t r = 0; r < kArcRows; ++r) {
    std::vector<std::pair<double, Vector4>> samples;
    samples.reserve(m);
    for (std::size_t k = a; k < n - b; ++k) samples.emplace_back(t[k - a], arcs[k][r]);
    auto curve = geometry::interpolate_with_knots(knots.value(), std::move(samples));
    if (!curve) return std::nullopt;
    const std::vector<Vector4>& c = curve.value().control_points();
    std::vector<Vector4> row;
    row.reserve(c.size() + 6);
    if (a == 1) {
      const Vector4 e = c[0] - (c[1] - c[0]) * ((at[1] - at[0]) / (k_knots[4] - k_knots[1]));
      row.push_back(arcs[0][r]);
      row.push_back((arcs[0][r] + e) / 2.0);
      row.push_back(e);
    }
    row.insert(row.end(), c.begin(), c.end());
    if (b == 1) {
      const std::size_t last = c.size() - 1;
      const Vector4 e = c[last] + (c[last] - c[last - 1]) *
                                      ((at[n - 1] - at[n - 2]) / (k_knots[len - 2] - k_knots[len - 5]));
      row.push_back(e);
      row.push_back((e + arcs[n - 1][r]) / 2.0);
      row.push_back(arcs[n - 1][r]);
    }
    rows.push_back(std::move(row));
  }

  std::vector<double> v;
  if (a == 1) {
    v = {at[0], at[0], at[0], at[0], at[1], at[1], at[1]};
    v.insert(v.end(), k_knots.begin() + 4, k_knots.end() - 4);
  } else {
    v.assign(k_knots.begin(), k_knots.end() - 4);
  }
  if (b == 1) v.insert(v.end(), 3, at[n - 2]);
  v.insert(v.end(), 4, at[n - 1]);

  auto v_knots = KnotVec::try_from_vec(std::move(v));
  if (!v_knots) return std::nullopt;
  auto surface = NurbsSurface::try_new(KnotVec::from_vec({0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1}),
                                       std::move(v_knots).value(), std::move(rows));
  if (!surface) return std::nullopt;
  return std::move(surface).value();
}

double surface_fit_error(const NurbsSurface& fillet, std::span<const BallContact> sections,
                         const NurbsSurface& surface0, const NurbsSurface& surface1,
                         double reference_radius, bool start_extension, bool end_extension) {
  const std::size_t count = sections.size();
  if (count < 2) return 0.0;
  const std::size_t a = start_extension ? 1 : 0;
  const std::size_t b = end_extension ? 1 : 0;
  const double tol = kFitDistanceShare * reference_radius;
  const auto [u_range, v_range] = fillet.parameter_range();
  const std::vector<double> at = circular_section_parameters(sections);
  const double span = v_range.second - v_range.first;
  double fit = 0.0;
  for (std::size_t j = a; j + 2 + b <= count; ++j) {
    const double v = v_range.first + 0.5 * (at[j] + at[j + 1]) * span;
    for (int side = 0; side < 2; ++side) {
      const double u = side == 0 ? u_range.first : u_range.second;
      const NurbsSurface& face = side == 0 ? surface0 : surface1;
      const Point2& uv_j = side == 0 ? sections[j].uv0 : sections[j].uv1;
      const Point2& uv_next = side == 0 ? sections[j + 1].uv0 : sections[j + 1].uv1;
      const Point3 p = fillet.evaluate(u, v);
      const auto foot =
          face.search_nearest_parameter(p, core::midpoint(uv_j, uv_next), kFootTrials);
      if (!foot) return kInfinity;
      const Point3 q = face.evaluate(foot->x, foot->y);
      const double d = core::distance(p, q) / tol;
      const double cosine = std::fabs(
          core::dot(geometry::normal(fillet, u, v), geometry::normal(face, foot->x, foot->y)));
      const double alpha = std::acos(std::min(cosine, 1.0)) / kAngleUnit;
      fit = max_ignoring_nan(max_ignoring_nan(fit, d), alpha);
      if (!std::isfinite(fit)) return kInfinity;
    }
  }
  return fit;
}

std::optional<CircularSurfaceFit> fit_adaptive_circular_surface(const CircularSurfaceInput& in) {
  // The extension flags mean nothing without extension sections.
  const bool start_extension = in.extend && in.start_extension;
  const bool end_extension = in.extend && in.end_extension;
  FixedEnds ends;
  if (!start_extension) ends.start = in.ends.start;
  if (!end_extension) ends.end = in.ends.end;

  double reference = 0.0;
  reference = max_ignoring_nan(reference, std::fabs(in.radius(0.5)));
  reference = max_ignoring_nan(reference, std::fabs(in.radius(0.0)));
  reference = std::max(reference, kMinReferenceRadius);

  const std::uint64_t n_init = std::max<std::uint64_t>(in.initial_count, 1);
  const std::uint64_t n_max = n_init > std::numeric_limits<std::uint64_t>::max() / 4
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : 4 * n_init;
  std::optional<CircularSurfaceFit> best;
  std::size_t passes = 0;
  for (std::uint64_t n = n_init;; n *= 2) {
    cancel_checkpoint();
    ++passes;
    auto sampled =
        sample_ball_contacts(in.edge_curve, in.surface0, in.surface1, static_cast<std::size_t>(n),
                             in.radius, in.extend, in.flip, ends);
    if (!sampled) return std::nullopt;
    std::span<const BallContact> sections = *sampled;
    if (in.extend && !end_extension) sections = sections.first(sections.size() - 1);
    if (in.extend && !start_extension) sections = sections.subspan(1);

    auto surface = interpolate_circular_surface(sections, start_extension, end_extension);
    if (!surface) surface = skin_circular_surface(sections, in.surface0, in.surface1);
    // The pieced surface declines only on sections it cannot join; the
    // pass then fits nothing.
    const double fit = surface ? surface_fit_error(*surface, sections, in.surface0, in.surface1,
                                                   reference, start_extension, end_extension)
                               : kInfinity;
    const bool last = n >= n_max || n > kLastPassAbove;
    const std::optional<double> best_fit = best ? std::optional<double>(best->fit) : std::nullopt;
    switch (detail::judge_refinement_pass(best_fit, surface.has_value(), fit, last)) {
      case detail::PassVerdict::kReturnThis:
        return CircularSurfaceFit{std::move(*surface), passes, sections.size(), fit};
      case detail::PassVerdict::kReturnBest:
        if (best) best->passes = passes;
        return best;
      case detail::PassVerdict::kRefine:
        if (surface) best = CircularSurfaceFit{std::move(*surface), passes, sections.size(), fit};
        break;
    }
  }
}

std::optional<NurbsSurface> build_adaptive_circular_surface(
    const NurbsSurface& surface0, const NurbsSurface& surface1, const FilletCurve& edge_curve,
    std::uint64_t initial_count, const RadiusFunction& radius, bool extend, bool flip,
    bool start_extension, bool end_extension, const FixedEnds& ends) {
  auto fit = fit_adaptive_circular_surface({surface0, surface1, edge_curve, initial_count, radius,
                                            extend, flip, start_extension, end_extension, ends});
  if (!fit) return std::nullopt;
  return std::move(fit->surface);
}

}  // namespace vantorel::kernel::fillet
