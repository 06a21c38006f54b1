/*
 * Recognises a plane, cylinder, sphere, torus, line or circle in a set of sample points and
 * returns nothing when no shape matches within the given tolerances. A surface fit scales the
 * normals to unit length, estimates the shape from means or least squares, and then measures the
 * samples against that estimate, so a poor estimate is turned away by the last loop and not by the
 * solve. Points and normals are paired by index throughout. fit_analytic_surface tries plane,
 * cylinder and sphere in turn, while the torus and the curves have entry points of their own. No
 * state is kept between calls.
 */
#include "kernel/api/fitting.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "base/numerics.hpp"
#include "kernel/api/tolerances.hpp"
#include "kernel/geometry/circle_through.hpp"

namespace vantorel::kernel::api {
namespace {

// Guards the divisions by a length below; NaN, infinity and lengths at or under the floor all give
// false.
bool usable(double length) { return std::isfinite(length) && length > kDivisionFloor; }

// Needs at least one point, since it divides by the count; the public fits check the sample count
// before any call gets here.
Point3 mean_of(std::span<const Point3> points) {
  Vector3 sum;
  for (const Point3& p : points) sum += p.to_vec();
  return Point3::from_vec(sum / static_cast<double>(points.size()));
}

// The part of v across the unit direction a.
Vector3 across(const Vector3& v, const Vector3& a) { return v - a * core::dot(v, a); }

// cos_angle is a lower bound, for a normal that should line up with a direction; sin_angle is an
// upper bound on |u · axis|, for a normal that should stand square to the axis.
struct Tolerances {
  double distance;
  double cos_angle;
  double sin_angle;
};

// The plane passes through the mean of the points with the mean of the unit normals as its normal.
// Unlike the cylinder and sphere tests, the dot product keeps its sign, so samples whose normals
// point to opposite sides do not make a plane.
std::optional<SurfaceFit> plane_fit(std::span<const Point3> points, std::span<const Vector3> unit,
                                    const Tolerances& tol) {
  Vector3 sum;
  for (const Vector3& u : unit) sum += u;
  const double length = core::magnitude(sum);
  // Opposite normals can cancel to a sum too short to give a direction.
  if (!usable(length)) return std::nullopt;
  const Vector3 m = sum / length;
  for (const Vector3& u : unit)
    if (!(core::dot(u, m) >= tol.cos_angle)) return std::nullopt;
  const Point3 g = mean_of(points);
  // Written as a negated <= so that a NaN distance fails the fit too; the other rejection tests
  // follow the same pattern.
  for (const Point3& p : points)
    if (!(std::abs(core::dot(p - g, m)) <= tol.distance)) return std::nullopt;
  return SurfaceFit{SurfaceFitKind::Plane, m, std::nullopt, g, std::nullopt};
}

// The direction across the first normal and the one most apart from it.
std::optional<Vector3> cylinder_axis(std::span<const Vector3> unit) {
  double largest = 0.0;
  bool last_usable = false;
  Vector3 axis;
  for (const Vector3& u : unit) {
    const Vector3 c = core::cross(unit[0], u);
    const double length = core::magnitude(c);
    // Normals equal or opposite to the first give a zero cross product and are skipped here.
    if (!(length > largest)) continue;
    largest = length;
    last_usable = usable(length);
    if (last_usable) axis = c / length;
  }
  // The length is the sine of the angle between two unit normals, so a spread under about 0.06
  // degrees is too small to fix an axis.
  if (!last_usable || !(largest > 0.001)) return std::nullopt;
  return axis;
}

std::optional<SurfaceFit> cylinder_fit(std::span<const Point3> points, std::span<const Vector3> unit,
                                       const Tolerances& tol) {
  const std::optional<Vector3> found = cylinder_axis(unit);
  if (!found) return std::nullopt;
  const Vector3 a = *found;
  for (const Vector3& u : unit)
    if (!(std::abs(core::dot(u, a)) <= tol.sin_angle)) return std::nullopt;

  // Cross-section: the centre nearest, in least squares, to every line
  // through a sample along its normal, A c = b with A = Σ (I − w wᵀ).
  const Vector3 e1 = perpendicular_unit_vector(a);
  // a and e1 are unit and perpendicular, so e2 needs no scaling and (e1, e2) are plane coordinates
  // across the axis.
  const Vector3 e2 = core::cross(a, e1);
  double a00 = 0, a01 = 0, a11 = 0, b0 = 0, b1 = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vector3 p = points[i].to_vec();
    const double qx = core::dot(p, e1), qy = core::dot(p, e2);
    double wx = core::dot(unit[i], e1), wy = core::dot(unit[i], e2);
    const double w_length = std::sqrt(wx * wx + wy * wy);
    // The projected normal must be unit length for I − w wᵀ to be a projection; one with no usable
    // part across the axis falls back to e1 instead of being divided by a tiny length.
    if (usable(w_length)) {
      wx /= w_length;
      wy /= w_length;
    } else {
      wx = 1.0;
      wy = 0.0;
    }
    // Example: (4, 4) with normal (1, 0) adds a11 = 1, b1 = 4, and (3, 5) with normal (0, 1) adds
    // a00 = 1, b0 = 3. Then det = 1 and the centre is (3, 4), where the two normal lines cross.
    const double m00 = 1.0 - wx * wx, m01 = -wx * wy, m11 = 1.0 - wy * wy;
    a00 += m00;
    a01 += m01;
    a11 += m11;
    b0 += m00 * qx + m01 * qy;
    b1 += m01 * qx + m11 * qy;
  }
  // Parallel normal lines have no single nearest point and drive det to zero. Comparing with the
  // squared trace makes the test independent of the number of samples.
  const double det = a00 * a11 - a01 * a01;
  const double scale = std::max(std::abs(a00) + std::abs(a11), double{kDivisionFloor});
  if (!(kSingularShare * scale * scale < std::abs(det))) return std::nullopt;
  const double cx = (b0 * a11 - a01 * b1) / det;
  const double cy = (a00 * b1 - a01 * b0) / det;

