// T-spline evaluation, derivatives and conversion to a B-spline surface.
//
// Notation: S_i, T_i the five s- and t-knots of control point i; N(x; K) the
// cubic basis over five knots K; B_i^(a,b) = N^(a)(u; S_i)·N^(b)(v; T_i);
// A(a, b) = Σ P_i·B_i^(a,b) and W(a, b) = Σ B_i^(a,b) the numerator and
// denominator derivatives; D(a, b) the derivatives of the quotient A / W,
// found by the Leibniz rule from lower orders.
//
// The knot-vector cache is read under the mesh's read lock, held for the
// whole evaluation; each position is copied under its point's read lock.
#include "kernel/geometry/tspline_surface.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "base/panic.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/curve_interpolation.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::geometry {

using base::Err;

namespace {

using core::Point3;
using core::Vector3;

constexpr std::size_t kMaxClosedFormOrder = 2;
constexpr double kDifferenceStep = 1e-6;

// The five knots of a basis function; fewer stop the operation.
std::array<double, 5> five_knots(std::span<const double> knots) {
  if (knots.size() < 5)
    base::panic("A cubic basis function needs five knots, got " + std::to_string(knots.size()) +
                ".");
  return {knots[0], knots[1], knots[2], knots[3], knots[4]};
}

// Which knot span of the piecewise cubic holds x: 0 … 3, or none outside
// the support. Spans are tested in the order t0, t4, t1, t2, t3. With
// `closed_end`, x = t4 belongs to the last non-empty span (the limit from the
// left), which matters only where the function jumps at t4: at the clamped
// far border of a mesh.
std::optional<int> basis_span(double x, const std::array<double, 5>& t, bool closed_end) {
  const auto [t0, t1, t2, t3, t4] = t;
  if (x < t0) return std::nullopt;
  if (x >= t4) {
    if (!closed_end || x != t4 || !(t0 < t4)) return std::nullopt;
    if (t3 < t4) return 3;
    if (t2 < t3) return 2;
    if (t1 < t2) return 1;
    return 0;
  }
  if (x < t1) return 0;
  if (x < t2) return 1;
  if (x < t3) return 2;
  return 3;
}

// Value, first or second derivative (order ≥ 2 is the second) of the
// piecewise cubic. Every divisor is positive on a non-empty span.
double basis_piece(double x, const std::array<double, 5>& t, std::size_t order, bool closed_end) {
  const auto span = basis_span(x, t, closed_end);
  if (!span) return 0.0;
  const auto [t0, t1, t2, t3, t4] = t;
  switch (*span) {
    case 0: {
      const double d = (t1 - t0) * (t2 - t0) * (t3 - t0);
      const double a = x - t0;
      if (order == 0) return a * a * a / d;
      if (order == 1) return 3.0 * a * a / d;
      return 6.0 * a / d;
    }
    case 1: {
      const double d0 = (t2 - t0) * (t3 - t0);
      const double d1 = (t3 - t0) * (t3 - t1);
      const double d2 = (t4 - t1) * (t3 - t1);
      const double x0 = x - t0, x1 = x - t1, r2 = t2 - x, r3 = t3 - x, r4 = t4 - x;
      double f0, f1, f2;
      if (order == 0) {
        f0 = x0 * x0 * r2;
        f1 = x0 * x1 * r3;
        f2 = r4 * x1 * x1;
      } else if (order == 1) {
        f0 = 2.0 * x0 * r2 - x0 * x0;
        f1 = x1 * r3 + x0 * r3 - x0 * x1;
        f2 = 2.0 * r4 * x1 - x1 * x1;
      } else {
        f0 = 2.0 * r2 - 4.0 * x0;
        f1 = 2.0 * r3 - 2.0 * x1 - 2.0 * x0;
        f2 = 2.0 * r4 - 4.0 * x1;
      }
      return (f0 / d0 + f1 / d1 + f2 / d2) / (t2 - t1);
    }
    case 2: {
      const double d0 = (t3 - t0) * (t3 - t1);
      const double d1 = (t4 - t1) * (t3 - t1);
      const double d2 = (t4 - t1) * (t4 - t2);
      const double x0 = x - t0, x1 = x - t1, x2 = x - t2, r3 = t3 - x, r4 = t4 - x;
      double f0, f1, f2;
      if (order == 0) {
        f0 = x0 * r3 * r3;
        f1 = r4 * x1 * r3;
        f2 = r4 * r4 * x2;
      } else if (order == 1) {
        f0 = r3 * r3 - 2.0 * x0 * r3;
        f1 = r4 * r3 - x1 * r3 - r4 * x1;
        f2 = r4 * r4 - 2.0 * r4 * x2;
      } else {
        f0 = 2.0 * x0 - 4.0 * r3;
        f1 = 2.0 * x1 - 2.0 * r3 - 2.0 * r4;
        f2 = 2.0 * x2 - 4.0 * r4;
      }
      return (f0 / d0 + f1 / d1 + f2 / d2) / (t3 - t2);
    }
    default: {
      const double d = (t4 - t3) * (t4 - t2) * (t4 - t1);
      const double a = t4 - x;
      if (order == 0) return a * a * a / d;
      if (order == 1) return -3.0 * a * a / d;
      return 6.0 * a / d;
    }
  }
}

// B_i^(a,b)(u, v) of one control point's knot-vector pair.
double blending_derivative(const Tmesh::KnotVectorPair& knots, double u, double v, std::size_t a,
                           std::size_t b, bool closed_end) {
  return basis_piece(u, five_knots(knots.first.as_slice()), a, closed_end) *
         basis_piece(v, five_knots(knots.second.as_slice()), b, closed_end);
}

[[noreturn]] void evaluation_failed(const GeometryError& error) {
  base::panic("T-mesh evaluation failed: " + std::string(kind_name(error.kind)));
}

// Fills the cache when it is absent. The caller reads it again afterwards.
GeometryResult<void> ensure_knot_vectors(const Tmesh& mesh) {
  if (mesh.has_knot_vectors()) return {};
  return mesh.generate_knot_vectors();
}

// Binomial coefficients for orders up to 2.
constexpr std::array<std::array<double, 3>, 3> kBinomial = {{{1, 0, 0}, {1, 1, 0}, {1, 2, 1}}};

// The control points of the curve over `knots` through points[i] at
// params[i] (the shared global interpolation).
GeometryResult<std::vector<Point3>> interpolate(const KnotVec& knots,
                                                std::span<const double> params,
                                                std::span<const Point3> points) {
  std::vector<std::pair<double, Point3>> samples;
  samples.reserve(params.size());
  for (std::size_t i = 0; i < params.size() && i < points.size(); ++i)
    samples.emplace_back(params[i], points[i]);
  auto curve = interpolate_with_knots(knots, std::move(samples));
  if (!curve) return Err(curve.error());
  return std::move(curve).value().control_points();
}

}  // namespace

