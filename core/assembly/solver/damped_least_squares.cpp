#include "core/assembly/solver/damped_least_squares.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/assembly/solver/mate_residuals.hpp"
#include "core/assembly/solver/tolerances.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::assembly::solver {
namespace {

double sum_of_squares(const std::vector<double>& rows) {
  double sum = 0.0;
  for (const double v : rows) sum += v * v;
  return sum;
}

// The largest |row| over the counted rows: all when `all`, else those not
// owned by a drag. Rows that are not numbers never win a comparison.
double largest_row(const ResidualSet& r, bool all) {
  double m = 0.0;
  for (std::size_t i = 0; i < r.rows.size(); ++i) {
    if (!all && r.owners[i] == -1) continue;
    const double v = std::abs(r.rows[i]);
    if (v > m) m = v;
  }
  return m;
}

// Rows of a rotation made orthonormal again: row 0 normalised, row 1 without
// its part along row 0 and normalised, row 2 = row 0 × row 1.
Vec3 unit_or(const Vec3& v, const Vec3& fallback) {
  const double l = length(v);
  if (l <= kNoDirection || !std::isfinite(l)) return fallback;
  return {v.x / l, v.y / l, v.z / l};
}

void orthonormalize(Rotation& r) {
  const Vec3 r0 = unit_or({r[0], r[1], r[2]}, {1.0, 0.0, 0.0});
  const Vec3 raw1{r[3], r[4], r[5]};
  const Vec3 r1 = unit_or(raw1 - dot(raw1, r0) * r0, {0.0, 1.0, 0.0});
  const Vec3 r2 = cross(r0, r1);
  r = {r0.x, r0.y, r0.z, r1.x, r1.y, r1.z, r2.x, r2.y, r2.z};
}

// The lower half of a symmetric n×n matrix, row i kept from its column
// first[i] to the diagonal: entry (i, j) at offset[i] + j − first[i]; every
// entry left of first[i] is an exact zero.
struct Envelope {
  std::size_t n = 0;
  std::vector<std::size_t> first;
  std::vector<std::size_t> offset;
  std::vector<double> values;

  double at(std::size_t i, std::size_t j) const {
    if (j > i) std::swap(i, j);
    return j < first[i] ? 0.0 : values[offset[i] + j - first[i]];
  }
  double& entry(std::size_t i, std::size_t j) { return values[offset[i] + j - first[i]]; }
  void lay_out() {
    offset.resize(n + 1);
    std::size_t size = 0;
    for (std::size_t i = 0; i < n; ++i) {
      offset[i] = size;
      size += i + 1 - first[i];
    }
    offset[n] = size;
    values.assign(size, 0.0);
  }
};

// A = JᵀJ and g = Jᵀr, row by row over the non-zero entries of each row,
// A kept over the envelope the rows give it (two columns meet in A only
// where one row holds both).
void normal_equations(const SparseJacobian& j, Envelope& a, std::vector<double>& g,
                      std::vector<std::size_t>& nonzero) {
  const std::size_t n = j.columns;
  a.n = n;
  a.first.resize(n);
  for (std::size_t p = 0; p < n; ++p) a.first[p] = p;
  const std::size_t rows = j.base.rows.size();
  for (std::size_t i = 0; i < rows; ++i) {
    const std::size_t begin = j.row_begin[i];
    const std::size_t end = j.row_begin[i + 1];
    if (begin == end) continue;
    const std::size_t lowest = j.column[begin];
    for (std::size_t e = begin; e < end; ++e) a.first[j.column[e]] = std::min(a.first[j.column[e]], lowest);
  }
  a.lay_out();
  g.assign(n, 0.0);
  for (std::size_t i = 0; i < rows; ++i) {
    nonzero.clear();
    for (std::size_t e = j.row_begin[i]; e < j.row_begin[i + 1]; ++e) {
      if (j.value[e] != 0.0) nonzero.push_back(e);
    }
    const double ri = j.base.rows[i];
    for (const std::size_t ep : nonzero) {
      const std::size_t p = j.column[ep];
      const double vp = j.value[ep];
      for (const std::size_t eq : nonzero) {
        const std::size_t q = j.column[eq];
        if (q > p) break;
        a.entry(p, q) += vp * j.value[eq];
      }
      g[p] += vp * ri;
    }
  }
}

// The lower Cholesky factor F of A + λI, (A + λI) = F·Fᵀ. Row i of F is zero
// left of row i of A's first nonzero (its envelope holds all fill-in), so
// every sum runs over the overlap of two rows' envelopes: a chain of
// components makes A banded, and the factor costs n·band² instead of n³.
// The terms left out are exact zeros, so the sums keep their values. False
// when a pivot is not positive and finite.
bool factor_damped(const Envelope& a, double lambda, Envelope& f) {
  const std::size_t n = a.n;
  f.n = n;
  f.first.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t j = a.first[i];
    while (j < i && a.at(i, j) == 0.0) ++j;
    f.first[i] = j;
  }
  f.lay_out();
  // Entry (i, k) of F is values[base(i) + k]; the unsigned offsets wrap
  // back into range.
  const auto base = [&](std::size_t i) { return f.offset[i] - f.first[i]; };
  double* v = f.values.data();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t bi = base(i);
    for (std::size_t j = f.first[i]; j <= i; ++j) {
      const std::size_t bj = base(j);
      double sum = a.at(i, j) + (i == j ? lambda : 0.0);
      for (std::size_t k = std::max(f.first[i], f.first[j]); k < j; ++k) sum -= v[bi + k] * v[bj + k];
      if (i == j) {
        if (!(sum > 0.0) || !std::isfinite(sum)) return false;
        v[bi + i] = std::sqrt(sum);
      } else {
        v[bi + j] = sum / v[bj + j];
      }
    }
  }
  return true;
}