  // The mean position along the axis puts axis_point level with the middle of the samples.
  double t = 0.0;
  for (const Point3& p : points) t += core::dot(p.to_vec(), a);
  t /= static_cast<double>(points.size());
  const Point3 axis_point = Point3::from_vec(a * t + e1 * cx + e2 * cy);
  double r = 0.0;
  for (const Point3& p : points) r += core::magnitude(across(p - axis_point, a));
  r /= static_cast<double>(points.size());
  // A radius within the distance tolerance cannot be told from a line of points.
  if (!std::isfinite(r) || !(r > tol.distance)) return std::nullopt;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vector3 radial = across(points[i] - axis_point, a);
    const double rho = core::magnitude(radial);
    if (!(std::abs(rho - r) <= tol.distance) || !usable(rho)) return std::nullopt;
    // The absolute value accepts normals pointing towards the axis as well as away from it. rho
    // was found usable just above, so the division holds.
    if (!(std::abs(core::dot(radial / rho, unit[i])) >= tol.cos_angle)) return std::nullopt;
  }
  return SurfaceFit{SurfaceFitKind::Cylinder, std::nullopt, a, axis_point, r};
}

// The normal equations' solve: the later row among equally large pivots;
// none when a pivot is no larger than `tiny`.
std::optional<std::array<double, 4>> solve4(std::array<std::array<double, 4>, 4> m,
                                            std::array<double, 4> b, double tiny) {
  const base::PivotRule rule{base::PivotTie::kLastOfLargest, base::ZeroFactor::kApplied};
  if (!base::solve_with_partial_pivoting(m, b, 4, rule, [&](double p) { return p > tiny; }))
    return std::nullopt;
  // The solve works in place, so b now holds the solution; both arguments are copies and the
  // caller's are untouched.
  return b;
}