double cubic_basis(double x, std::span<const double> knots) {
  return basis_piece(x, five_knots(knots), 0, false);
}

double cubic_basis_derivative(double x, std::span<const double> knots, std::size_t order) {
  return basis_piece(x, five_knots(knots), std::min<std::size_t>(order, kMaxClosedFormOrder),
                     false);
}

std::vector<double> greville_abscissae(std::span<const double> knots) {
  std::vector<double> result;
  if (knots.size() <= 4) return result;
  result.reserve(knots.size() - 4);
  for (std::size_t k = 0; k + 4 < knots.size(); ++k)
    result.push_back((knots[k + 1] + knots[k + 2] + knots[k + 3]) / 3.0);
  return result;
}

GeometryResult<Point3> TsplineSurface::try_evaluate(double u, double v) const {
  if (auto filled = ensure_knot_vectors(mesh_); !filled) return Err(filled.error());
  const auto cache = mesh_.knot_vectors();
  if (!cache->has_value())
    base::panic("Knot vectors should have successfully generated or an error returned");
  const auto& pairs = **cache;
  const auto points = mesh_.control_points();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  if (points.empty() || pairs.empty()) return Point3(kNaN, kNaN, kNaN);

  const std::size_t k = std::min(points.size(), pairs.size());
  const auto blend = [&](bool closed_end) {
    Vector3 x;
    double w = 0.0;
    for (std::size_t i = 0; i < k; ++i) {
      const double b = blending_derivative(pairs[i], u, v, 0, 0, closed_end);
      x += points[i]->point().to_vec() * b;
      w += b;
    }
    return std::pair{x, w};
  };
  auto [x, w] = blend(false);
  // On the far border of a clamped mesh every half-open support ends: take
  // the limit from inside instead of dividing by zero.
  if (w == 0.0) std::tie(x, w) = blend(true);
  return Point3(x.x / w, x.y / w, x.z / w);
}

Point3 TsplineSurface::evaluate(double u, double v) const {
  auto point = try_evaluate(u, v);
  if (!point) evaluation_failed(point.error());
  return *point;
}

