// Rational surfaces. A = homogeneous value, W = its weight (fourth
// component), S = A/W the surface point; subscripts u, v are partial
// derivatives. The presearch samples a 51 × 51 grid; when both directions
// have a range the basis windows are evaluated once per grid line (102
// evaluations instead of 5 202) and combined by the same double sum that
// homogeneous_derivative uses, so both paths give the same samples.
#include "kernel/geometry/nurbs_surface.hpp"

#include <limits>
#include <vector>

#include "base/checked.hpp"
#include "kernel/geometry/presearch_counter.hpp"
#include "kernel/geometry/surface_search_impl.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr std::size_t kPresearchDivisions = 50;

double grid_value(std::size_t i, double lo, double hi) {
  const double r = static_cast<double>(i) / static_cast<double>(kPresearchDivisions);
  return r * hi + (1.0 - r) * lo;
}

Vector4 double_sum(const std::vector<std::vector<Vector4>>& grid, const BasisFunctions& nu,
                   const BasisFunctions& mv) {
  const std::span<const double> u_values = nu.values();
  const std::span<const double> v_values = mv.values();
  Vector4 sum{};
  for (std::size_t i = 0; i < u_values.size() && nu.start + i < grid.size(); ++i) {
    const std::vector<Vector4>& row = grid[nu.start + i];
    for (std::size_t j = 0; j < v_values.size() && mv.start + j < row.size(); ++j)
      sum += row[mv.start + j] * (u_values[i] * v_values[j]);
  }
  return sum;
}

}  // namespace

GeometryResult<NurbsSurface> NurbsSurface::try_new(
    KnotVec u_knots, KnotVec v_knots, std::vector<std::vector<Vector4>> control_points) {
  GeometryResult<BsplineSurface<Vector4>> surface = BsplineSurface<Vector4>::try_new(
      std::move(u_knots), std::move(v_knots), std::move(control_points));
  if (!surface.has_value()) return base::Err(surface.error());
  return NurbsSurface(std::move(surface).value());
}

Point3 NurbsSurface::evaluate(double u, double v) const {
  return core::to_point(surface_.evaluate(u, v));
}

SurfaceFirstDerivatives<Vector3> NurbsSurface::first_derivatives(double u, double v) const {
  Vector4 d[4];
  unwrap_or_panic(surface_.try_evaluate_derivatives(1, u, v, d));
  const Vector4& a = d[0];
  const Vector4& au = d[2];
  const Vector4& av = d[1];
  const double w = a.w;
  const Vector3 s = a.truncate() / w;
  return {s, (au.truncate() - s * au.w) / w, (av.truncate() - s * av.w) / w};
}

SurfaceSecondDerivatives NurbsSurface::second_derivatives(double u, double v) const {
  Vector4 d[9];  // d[m·3 + n] = A_(m, n)
  unwrap_or_panic(surface_.try_evaluate_derivatives(2, u, v, d));
  const Vector4& a = d[0];
  const Vector4& au = d[3];
  const Vector4& av = d[1];
  const Vector4& auu = d[6];
  const Vector4& auv = d[4];
  const Vector4& avv = d[2];
  const double w = a.w;
  const Vector3 s = a.truncate() / w;
  const Vector3 su = (au.truncate() - s * au.w) / w;
  const Vector3 sv = (av.truncate() - s * av.w) / w;
  const Vector3 suu = (auu.truncate() - su * (2.0 * au.w) - s * auu.w) / w;
  const Vector3 suv = (auv.truncate() - sv * au.w - su * av.w - s * auv.w) / w;
  const Vector3 svv = (avv.truncate() - sv * (2.0 * av.w) - s * avv.w) / w;
  return SurfaceSecondDerivatives{Point3::from_vec(s), su, sv, suu, suv, svv};
}

Point2 NurbsSurface::nearest_parameter_presearch(const Point3& point, double u_min, double u_max,
                                                 double v_min, double v_max) const {
  const KnotVec& u_knots = u_knot_vec();
  const KnotVec& v_knots = v_knot_vec();
  add_presearch_evaluations(kPresearchGridEvaluations);
  const bool both_ranges = !u_knots.empty() && !v_knots.empty() &&
                           u_knots.front() != u_knots.back() && v_knots.front() != v_knots.back();
  Point2 best(0.0, 0.0);
  double best_score = std::numeric_limits<double>::infinity();
  auto consider = [&](const Vector4& h, double u, double v) {
    const double score = core::distance2(core::to_point(h), point);
    if (score < best_score) {
      best_score = score;
      best = Point2(u, v);
    }
  };

  if (both_ranges) {
    const std::size_t p = u_degree();
    const std::size_t q = v_degree();
    std::vector<BasisFunctions> v_bases;
    v_bases.reserve(kPresearchDivisions + 1);
    for (std::size_t j = 0; j <= kPresearchDivisions; ++j)
      v_bases.push_back(v_knots.basis_functions(q, 0, grid_value(j, v_min, v_max)));
    for (std::size_t i = 0; i <= kPresearchDivisions; ++i) {
      const double u = grid_value(i, u_min, u_max);
      const BasisFunctions u_basis = u_knots.basis_functions(p, 0, u);
      for (std::size_t j = 0; j <= kPresearchDivisions; ++j)
        consider(double_sum(control_points(), u_basis, v_bases[j]), u,
                 grid_value(j, v_min, v_max));
    }
    return best;
  }
  for (std::size_t i = 0; i <= kPresearchDivisions; ++i) {
    const double u = grid_value(i, u_min, u_max);
    for (std::size_t j = 0; j <= kPresearchDivisions; ++j) {
      const double v = grid_value(j, v_min, v_max);
      consider(homogeneous_derivative(0, 0, u, v), u, v);
    }
  }
  return best;
}

std::optional<Point2> NurbsSurface::search_nearest_parameter(const Point3& point,
                                                             const Point2& start,
                                                             std::size_t trials) const {
  return surface_search_detail::newton_foot_point(
      [this](double u, double v) { return second_derivatives(u, v); }, point, start, trials);
}

NurbsCurve<Vector4> NurbsSurface::row_curve(std::size_t i) const {
  return NurbsCurve<Vector4>::new_unchecked(v_knot_vec(),
                                            base::checked_at(control_points(), i));
}

NurbsCurve<Vector4> NurbsSurface::column_curve(std::size_t j) const {
  std::vector<Vector4> column;
  column.reserve(n_u());
  for (const std::vector<Vector4>& row : control_points()) column.push_back(base::checked_at(row, j));
  return NurbsCurve<Vector4>::new_unchecked(u_knot_vec(), std::move(column));
}

}  // namespace vantorel::kernel::geometry