std::optional<SurfaceFit> sphere_fit(std::span<const Point3> points, std::span<const Vector3> unit,
                                     const Tolerances& tol) {
  // |p − centre|² = R² as a linear fit in c = centre − μ and k = R² − |c|²:
  // 2δ · c + k = |δ|², δ = p − μ.
  const Point3 mu = mean_of(points);
  // Builds the normal equations, the sum of row rowᵀ against the sum of |δ|² row. Working from the
  // mean keeps the numbers small when the samples lie far from the origin.
  std::array<std::array<double, 4>, 4> m{};
  std::array<double, 4> rhs{};
  for (const Point3& p : points) {
    const Vector3 d = p - mu;
    const std::array<double, 4> row{2.0 * d.x, 2.0 * d.y, 2.0 * d.z, 1.0};
    const double sigma = core::magnitude2(d);
    for (std::size_t i = 0; i < 4; ++i) {
      for (std::size_t j = 0; j < 4; ++j) m[i][j] += row[i] * row[j];
      rhs[i] += sigma * row[i];
    }
  }
  double largest_diagonal = kDivisionFloor;
  for (std::size_t i = 0; i < 4; ++i) largest_diagonal = std::max(largest_diagonal, std::abs(m[i][i]));
  // Coplanar samples, and so any three, leave these equations singular apart from rounding. The
  // pivot limit scales with the largest diagonal entry to catch that.
  const std::optional<std::array<double, 4>> x = solve4(m, rhs, kFitPivotShare * largest_diagonal);
  if (!x) return std::nullopt;
  for (const double v : *x)
    if (!std::isfinite(v)) return std::nullopt;
  const Vector3 c((*x)[0], (*x)[1], (*x)[2]);
  // Undoes k = R² − |c|²: with the centre 3 from the mean and R = 5, k is 16 and the root of 16 +
  // 9 gives 5 back. A negative sum is clamped to zero, which the next test rejects.
  const double radius = std::sqrt(std::max((*x)[3] + core::magnitude2(c), 0.0));
  if (std::isinf(radius) || !(radius > tol.distance)) return std::nullopt;
  const Point3 centre = mu + c;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vector3 d = points[i] - centre;
    const double rho = core::magnitude(d);
    if (!(std::abs(rho - radius) <= tol.distance) || !usable(rho)) return std::nullopt;
    if (!(std::abs(core::dot(d / rho, unit[i])) >= tol.cos_angle)) return std::nullopt;
  }
  return SurfaceFit{SurfaceFitKind::Sphere, std::nullopt, std::nullopt, centre, radius};
}

// The normals at unit length; none when one is not usable.
std::optional<std::vector<Vector3>> unit_normals(std::span<const Vector3> normals) {
  std::vector<Vector3> unit;
  unit.reserve(normals.size());
  // One unusable normal ends the fit; leaving it out would shift the indices that pair normals
  // with points.
  for (const Vector3& n : normals) {
    const double length = core::magnitude(n);
    if (!usable(length)) return std::nullopt;
    unit.push_back(n / length);
  }
  return unit;
}