Vector3 TsplineSurface::evaluate_derivative(std::size_t m, std::size_t n, double u,
                                            double v) const {
  if (m > kMaxClosedFormOrder || n > kMaxClosedFormOrder)
    base::panic("T-spline closed-form derivatives go up to order 2 in each direction, got (" +
                std::to_string(m) + ", " + std::to_string(n) + ").");
  if (auto filled = ensure_knot_vectors(mesh_); !filled) evaluation_failed(filled.error());
  const auto cache = mesh_.knot_vectors();
  if (!cache->has_value()) base::panic("Knot vectors should be generated");
  const auto& pairs = **cache;
  const auto points = mesh_.control_points();
  const std::size_t k = std::min(points.size(), pairs.size());

  using Table = std::array<std::array<double, 3>, 3>;
  using VectorTable = std::array<std::array<Vector3, 3>, 3>;
  const auto sums = [&](bool closed_end) {
    VectorTable a{};
    Table w{};
    for (std::size_t i = 0; i < k; ++i) {
      const Vector3 p = points[i]->point().to_vec();
      for (std::size_t da = 0; da <= m; ++da) {
        for (std::size_t db = 0; db <= n; ++db) {
          const double b = blending_derivative(pairs[i], u, v, da, db, closed_end);
          a[da][db] += p * b;
          w[da][db] += b;
        }
      }
    }
    return std::pair{a, w};
  };
  auto [a, w] = sums(false);
  if (w[0][0] == 0.0) std::tie(a, w) = sums(true);

  VectorTable d{};
  for (std::size_t da = 0; da <= m; ++da) {
    for (std::size_t db = 0; db <= n; ++db) {
      Vector3 value = a[da][db];
      for (std::size_t j = 1; j <= db; ++j) value -= d[da][db - j] * (kBinomial[db][j] * w[0][j]);
      for (std::size_t i = 1; i <= da; ++i)
        for (std::size_t j = 0; j <= db; ++j)
          value -= d[da - i][db - j] * (kBinomial[da][i] * kBinomial[db][j] * w[i][j]);
      d[da][db] = value / w[0][0];
    }
  }
  return d[m][n];
}

Vector3 TsplineSurface::partial_derivative(std::size_t m, std::size_t n, double u, double v) const {
  if (m == 0 && n == 0) return evaluate(u, v).to_vec();
  if (m <= kMaxClosedFormOrder && n <= kMaxClosedFormOrder) return evaluate_derivative(m, n, u, v);
  const double h = kDifferenceStep;
  if (m > 0) {
    const Vector3 plus = partial_derivative(m - 1, n, u + h, v);
    const Vector3 minus = partial_derivative(m - 1, n, u - h, v);
    return (plus - minus) / 2e-6;
  }
  const Vector3 plus = partial_derivative(0, n - 1, u, v + h);
  const Vector3 minus = partial_derivative(0, n - 1, u, v - h);
  return (plus - minus) / 2e-6;
}

BsplineSurface<Point3> TsplineSurface::to_bspline_surface() const {
  constexpr std::size_t kSamples = 7;
  const KnotVec knots = KnotVec::uniform_knot(3, 4);
  const std::vector<double> params = greville_abscissae(knots.as_slice());

  std::vector<std::vector<Point3>> samples(kSamples, std::vector<Point3>(kSamples));
  for (std::size_t i = 0; i < kSamples; ++i)
    for (std::size_t j = 0; j < kSamples; ++j) samples[i][j] = evaluate(params[i], params[j]);

  // Rows along v first, then the columns of their control points along u.
  std::vector<std::vector<Point3>> row_points;
  row_points.reserve(kSamples);
  for (std::size_t i = 0; i < kSamples; ++i) {
    auto row = interpolate(knots, params, samples[i]);
    if (!row) base::panic("U-direction interpolation failed: " + debug_string(row.error()));
    row_points.push_back(std::move(row).value());
  }
  std::vector<std::vector<Point3>> grid(kSamples, std::vector<Point3>(kSamples));
  for (std::size_t j = 0; j < kSamples; ++j) {
    std::vector<Point3> column(kSamples);
    for (std::size_t i = 0; i < kSamples; ++i) column[i] = row_points[i][j];
    auto solved = interpolate(knots, params, column);
    if (!solved) base::panic("V-direction interpolation failed: " + debug_string(solved.error()));
    for (std::size_t i = 0; i < kSamples; ++i) grid[i][j] = (*solved)[i];
  }
  return BsplineSurface<Point3>(knots, knots, std::move(grid));
}

void TsplineSurface::transform_by(const core::Matrix4& m) {
  for (const auto& point : mesh_.control_points()) {
    auto guard = point->write();
    guard->point = core::transform_point(m, guard->point);
  }
  mesh_.clear_knot_vectors();
}

}  // namespace vantorel::kernel::geometry
