/*
 * Builds one four-sided B-spline patch from four boundary functions and refuses it when it folds
 * over itself. Edges and spokes are first wrapped as PatchBoundary closures over [0, 1].
 * corner_patch_surface then reverses two of them so that opposite sides run the same way, turns
 * the cross directions into ribbons and sums the blends on a grid. That grid has to pass
 * folds_over before interpolated_surface fits curves through it, along u first and then along v.
 */
#include "kernel/adapter/blends/corner_patch.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/geometry/bspline_interpolation.hpp"
#include "kernel/geometry/geometry_error.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter::blend {

namespace {

// The grid loops divide by a literal 16.0 and the interpolation by kGrid - 1; the two must agree,
// so a new size has to change both.
constexpr std::size_t kGrid = 17;  // grid points per direction
constexpr double kStep = 1e-4;     // difference step of the corner twists

// A vector too short to divide by comes back as it is, so callers can receive a zero vector
// instead of a unit one.
Vector3 normalized_or_kept(const Vector3& v) {
  const double length = core::magnitude(v);
  return length > kDivisionFloor ? v / length : v;
}

Vector3 as_vector(const Point3& p) { return p - Point3(0.0, 0.0, 0.0); }

// Cubic Hermite weights: h0 and h1 carry the values at t = 0 and t = 1, h2 and h3 the derivatives
// there. At t = 0.5 they are 0.5, 0.5, 0.125 and -0.125.
double h0(double t) { return 2.0 * t * t * t - 3.0 * t * t + 1.0; }
double h1(double t) { return 3.0 * t * t - 2.0 * t * t * t; }
double h2(double t) { return t * t * t - 2.0 * t * t + t; }
double h3(double t) { return t * t * t - t * t; }

double forward_quotient_step() { return kStep; }
// Subtracts the very parameters that backward_quotient reads, so the divisor is their real spacing
// after rounding.
double backward_quotient_step() { return 1.0 - 0.9999; }

Vector3 forward_quotient(const CrossDerivativeRibbon& r) {
  return (r.at(kStep) - r.at(0.0)) / forward_quotient_step();
}
Vector3 backward_quotient(const CrossDerivativeRibbon& r) {
  return (r.at(1.0) - r.at(0.9999)) / backward_quotient_step();
}

using Grid = std::vector<std::vector<Point3>>;

// A cell's normal is the cross product of its diagonals, and the sum of all normals serves as the
// patch's orientation. On a flat unit square each cell gives 2/256 and the sum has length 2.
bool folds_over(const Grid& p) {
  std::vector<Vector3> normals;
  normals.reserve((kGrid - 1) * (kGrid - 1));
  Vector3 sum(0.0, 0.0, 0.0);
  for (std::size_t i = 0; i + 1 < kGrid; ++i)
    for (std::size_t j = 0; j + 1 < kGrid; ++j) {
      const Vector3 n = core::cross(p[i + 1][j + 1] - p[i][j], p[i][j + 1] - p[i + 1][j]);
      normals.push_back(n);
      sum += n;
    }
  const double total = core::magnitude(sum);
  // Negated so that a NaN in the grid, which carries into the sum, counts as a fold, as do normals
  // that cancel out.
  if (!(total >= kDivisionFloor)) return true;
  // The direction of a nearly collapsed cell is rounding noise, so such cells are skipped.
  for (const Vector3& n : normals)
    if (core::magnitude(n) > kRoundingShare * total && !(core::dot(n, sum) > 0.0)) return true;
  return false;
}

// Rows through the grid's columns, then across their control points.
base::Result<geometry::Surface, std::string> interpolated_surface(const Grid& grid) {
  std::vector<double> parameters(kGrid);
  for (std::size_t k = 0; k < kGrid; ++k)
    parameters[k] = static_cast<double>(k) / static_cast<double>(kGrid - 1);
  std::vector<geometry::BsplineCurve<Point3>> columns;
  columns.reserve(kGrid);
  // Column j is the curve along u at v = j/16. All columns share one set of parameters, which is
  // why the first one's knots can stand for them all.
  for (std::size_t j = 0; j < kGrid; ++j) {
    std::vector<Point3> points(kGrid);
    for (std::size_t i = 0; i < kGrid; ++i) points[i] = grid[i][j];
    auto curve = geometry::interpolate_bspline_curve(parameters, points);
    if (!curve.has_value()) return base::Err(std::move(curve).error());
    columns.push_back(std::move(curve).value());
  }
  geometry::KnotVec u_knots = columns.front().knot_vec();
  const std::size_t count = columns.front().control_points().size();
  std::vector<std::vector<Point3>> net;
  net.reserve(count);
  std::optional<geometry::KnotVec> v_knots;
  // Control point k of every column is interpolated over v, which makes the net's first index run
  // along u.
  for (std::size_t k = 0; k < count; ++k) {
    std::vector<Point3> points;
    points.reserve(columns.size());
    for (const auto& column : columns) points.push_back(column.control_point(k));
    auto row = geometry::interpolate_bspline_curve(parameters, points);
    if (!row.has_value()) return base::Err(std::move(row).error());
    if (!v_knots) v_knots = row.value().knot_vec();
    net.push_back(std::move(row).value().control_points());
  }
  auto surface = geometry::BsplineSurface<Point3>::try_new(std::move(u_knots),
                                                            v_knots.value_or(geometry::KnotVec()),
                                                            std::move(net));
  if (!surface.has_value()) return base::Err(geometry::to_string(surface.error()));
  return geometry::Surface(std::move(surface).value());
}

}  // namespace