// The unit eigenvector of the symmetric matrix m for its smallest
// eigenvalue, by cyclic Jacobi rotations.
template <std::size_t N>
std::array<double, N> smallest_eigenvector(std::array<std::array<double, N>, N> m) {
  // v gathers the rotations, so its columns turn into the eigenvectors as m turns diagonal.
  std::array<std::array<double, N>, N> v{};
  for (std::size_t i = 0; i < N; ++i) v[i][i] = 1.0;
  for (int sweep = 0; sweep < 64; ++sweep) {
    double off = 0.0, all = 0.0;
    for (std::size_t i = 0; i < N; ++i)
      for (std::size_t j = 0; j < N; ++j) {
        all += m[i][j] * m[i][j];
        if (i != j) off += m[i][j] * m[i][j];
      }
    // Stops once the off-diagonal squares are a negligible share of the total; an all-zero or NaN
    // matrix stops at once too.
    if (!(off > kJacobiOffShare2 * all)) break;
    for (std::size_t p = 0; p + 1 < N; ++p)
      for (std::size_t q = p + 1; q < N; ++q) {
        if (m[p][q] == 0.0) continue;
        const double theta = (m[q][q] - m[p][p]) / (2.0 * m[p][q]);
        // Takes the smaller root, so the rotation is at most 45 degrees. For [[2, 1], [1, 2]],
        // theta is 0 and t is 1, which leaves 1 and 3 on the diagonal and (0.707, −0.707) as the
        // vector for 1.
        const double t = std::copysign(1.0, theta) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (std::size_t k = 0; k < N; ++k) {
          const double mkp = m[k][p], mkq = m[k][q];
          m[k][p] = c * mkp - s * mkq;
          m[k][q] = s * mkp + c * mkq;
        }
        // Rows are turned after the columns and read the values just written; both passes together
        // keep m symmetric and its eigenvalues unchanged.
        for (std::size_t k = 0; k < N; ++k) {
          const double mpk = m[p][k], mqk = m[q][k];
          m[p][k] = c * mpk - s * mqk;
          m[q][k] = s * mpk + c * mqk;
        }
        for (std::size_t k = 0; k < N; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  }
  std::size_t smallest = 0;
  for (std::size_t i = 1; i < N; ++i)
    if (m[i][i] < m[smallest][smallest]) smallest = i;
  std::array<double, N> x{};
  for (std::size_t k = 0; k < N; ++k) x[k] = v[k][smallest];
  return x;
}

}  // namespace

// Finds the axis from the normals alone, then fits the tube's circle in the half-plane of height
// and distance from the axis. The result carries the tube radius r followed by the distance cr
// from the axis to the tube's centre.
std::optional<SurfaceFit> fit_torus(std::span<const Point3> points, std::span<const Vector3> normals,
                                    double distance_tolerance, double angle_tolerance) {
  if (points.size() < 6 || normals.size() != points.size()) return std::nullopt;
  const std::optional<std::vector<Vector3>> units = unit_normals(normals);
  if (!units) return std::nullopt;
  const std::vector<Vector3>& unit = *units;
  const double cos_angle = std::min(std::cos(angle_tolerance), double{kMaxAngleCosine});
  // The axis (a, m), m = o × a for a point o on it, meets the normal line
  // through q along n where a · (q × n) + n · m = 0: a null vector of
  // Σ w wᵀ, w = (q × n, n), with q taken from the samples' mean and scaled
  // by their spread so that both halves weigh alike.
  const Point3 g = mean_of(points);
  double spread = 0.0;
  for (const Point3& p : points) spread = std::max(spread, core::distance(p, g));
  // Coincident samples have no spread to scale by.
  if (!usable(spread)) return std::nullopt;
  std::array<std::array<double, 6>, 6> m{};
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vector3 q = (points[i] - g) / spread;
    const Vector3 c = core::cross(q, unit[i]);
    const std::array<double, 6> w{c.x, c.y, c.z, unit[i].x, unit[i].y, unit[i].z};
    for (std::size_t r = 0; r < 6; ++r)
      for (std::size_t k = 0; k < 6; ++k) m[r][k] += w[r] * w[k];
  }
  const std::array<double, 6> x = smallest_eigenvector(m);
  const Vector3 raw(x[0], x[1], x[2]);
  const double a_length = core::magnitude(raw);
  if (!usable(a_length)) return std::nullopt;
  const Vector3 a = raw / a_length;
  // Dividing by a_length makes the axis part unit length, and the factor spread takes the moment
  // back to the samples' own units.
  const Vector3 moment = Vector3(x[3], x[4], x[5]) * (spread / a_length);
  // a × (o × a) is the part of o across a, so this is the axis point nearest the mean. Flipping
  // the sign of the eigenvector flips both factors and leaves o alone.
  const Point3 o = g + core::cross(a, moment);

  // The tube: the circle (h − ch)² + (ρ − cr)² = r² through the samples'
  // places along the axis h and distances from it ρ, in least squares,
  // taken about their means (a thin tube far from its axis leaves ρ and 1
  // nearly alike otherwise).
  std::vector<core::Point2> profile;
  profile.reserve(points.size());
  double h_mean = 0.0, rho_mean = 0.0;
  for (const Point3& p : points) {
    profile.emplace_back(core::dot(p - o, a), core::magnitude(across(p - o, a)));
    h_mean += profile.back().x;
    rho_mean += profile.back().y;
  }
  h_mean /= static_cast<double>(points.size());
  rho_mean /= static_cast<double>(points.size());
  // The fourth column holds the right-hand side.
  std::array<std::array<double, 4>, 3> s{};
  for (const core::Point2& q : profile) {
    const double h = q.x - h_mean, rho = q.y - rho_mean;
    const std::array<double, 3> row{2.0 * h, 2.0 * rho, 1.0};
    const double rhs = h * h + rho * rho;
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t k = 0; k < 3; ++k) s[r][k] += row[r] * row[k];
      s[r][3] += row[r] * rhs;
    }
  }
  // Cramer's rule on the 3 × 3 normal equations.
  const auto det3 = [&](std::size_t replaced) {
    auto at = [&](std::size_t r, std::size_t k) { return k == replaced ? s[r][3] : s[r][k]; };
    return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
           at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
           at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
  };
  const double d = det3(3);
  double diagonal = kDivisionFloor;
  for (std::size_t r = 0; r < 3; ++r) diagonal = std::max(diagonal, std::abs(s[r][r]));
  if (!(std::abs(d) > kSingularShare * diagonal * diagonal * diagonal)) return std::nullopt;
  const double ch0 = det3(0) / d, cr0 = det3(1) / d, k = det3(2) / d;
  const double r = std::sqrt(std::max(k + ch0 * ch0 + cr0 * cr0, 0.0));
  const double ch = ch0 + h_mean, cr = cr0 + rho_mean;
  // cr must clear the tolerance, as a tube centred on the axis would be a sphere. It is not
  // compared with r.
  if (!std::isfinite(r) || !(r > distance_tolerance) || !(cr > distance_tolerance)) return std::nullopt;
  const Point3 centre = o + a * ch;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vector3 out = across(points[i] - centre, a);
    const double rho = core::magnitude(out);
    if (!usable(rho)) return std::nullopt;
    // Measures from the nearest point of the tube's centre circle. With cr = 10, a sample 12 from
    // the axis at the centre's height scales by 10/12 to that circle, leaving a tube vector of
    // length 2.
    const Vector3 tube = points[i] - (centre + out * (cr / rho));
    const double off = core::magnitude(tube);
    if (!(std::abs(off - r) <= distance_tolerance) || !usable(off)) return std::nullopt;
    if (!(std::abs(core::dot(tube / off, unit[i])) >= cos_angle)) return std::nullopt;
  }
  return SurfaceFit{SurfaceFitKind::Torus, std::nullopt, a, centre, r, cr};
}

