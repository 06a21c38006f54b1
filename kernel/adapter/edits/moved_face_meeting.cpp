#include "kernel/adapter/edits/moved_face_meeting.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/edits/tolerances.hpp"
#include "kernel/adapter/edits/face_surface_routines.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point2;
using core::Point3;
using core::Vector3;
using geometry::Surface;

bool is_finite(const Point2& uv) { return std::isfinite(uv.x) && std::isfinite(uv.y); }

// A nearest-point search whose answer counts only when both parameters are
// finite.
std::optional<Point2> finite_nearest(const Surface& surface, const Point3& point,
                                     std::optional<Point2> start, std::size_t trials) {
  std::optional<Point2> uv = geometry::nearest_parameter(surface, point, start, trials);
  if (uv && is_finite(*uv)) return uv;
  return std::nullopt;
}

// The grid seed refined by a cold-started search, or the seed itself when
// the refinement fails; none when the grid gives no seed.
std::optional<Point2> refined_grid_seed(const Surface& surface, const Point3& point) {
  const std::optional<Point2> seed = nearest_grid_seed(surface, point);
  if (!seed) return std::nullopt;
  if (std::optional<Point2> refined = finite_nearest(surface, point, seed, 100)) return refined;
  return seed;
}

// Warm search, cold search, grid seed: the first that gives finite
// parameters.
std::optional<Point2> foot_parameters(const Surface& surface, const Point3& point,
                                      const ParameterHint& hint) {
  if (hint)
    if (std::optional<Point2> uv = finite_nearest(surface, point, hint, 50)) return uv;
  if (std::optional<Point2> uv = finite_nearest(surface, point, std::nullopt, 100)) return uv;
  return refined_grid_seed(surface, point);
}

// The four ends of a surface's parameter range when all are finite (a plane
// has none).
struct FiniteRange {
  double u_lo, u_hi, v_lo, v_hi;
};

std::optional<FiniteRange> finite_parameter_range(const Surface& surface) {
  const auto [u, v] = edit_parameter_range(surface);
  const std::array<geometry::ParameterBound, 4> ends{u.first, u.second, v.first, v.second};
  for (const geometry::ParameterBound& end : ends)
    if (!end.is_bounded() || !std::isfinite(end.value)) return std::nullopt;
  return FiniteRange{u.first.value, u.second.value, v.first.value, v.second.value};
}

// How far (u, v) lies outside the range, in widths of the range.
double range_excess(const FiniteRange& box, const Point2& uv) {
  const double du = std::max(box.u_hi - box.u_lo, kDivisionFloor);
  const double dv = std::max(box.v_hi - box.v_lo, kDivisionFloor);
  const double eu = std::max({box.u_lo - uv.x, uv.x - box.u_hi, 0.0}) / du;
  const double ev = std::max({box.v_lo - uv.y, uv.y - box.v_hi, 0.0}) / dv;
  return std::max(eu, ev);
}

Point2 clamped(const FiniteRange& box, const Point2& uv) {
  return {std::min(std::max(uv.x, box.u_lo), box.u_hi), std::min(std::max(uv.y, box.v_lo), box.v_hi)};
}