// kFixed divides without a floor, so its vector must not be zero. kNormal yields a vector near
// zero where the tangent is parallel to the rule's vector.
Vector3 cross_direction(const CrossRule& rule, const Vector3& tangent) {
  if (rule.kind == CrossRuleKind::kFixed) return rule.vector / core::magnitude(rule.vector);
  return normalized_or_kept(core::cross(tangent, rule.vector));
}

PatchBoundary edge_boundary(const Edge& edge, const CrossRule& rule) {
  const geometry::Curve stored = edge.curve();
  const geometry::Curve curve = edge.orientation() ? stored : topology::inverted(stored);
  const auto [t0, t1] = curve.parameter_range();
  const double span = t1 - t0;
  PatchBoundary b;
  b.position = [curve, t0, span](double s) { return curve.evaluate(t0 + s * span); };
  // Chain rule: a range [2, 5] has span 3, so s = 0.5 reads the curve at 3.5 and triples its
  // derivative. The ribbons take their scale from these lengths.
  b.tangent = [curve, t0, span](double s) { return span * curve.derivative(t0 + s * span); };
  b.cross = [curve, t0, span, rule](double s) {
    return cross_direction(rule, curve.derivative(t0 + s * span));
  };
  return b;
}

// The spoke is evaluated at s directly, so its curve must already run over [0, 1]. a and b belong
// to the spoke's own start and end; with reversed set, the result starts at b.
PatchBoundary spoke_boundary(const geometry::Curve& spoke, const Vector3& a, const Vector3& b,
                             bool reversed) {
  PatchBoundary boundary;
  boundary.position = [spoke](double s) { return spoke.evaluate(s); };
  boundary.tangent = [spoke](double s) { return spoke.derivative(s); };
  boundary.cross = [a, b](double s) { return normalized_or_kept((1.0 - s) * a + s * b); };
  return reversed ? reverse_boundary(std::move(boundary)) : boundary;
}

// The cross direction keeps its sign because it points into the patch whichever way the side is
// walked.
PatchBoundary reverse_boundary(PatchBoundary boundary) {
  PatchBoundary r;
  r.position = [f = boundary.position](double s) { return f(1.0 - s); };
  r.tangent = [f = boundary.tangent](double s) { return -f(1.0 - s); };
  r.cross = [f = std::move(boundary.cross)](double s) { return f(1.0 - s); };
  return r;
}

DirectionTable DirectionTable::sample(const std::function<Vector3(double)>& cross, double sign) {
  DirectionTable table;
  for (std::size_t i = 0; i < 64; ++i)
    table.samples[i] = cross(static_cast<double>(i) / 64.0) * sign;
  table.samples[64] = cross(1.0) * sign;
  return table;
}

Vector3 DirectionTable::at(double s) const {
  // A parameter that is not a number reads the first sample.
  const double x = s > 0.0 ? 64.0 * std::min(s, 1.0) : 0.0;
  // The cap keeps samples[k + 1] inside the array: s = 1 gives x = 64, k = 63, f = 1. For s = 0.3,
  // x = 19.2, k = 19 and f = 0.2.
  const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(std::floor(x)), 63);
  const double f = x - static_cast<double>(k);
  return (1.0 - f) * samples[k] + f * samples[k + 1];
}

CrossDerivativeRibbon CrossDerivativeRibbon::make(DirectionTable table,
                                                  const Vector3& start_tangent,
                                                  const Vector3& end_tangent) {
  CrossDerivativeRibbon r;
  r.m_a = core::magnitude(start_tangent);
  r.m_b = core::magnitude(end_tangent);
  r.t_a = r.m_a > kDivisionFloor ? start_tangent / r.m_a : start_tangent;
  r.t_b = r.m_b > kDivisionFloor ? end_tangent / r.m_b : end_tangent;
  r.c0 = table.samples.front();
  r.c1 = table.samples.back();
  r.table = std::move(table);
  return r;
}

Vector3 CrossDerivativeRibbon::at(double s) const {
  const double m = (1.0 - s) * m_a + s * m_b;
  // At s = 0 the table reads c0, so w becomes t_a and the result is the start tangent itself; s =
  // 1 gives the end tangent likewise. Without this the corner terms would not cancel, and the
  // patch would leave its sides along something other than the ribbon.
  const Vector3 w = table.at(s) + (1.0 - s) * (t_a - c0) + s * (t_b - c1);
  return m * normalized_or_kept(w);
}