// x = (F·Fᵀ)⁻¹·b, forward then backward; `reach` is scratch.
void solve_factored(const Envelope& f, const std::vector<double>& b, std::vector<double>& x,
                    std::vector<std::size_t>& reach) {
  const std::size_t n = f.n;
  x.assign(n, 0.0);
  const double* v = f.values.data();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t bi = f.offset[i] - f.first[i];
    double sum = b[i];
    for (std::size_t k = f.first[i]; k < i; ++k) sum -= v[bi + k] * x[k];
    x[i] = sum / v[bi + i];
  }
  // reach[i]: the last row whose envelope holds column i; rows past it
  // have exact zeros there.
  reach.assign(n, 0);
  for (std::size_t k = 0; k < n; ++k) reach[f.first[k]] = k;
  for (std::size_t i = 1; i < n; ++i) reach[i] = std::max(reach[i], reach[i - 1]);
  for (std::size_t i = n; i-- > 0;) {
    double sum = x[i];
    for (std::size_t k = i + 1; k <= reach[i]; ++k) {
      if (f.first[k] <= i) sum -= v[f.offset[k] + i - f.first[k]] * x[k];
    }
    x[i] = sum / v[f.offset[i] + i - f.first[i]];
  }
}

using Block = std::array<std::array<double, 6>, 6>;
using Direction = std::array<double, 6>;