// A foot that left a bounded range by more than 5 % of its width is searched
// again from inside it.
Point2 repaired_into_range(const Surface& surface, const Point3& point, const Point2& uv) {
  const std::optional<FiniteRange> box = finite_parameter_range(surface);
  if (!box || range_excess(*box, uv) <= 0.05) return uv;
  std::array<std::optional<Point2>, 2> candidates{
      finite_nearest(surface, point, clamped(*box, uv), 100), refined_grid_seed(surface, point)};
  std::optional<Point2> best;
  double best_distance = 0.0;
  for (const std::optional<Point2>& candidate : candidates) {
    if (!candidate || range_excess(*box, *candidate) > 0.05) continue;
    const double distance = core::magnitude2(surface.evaluate(candidate->x, candidate->y) - point);
    if (!best || distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best ? *best : clamped(*box, uv);
}

struct Foot {
  Point2 uv;
  Vector3 n;
  double w = 0.0;
  double lateral = 0.0;  // residual of point − foot across the normal
  double distance = 0.0;
};

std::optional<Foot> foot_at(const Surface& surface, const Point3& point, const Point2& uv) {
  const Point3 q = surface.evaluate(uv.x, uv.y);
  const Vector3 n = geometry::normal(surface, uv.x, uv.y);
  if (!(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z))) return std::nullopt;
  const Vector3 d = point - q;
  const double w = core::dot(n, d);
  return Foot{uv, n, w, core::magnitude(d - n * w), core::magnitude(d)};
}

struct Evaluation {
  std::vector<SurfaceDistance> distances;
  bool complete = true;
};

Evaluation evaluate_all(std::span<const Surface* const> surfaces, std::span<ParameterHint> hints,
                        const Point3& point) {
  Evaluation out;
  for (std::size_t i = 0; i < surfaces.size(); ++i) {
    std::optional<SurfaceDistance> d = signed_distance_to_surface(*surfaces[i], point, hints[i]);
    if (!d) {
      out.complete = false;
      return out;
    }
    out.distances.push_back(*d);
  }
  return out;
}

double largest_distance(const std::vector<SurfaceDistance>& distances) {
  double largest = 0.0;
  for (const SurfaceDistance& d : distances)
    if (!std::isnan(d.w)) largest = std::max(largest, std::abs(d.w));
  return largest;
}

double det3(const std::array<std::array<double, 3>, 3>& a) {
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
         a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// The sums Σ n nᵀ and −Σ w n over the faces' distances, the system both
// steps below solve.
struct NormalEquations {
  std::array<std::array<double, 3>, 3> a{};
  std::array<double, 3> b{};
};

NormalEquations normal_equations(const std::vector<SurfaceDistance>& distances) {
  NormalEquations e;
  for (const SurfaceDistance& d : distances) {
    const std::array<double, 3> n{d.n.x, d.n.y, d.n.z};
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t c = 0; c < 3; ++c) e.a[r][c] += n[r] * n[c];
      e.b[r] -= d.w * n[r];
    }
  }
  return e;
}

// (Σ n nᵀ + 1e-6 I) δ = −Σ w n by Cramer's rule; none when the determinant is
// (nearly) zero.
std::optional<Vector3> damped_step(const std::vector<SurfaceDistance>& distances) {
  auto [a, b] = normal_equations(distances);
  for (std::size_t r = 0; r < 3; ++r) a[r][r] += 1e-6;
  const double det = det3(a);
  if (!(std::abs(det) >= kDivisionFloor)) return std::nullopt;
  std::array<double, 3> x{};
  for (std::size_t c = 0; c < 3; ++c) {
    std::array<std::array<double, 3>, 3> ac = a;
    for (std::size_t r = 0; r < 3; ++r) ac[r][c] = b[r];
    x[c] = det3(ac) / det;
  }
  return Vector3(x[0], x[1], x[2]);
}