// Neighbouring sides must share their end points: the corner positions are read from b0 and b2
// only, so a gap would pull the patch off its sides.
base::Result<geometry::Surface, std::string> corner_patch_surface(PatchBoundary b0,
                                                                  PatchBoundary b1,
                                                                  PatchBoundary b2,
                                                                  PatchBoundary b3) {
  const PatchBoundary b2r = reverse_boundary(std::move(b2));
  const PatchBoundary b3r = reverse_boundary(std::move(b3));

  const Vector3 t3_0 = b3r.tangent(0.0), t3_1 = b3r.tangent(1.0);
  const Vector3 t1_0 = b1.tangent(0.0), t1_1 = b1.tangent(1.0);
  const Vector3 t0_0 = b0.tangent(0.0), t0_1 = b0.tangent(1.0);
  const Vector3 t2_0 = b2r.tangent(0.0), t2_1 = b2r.tangent(1.0);

  // Every ribbon points along increasing u or v.
  const auto rv0 = CrossDerivativeRibbon::make(DirectionTable::sample(b0.cross, 1.0), t3_0, t1_0);
  // Cross directions point into the patch, which is against v on this side and against u on b1,
  // hence the sign -1 for both.
  const auto rv1 = CrossDerivativeRibbon::make(DirectionTable::sample(b2r.cross, -1.0), t3_1, t1_1);
  const auto ru0 = CrossDerivativeRibbon::make(DirectionTable::sample(b3r.cross, 1.0), t0_0, t2_0);
  const auto ru1 = CrossDerivativeRibbon::make(DirectionTable::sample(b1.cross, -1.0), t0_1, t2_1);

  const Vector3 s00 = as_vector(b0.position(0.0)), s10 = as_vector(b0.position(1.0));
  const Vector3 s01 = as_vector(b2r.position(0.0)), s11 = as_vector(b2r.position(1.0));
  const Vector3 sv00 = rv0.at(0.0), sv10 = rv0.at(1.0), sv01 = rv1.at(0.0), sv11 = rv1.at(1.0);
  const Vector3 su00 = ru0.at(0.0), su01 = ru0.at(1.0), su10 = ru1.at(0.0), su11 = ru1.at(1.0);
  // Each twist averages the u derivative of a v ribbon with the v derivative of a u ribbon,
  // differenced forward at parameter 0 and backward at 1.
  const Vector3 suv00 = (forward_quotient(rv0) + forward_quotient(ru0)) / 2.0;
  const Vector3 suv10 = (backward_quotient(rv0) + forward_quotient(ru1)) / 2.0;
  const Vector3 suv01 = (backward_quotient(ru0) + forward_quotient(rv1)) / 2.0;
  const Vector3 suv11 = (backward_quotient(ru1) + backward_quotient(rv1)) / 2.0;
  // Rows follow hu and columns hv: value at 0, value at 1, derivative at 0, derivative at 1. So
  // m[2][1] is dS/du at (0, 1).
  const std::array<std::array<Vector3, 4>, 4> m{{{s00, s01, sv00, sv01},
                                                 {s10, s11, sv10, sv11},
                                                 {su00, su01, suv00, suv01},
                                                 {su10, su11, suv10, suv11}}};

  Grid grid(kGrid, std::vector<Point3>(kGrid));
  for (std::size_t i = 0; i < kGrid; ++i) {
    const double u = static_cast<double>(i) / 16.0;
    const std::array<double, 4> hu{h0(u), h1(u), h2(u), h3(u)};
    for (std::size_t j = 0; j < kGrid; ++j) {
      const double v = static_cast<double>(j) / 16.0;
      const std::array<double, 4> hv{h0(v), h1(v), h2(v), h3(v)};
      // lu blends across u and lv across v. Both contain the corner terms, so t takes one copy
      // out: at v = 0, lu and t cancel and lv is b0(u).
      const Vector3 lu = hu[0] * as_vector(b3r.position(v)) + hu[1] * as_vector(b1.position(v)) +
                         hu[2] * ru0.at(v) + hu[3] * ru1.at(v);
      const Vector3 lv = hv[0] * as_vector(b0.position(u)) + hv[1] * as_vector(b2r.position(u)) +
                         hv[2] * rv0.at(u) + hv[3] * rv1.at(u);
      Vector3 t(0.0, 0.0, 0.0);
      for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t l = 0; l < 4; ++l) t += hu[k] * hv[l] * m[k][l];
      grid[i][j] = Point3(0.0, 0.0, 0.0) + (lu + lv - t);
    }
  }
  if (folds_over(grid))
    return base::Err(std::string("the corner patch folds over (blend size too large for this corner)"));
  return interpolated_surface(grid);
}

}  // namespace vantorel::kernel::adapter::blend