// The unit directions in which the symmetric 6×6 matrix m (one component's
// block of JᵀJ) is numerically zero: eigenvectors, by the cyclic Jacobi
// method, whose eigenvalue is at most `zero`.
std::vector<Direction> null_directions(Block m, double zero) {
  Block v{};
  for (int i = 0; i < 6; ++i) v[i][i] = 1.0;
  for (int sweep = 0; sweep < kJacobiSweeps; ++sweep) {
    double off = 0.0;
    double diagonal = 0.0;
    for (int p = 0; p < 6; ++p) {
      diagonal += m[p][p] * m[p][p];
      for (int q = 0; q < 6; ++q)
        if (p != q) off += m[p][q] * m[p][q];
    }
    if (!(off > kJacobiOffDiagonal * std::max(diagonal, 1.0))) break;
    for (int p = 0; p < 6; ++p) {
      for (int q = p + 1; q < 6; ++q) {
        const double apq = m[p][q];
        if (!(std::abs(apq) >= kJacobiSkip)) continue;
        const double tau = (m[q][q] - m[p][p]) / (2.0 * apq);
        const double t = tau == 0.0 ? 1.0 : std::copysign(1.0, tau) / (std::abs(tau) + std::sqrt(tau * tau + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0);
        const double s = t * c;
        for (int r = 0; r < 6; ++r) {
          if (r != p && r != q) {
            const double arp = m[r][p];
            const double arq = m[r][q];
            m[r][p] = m[p][r] = c * arp - s * arq;
            m[r][q] = m[q][r] = s * arp + c * arq;
          }
          const double vrp = v[r][p];
          const double vrq = v[r][q];
          v[r][p] = c * vrp - s * vrq;
          v[r][q] = s * vrp + c * vrq;
        }
        m[p][p] -= t * apq;
        m[q][q] += t * apq;
        m[p][q] = m[q][p] = 0.0;
      }
    }
  }
  std::vector<Direction> out;
  for (int i = 0; i < 6; ++i) {
    if (!(m[i][i] <= zero)) continue;
    Direction d;
    for (int r = 0; r < 6; ++r) d[r] = v[r][i];
    out.push_back(d);
  }
  return out;
}

// Whether moving one component a finite way along d changes no row: a
// motion the rows do not feel to first order may still be held at second
// order (a start where a mate's row has no gradient), and that one is no
// free motion.
bool rows_unchanged_along(const MateProblem& problem, const std::vector<Pose>& poses,
                          const std::vector<std::size_t>& free, std::size_t k, const Direction& d,
                          const ActiveMask& mask, const DragTerm& drag, const SparseJacobian& j) {
  const double l = problem.scale;
  double step[6];
  for (int r = 0; r < 6; ++r) step[r] = kFreeProbe * l * d[r];
  return step_changes_no_row(problem, poses, free, k, step, mask, drag, j, kConvergedResidual * l);
}

// Per free component, the motions of that component alone that no counted
// row feels: its block of A is numerically zero along them, and a finite
// move along them changes no row either.
std::vector<std::vector<Direction>> free_motions_of(const Envelope& a, double diagonal, const MateProblem& problem,
                                                    const std::vector<Pose>& poses,
                                                    const std::vector<std::size_t>& free, const ActiveMask& mask,
                                                    const DragTerm& drag, const SparseJacobian& j) {
  std::vector<std::vector<Direction>> out(a.n / 6);
  for (std::size_t k = 0; k < out.size(); ++k) {
    Block block;
    for (std::size_t p = 0; p < 6; ++p)
      for (std::size_t q = 0; q < 6; ++q) block[p][q] = a.at(6 * k + p, 6 * k + q);
    for (const Direction& d : null_directions(block, kFreeDirection * diagonal))
      if (rows_unchanged_along(problem, poses, free, k, d, mask, drag, j)) out[k].push_back(d);
  }
  return out;
}

// Takes out of a step what moves a component along its free motions. There
// the rows give the step nothing but the rounding of their finite
// differences, which the small damping would blow up into a long slide: a
// solve changes a placement only as far as the mates need.
void drop_free_motions(std::vector<double>& delta, const std::vector<std::vector<Direction>>& free) {
  for (std::size_t k = 0; k < free.size(); ++k) {
    for (const Direction& d : free[k]) {
      double along = 0.0;
      for (int r = 0; r < 6; ++r) along += d[r] * delta[6 * k + r];
      for (int r = 0; r < 6; ++r) delta[6 * k + r] -= along * d[r];
    }
  }
}

bool all_finite(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

}  // namespace

std::optional<std::vector<double>> solve_damped(const std::vector<double>& a, std::size_t n, double lambda,
                                                const std::vector<double>& b) {
  Envelope lower;
  lower.n = n;
  lower.first.assign(n, 0);
  lower.lay_out();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j <= i; ++j) lower.entry(i, j) = a[i * n + j];
  Envelope f;
  if (!factor_damped(lower, lambda, f)) return std::nullopt;
  std::vector<double> x;
  std::vector<std::size_t> reach;
  solve_factored(f, b, x, reach);
  return x;
}