// Σ n nᵀ δ = −Σ w n solved in the directions the normals span: the 3 × 3
// sum is turned to its axes by Jacobi rotations, and an axis whose value is
// below kTangentDirectionShare of the largest gets no move. Where faces
// that run tangent at the old point moved by the same distance, the step
// lands on the point their offsets touch at, where the damped step let
// rounding in the foot normals move it along the tangent plane (up to 3e-2
// in a tilted box, which kept the edges through it from being carried over
// exactly). None when the normals span nothing.
std::optional<Vector3> spanned_step(const std::vector<SurfaceDistance>& distances) {
  auto [a, b] = normal_equations(distances);
  std::array<std::array<double, 3>, 3> axes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  constexpr int kSweeps = 32;
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    const double off = std::abs(a[0][1]) + std::abs(a[0][2]) + std::abs(a[1][2]);
    const double diagonal = std::abs(a[0][0]) + std::abs(a[1][1]) + std::abs(a[2][2]);
    if (!(off > kRoundingShare * diagonal)) break;
    for (std::size_t p = 0; p < 2; ++p)
      for (std::size_t q = p + 1; q < 3; ++q) {
        if (a[p][q] == 0.0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (std::size_t k = 0; k < 3; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (std::size_t k = 0; k < 3; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (std::size_t k = 0; k < 3; ++k) {
          const double vkp = axes[p][k], vkq = axes[q][k];
          axes[p][k] = c * vkp - s * vkq;
          axes[q][k] = s * vkp + c * vkq;
        }
      }
  }
  const double largest = std::max({a[0][0], a[1][1], a[2][2]});
  if (!(largest > 0.0)) return std::nullopt;
  Vector3 step;
  for (std::size_t k = 0; k < 3; ++k) {
    if (!(a[k][k] > kTangentDirectionShare * largest)) continue;
    const Vector3 axis(axes[k][0], axes[k][1], axes[k][2]);
    step += axis * ((axis.x * b[0] + axis.y * b[1] + axis.z * b[2]) / a[k][k]);
  }
  return step;
}

// A meeting point found to the solver's tolerance, stepped on while each
// step brings the surfaces closer: a corner left 1e-9 of the size off keeps
// the edges through it from being carried over exactly (a round's arc moved
// concentrically is recognised only to 1e-9 of its chord) in a body that is
// not lined up with the axes, where the first step does not land exactly.
Point3 polished(std::span<const Surface* const> surfaces, std::span<ParameterHint> hints,
                Point3 current, Evaluation eval) {
  constexpr int kPolishSteps = 4;
  double gap = largest_distance(eval.distances);
  for (int k = 0; k < kPolishSteps && gap > 0.0; ++k) {
    const std::optional<Vector3> step = damped_step(eval.distances);
    if (!step) break;
    std::vector<ParameterHint> trial(hints.begin(), hints.end());
    const Point3 next = current + *step;
    Evaluation again = evaluate_all(surfaces, trial, next);
    if (!again.complete) break;
    const double next_gap = largest_distance(again.distances);
    if (!(next_gap < gap)) break;
    std::copy(trial.begin(), trial.end(), hints.begin());
    current = next;
    gap = next_gap;
    eval = std::move(again);
  }
  return current;
}

std::string not_meeting_message(const Point3& start, double gap) {
  return "the moved faces do not meet near (" + base::fixed_number(start.x, 3) + ", " +
         base::fixed_number(start.y, 3) + ", " + base::fixed_number(start.z, 3) + ") (gap " +
         base::scientific_number(gap, 2) + ")";
}

}  // namespace

std::optional<SurfaceDistance> signed_distance_to_surface(const Surface& surface,
                                                          const Point3& point,
                                                          ParameterHint& hint) {
  const std::optional<Point2> found = foot_parameters(surface, point, hint);
  if (!found) return std::nullopt;
  std::optional<Foot> foot = foot_at(surface, point, repaired_into_range(surface, point, *found));
  if (!foot) return std::nullopt;
  // A foot whose offset is not along the normal is suspicious: the grid seed
  // may find a better one.
  if (foot->lateral > (std::abs(foot->w) + 1.0) * kRelativeLength) {
    if (const std::optional<Point2> seed = refined_grid_seed(surface, point)) {
      const std::optional<Foot> second = foot_at(surface, point, *seed);
      if (second && second->lateral < foot->lateral && foot->distance >= std::abs(second->w))
        foot = second;
    }
  }
  hint = foot->uv;
  return SurfaceDistance{foot->w, foot->n};
}

base::Result<Point3, std::string> check_moved_faces_meet(
    const Point3& start, std::span<const Surface* const> surfaces, std::span<ParameterHint> hints,
    double scale, double tolerance) {
  cancel_checkpoint();
  const std::size_t used = std::min(surfaces.size(), hints.size());
  surfaces = surfaces.first(used);
  hints = hints.first(used);
  const double size = std::max(scale, 1.0);
  const double tol = kFineRelative * size;
  const double step_tol = 0.001 * tol;
  Point3 current = start;
  for (int iteration = 0; iteration < 60; ++iteration) {
    const Evaluation eval = evaluate_all(surfaces, hints, current);
    if (!eval.complete) return base::Err(std::string("a surface could not be evaluated"));
    if (used == 0) return current;
    if (largest_distance(eval.distances) <= tol) return polished(surfaces, hints, current, eval);
    const std::optional<Vector3> step =
        iteration == 0 ? spanned_step(eval.distances) : damped_step(eval.distances);
    if (!step) return base::Err(std::string("singular intersection"));
    current = current + *step;
    if (core::magnitude(*step) <= step_tol) break;
  }
  const Evaluation last = evaluate_all(surfaces, hints, current);
  const double gap = last.complete ? largest_distance(last.distances)
                                   : std::numeric_limits<double>::infinity();
  if (gap <= std::max(tolerance, kRelativeLength * size)) return current;
  return base::Err(not_meeting_message(start, gap));
}

}  // namespace vantorel::kernel::adapter