// The order decides the answer when several shapes would pass: samples of a wide cylinder that are
// flat within both tolerances come back as a plane.
std::optional<SurfaceFit> fit_analytic_surface(std::span<const Point3> points,
                                               std::span<const Vector3> normals,
                                               double distance_tolerance, double angle_tolerance) {
  if (points.size() < 3 || normals.size() != points.size()) return std::nullopt;
  const std::optional<std::vector<Vector3>> units = unit_normals(normals);
  if (!units) return std::nullopt;
  const std::vector<Vector3>& unit = *units;
  // The limits on cosine and sine leave room for rounding even when the angle tolerance is zero.
  const Tolerances tol{distance_tolerance,
                       std::min(std::cos(angle_tolerance), double{kMaxAngleCosine}),
                       std::max(std::sin(angle_tolerance), double{kMinAngleSine})};
  if (auto plane = plane_fit(points, unit, tol)) return plane;
  if (auto cylinder = cylinder_fit(points, unit, tol)) return cylinder;
  return sphere_fit(points, unit, tol);
}

// Prefers the line; the circle is tried only when the line fails and there are at least three
// points.
std::optional<CurveFit> fit_line_or_circle(std::span<const Point3> points, double tolerance) {
  const std::size_t n = points.size();
  if (n < 2) return std::nullopt;
  const Point3 &first = points.front(), &last = points.back();
  const double length = core::distance(first, last);
  // The ends of a closed run coincide and give no direction, so such a run goes straight to the
  // circle.
  if (usable(length) && length > tolerance) {
    const Vector3 direction = (last - first) / length;
    double farthest = 0.0;
    for (const Point3& p : points) {
      const double d = core::magnitude(across(p - first, direction));
      if (d > farthest) farthest = d;  // NaN distances are passed over
    }
    if (farthest <= tolerance) return CurveFit{CurveFit::Line{direction}};
  }
  if (n == 2) return std::nullopt;

  // For 12 points these are 0, 4 and 8. The last point is not used because on a closed run it
  // would repeat the first.
  const std::optional<geometry::PointsCircle> circle =
      geometry::circle_through(points[0], points[n / 3], points[2 * n / 3]);
  if (!circle || !(circle->cross2 > kCollinearArea2)) return std::nullopt;
  const Point3 centre = circle->centre;
  const double radius = circle->radius;
  if (!std::isfinite(radius)) return std::nullopt;
  const Vector3 unit = circle->normal;
  for (const Point3& p : points) {
    if (!(std::abs(core::distance(p, centre) - radius) <= tolerance)) return std::nullopt;
    // Distance from the centre alone would accept points anywhere on a sphere, so height off the
    // circle's plane is tested as well.
    if (!(std::abs(core::dot(p - centre, unit)) <= tolerance)) return std::nullopt;
  }
  return CurveFit{CurveFit::Circle{centre, unit, radius}};
}

// Expects v at unit length, since across() removes the part along v only then. Below 0.9 in x, the
// remainder of (1, 0, 0) is at least √0.19, about 0.44, long; otherwise (0, 1, 0) keeps at least
// 0.9.
Vector3 perpendicular_unit_vector(const Vector3& v) {
  const Vector3 h = std::abs(v.x) < 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
  const Vector3 w = across(h, v);
  const double length = core::magnitude(w);
  return usable(length) ? w / length : Vector3(0, 0, 1);
}

}  // namespace vantorel::kernel::api