SolveOutcome levenberg_marquardt(const MateProblem& problem, const std::vector<Pose>& start,
                                 const ActiveMask& mask, const DragTerm& drag, bool strict) {
  const std::vector<std::size_t> free = moving_components(problem, mask, drag);
  const double l = problem.scale;
  const bool dragging = drag.targets.has_value();
  SolveOutcome out;
  out.poses = start;
  ResidualSet r = mate_residuals(problem, out.poses, mask, drag);
  double cost = sum_of_squares(r.rows);
  unsigned k = 0;
  if (!r.rows.empty() && !free.empty()) {
    const std::size_t n = 6 * free.size();
    // Buffers every iteration fills again.
    SparseJacobian j;
    Envelope a;
    Envelope f;
    std::vector<double> g;
    std::vector<double> minus_g(n);
    std::vector<double> delta;
    std::vector<std::size_t> scratch;
    double lambda = 0.0;
    bool stop = false;
    while (!stop) {
      if ((!dragging || strict) && largest_row(r, strict) <= kConvergedResidual * l) break;
      if (!std::isfinite(cost)) break;
      residual_jacobian(problem, out.poses, free, mask, drag, j);
      ++k;
      normal_equations(j, a, g, scratch);
      double diagonal = 0.0;
      for (std::size_t i = 0; i < n; ++i) diagonal = std::max(diagonal, a.at(i, i));
      diagonal = std::max(diagonal, kMinDiagonal);
      const double lambda_min = kMinDamping * diagonal;
      const double lambda_max = kMaxDamping * diagonal;
      if (k == 1) lambda = kFirstDamping * diagonal;
      lambda = std::max(lambda, lambda_min);
      for (std::size_t i = 0; i < n; ++i) minus_g[i] = -g[i];
      const std::vector<std::vector<Direction>> free_motions =
          free_motions_of(a, diagonal, problem, out.poses, free, mask, drag, j);
      bool accepted = false;
      for (int attempt = 1; attempt <= kMaxTries; ++attempt) {
        if (factor_damped(a, lambda, f)) {
          solve_factored(f, minus_g, delta, scratch);
        } else {
          delta.clear();
        }
        if (!delta.empty() && all_finite(delta)) {
          drop_free_motions(delta, free_motions);
          std::vector<Pose> trial = apply_pose_step(problem, out.poses, free, delta);
          for (const std::size_t index : free) orthonormalize(trial[index].rotation);
          ResidualSet trial_r = mate_residuals(problem, trial, mask, drag);
          const double trial_cost = sum_of_squares(trial_r.rows);
          if (std::isfinite(trial_cost) && trial_cost < cost) {
            lambda = std::max(kDampingShrink * lambda, lambda_min);
            const double old_cost = cost;
            out.poses = std::move(trial);
            r = std::move(trial_r);
            cost = trial_cost;
            accepted = true;
            if (old_cost - trial_cost <= kStagnation * old_cost) stop = true;
            break;
          }
        }
        lambda = kDampingGrowth * lambda;
        if (lambda > lambda_max) break;
      }
      if (!accepted) break;
      if (k >= static_cast<unsigned>(kMaxIterations)) break;
    }
  }
  out.iterations = k;
  out.satisfied = largest_row(r, strict) <= kSatisfiedResidual * l;
  return out;
}

SolveOutcome solve_with_restarts(const MateProblem& problem, const std::vector<Pose>& start,
                                 const ActiveMask& mask) {
  kernel::cancel_checkpoint();
  SolveOutcome first = levenberg_marquardt(problem, start, mask, DragTerm{}, false);
  if (first.satisfied) return first;
  const std::vector<std::size_t> free = moving_components(problem, mask, DragTerm{});
  if (free.empty()) return first;
  const double l = problem.scale;
  std::vector<DragTarget> holds;
  for (const std::size_t index : free) {
    const Vec3 pivot = problem.components[index].pivot;
    for (const Vec3& grab : {pivot, pivot + Vec3{l, 0.0, 0.0}, pivot + Vec3{0.0, l, 0.0}}) {
      holds.push_back({index, grab, start[index].apply(grab)});
    }
  }
  const DragTerm hold{holds, kHoldWeight};
  // Three turns of about half a radian about skew axes: far enough to leave
  // a start where a row has no gradient, near enough to keep the mates'
  // basin; always the same three, so restarts repeat.
  static constexpr Vec3 kTurns[] = {{0.31, 0.17, 0.11}, {-0.23, 0.29, -0.19}, {0.13, -0.37, 0.41}};
  unsigned iterations = first.iterations;
  for (const Vec3& w : kTurns) {
    const Rotation turn = rotation_from_vector(w);
    std::vector<Pose> turned = start;
    for (const std::size_t index : free) {
      Pose& pose = turned[index];
      const Vec3 c = pose.apply(problem.components[index].pivot);
      pose.rotation = multiply(turn, pose.rotation);
      pose.translation = rotate(turn, pose.translation - c) + c;
    }
    kernel::cancel_checkpoint();
    const SolveOutcome pulled = levenberg_marquardt(problem, turned, mask, hold, false);
    kernel::cancel_checkpoint();
    SolveOutcome polished = levenberg_marquardt(problem, pulled.poses, mask, DragTerm{}, false);
    iterations += pulled.iterations + polished.iterations;
    if (polished.satisfied) {
      polished.iterations = iterations;
      return polished;
    }
  }
  first.iterations = iterations;
  first.satisfied = false;
  return first;
}

}  // namespace vantorel::core::assembly::solver
