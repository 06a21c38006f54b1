/*
 * Turns the conditions at the two ends of a skin into derivative vectors for its control net. The
 * target body is sampled once into support faces, which each collected constraint then carries, so
 * sampling has to come before collecting. From a constraint and a point on the section outline,
 * the faces passing through that point give a leaving direction and, for curvature, a second
 * derivative. These are tabulated at the outline vertices, spread over a row of control points by
 * a least-squares fit, and the same face lookup tests whether guides leave along the surface.
 */
#include "kernel/adapter/boundary/boundary_conditions.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include "base/number_text.hpp"
#include "base/numerics.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/boundary/section_curves.hpp"
#include "kernel/api/skin/segments.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::adapter {

namespace skin = api::skin;
using core::Point3;
using core::Vector3;
using core::Vector4;

namespace {

std::string point_text(const Point3& p) {
  return "(" + base::fixed_number(p.x, 3) + ", " + base::fixed_number(p.y, 3) + ", " +
         base::fixed_number(p.z, 3) + ")";
}

// These two kinds need faces of the target body; the others work from the section plane alone.
bool is_continuing(BoundaryConditionKind kind) {
  return kind == BoundaryConditionKind::Tangent || kind == BoundaryConditionKind::Curvature;
}

// A cheap filter before the costly point location. A NaN coordinate fails the comparison and
// counts as outside.
bool in_grown_box(const SupportCandidate& c, const Point3& p, double grow) {
  for (std::size_t k = 0; k < 3; ++k)
    if (!(c.low[k] - grow <= p[k] && p[k] <= c.high[k] + grow)) return false;
  return true;
}

// Requires a nonzero weight.
Point3 dehomogenised(const Vector4& p) { return Point3{p.x / p.w, p.y / p.w, p.z / p.w}; }

}  // namespace

std::string_view condition_kind_name(BoundaryConditionKind kind) {
  switch (kind) {
    case BoundaryConditionKind::None:
      return "none";
    case BoundaryConditionKind::Normal:
      return "normal";
    case BoundaryConditionKind::Tangent:
      return "tangent";
    case BoundaryConditionKind::Curvature:
      return "curvature";
  }
  // Reached only by a value outside the enumeration.
  return "none";
}

// Narrows the candidates step by step: grown box, location on the face, true distance, usable
// differential. What is left after dropping faces in the section's own plane supplies the mean
// normal and the per-face records. Errors name the section and the point because they are shown to
// the user.
KernelResult<SupportResult> find_support_faces(const EndConstraint& constraint,
                                               const Point3& point) {
  if (!constraint.support) return base::Err(KernelError::invalid("internal: no support body"));
  const double tau = constraint.tolerance;
  std::vector<SupportFaceRecord> records;
  for (const SupportCandidate& candidate : constraint.support->candidates) {
    if (!in_grown_box(candidate, point, tau)) continue;
    const auto& slot = constraint.support->body.faces[candidate.face];
    if (!slot.has_value()) continue;
    const SampledFace& face = *slot;
    const auto uv = locate_point_on_sampled_face(face, point, std::nullopt, 0.001 * tau);
    if (!uv.has_value()) continue;
    // A located parameter pair is not yet contact: the surface point there must lie within the
    // tolerance of the point. A NaN distance is rejected as well.
    if (!(core::distance(face.surface.evaluate(uv->x, uv->y), point) <= tau)) continue;
    const auto differential = surface_differential_at(face, uv->x, uv->y);
    if (!differential.has_value()) continue;
    records.push_back({differential->normal, *differential});
  }
  // A face parallel to the section plane, such as the one a sketch was drawn on, gives no
  // direction to leave in. For a section on top of a box, the top normal has a dot product of 1
  // with the section normal and is dropped, while a side face has 0 and stays. The absolute value
  // makes the sign of either normal irrelevant.
  std::erase_if(records, [&](const SupportFaceRecord& r) {
    return !(std::abs(core::dot(r.normal, constraint.normal)) < kSupportInPlaneCosine);
  });
  const std::string kind(condition_kind_name(constraint.kind));
  if (records.empty())
    return base::Err(KernelError::invalid(
        "the " + constraint.label + " section is not on the edge of a face: a " + kind +
        " condition continues the faces of the target body that the section outline lies on, and "
        "no such face passes through " +
        point_text(point) +
        " (draw the section on a face outline, e.g. a sketch on the face that traces its edges, or "
        "use \"normal\" / \"none\")"));
  Vector3 sum{};
  for (const SupportFaceRecord& r : records) sum += r.normal;
  const double length = core::magnitude(sum);
  // Normals (1, 0, 0) and (0, 1, 0) at a corner sum to length 1.414 and average to the diagonal;
  // opposite ones cancel, and dividing by that length would yield a meaningless direction.
  if (!(length >= kFineParallelSine))
    return base::Err(KernelError::invalid("the faces meeting the " + constraint.label +
                                          " section at " + point_text(point) +
                                          " have opposite normals"));
  return SupportResult{sum / length, std::move(records)};
}

// Finds one vector per control point of the section curve so that the row, evaluated with the
// curve's own basis, matches `target` along the curve in the least-squares sense. The two end
// vectors are kept exactly as given, so rows meeting at a vertex can agree there; only the inner
// ones are unknowns.
KernelResult<std::vector<Vector3>> fit_row_to_condition(const HomogeneousCurve& curve,
                                                        const Vector3& first_value,
                                                        const Vector3& last_value,
                                                        const EndConstraint& constraint,
                                                        const RowTarget& target) {
  const auto& controls = curve.control_points();
  const std::size_t n = controls.size();
  // Without inner control points there is nothing to solve for.
  if (n <= 2) return std::vector<Vector3>{first_value, last_value};
  const std::size_t size = n - 2;
  std::vector<std::vector<double>> a(size, std::vector<double>(size, 0.0));
  std::vector<Vector3> b(size);
  const geometry::KnotVec& knots = curve.knot_vec();
  const std::size_t degree = curve.degree();
  const double t0 = knots[0], t1 = knots[knots.len() - 1];
  // Samples sit at the midpoints of equal steps and so miss both ends, whose values are fixed
  // anyway. Four control points give 20 samples, the first at 0.025 of the knot range.
  const std::size_t samples = 4 * n + 4;
  for (std::size_t s = 0; s < samples; ++s) {
    const double u = t0 + (static_cast<double>(s) + 0.5) * (t1 - t0) / static_cast<double>(samples);
    const std::vector<double> basis = knots.basis_functions(degree, 0, u).into_dense();
    Vector4 sum{};
    for (std::size_t j = 0; j < n; ++j) sum += controls[j] * basis[j];
    double omega = sum.w;
    Point3 point{sum.x / omega, sum.y / omega, sum.z / omega};
    // On a knot range of zero length the first control point stands in for the evaluated curve.
    if (t0 == t1) {
      omega = controls[0].w;
      point = dehomogenised(controls[0]);
    }
    auto value = target(constraint, point);
    if (!value.has_value()) return base::Err(std::move(value).error());
    // The row holds homogeneous derivatives with zero w, which move the real point by their value
    // divided by the weight, so the wanted derivative is multiplied by omega. The known share of
    // the two end vectors then moves to the right-hand side.
    const Vector3 rhs = value.value() * omega - first_value * basis[0] - last_value * basis[n - 1];
    for (std::size_t i = 1; i + 1 < n; ++i) {
      // Accumulates the normal equations; index i - 1 skips the fixed first control point.
      for (std::size_t j = 1; j + 1 < n; ++j) a[i - 1][j - 1] += basis[i] * basis[j];
      b[i - 1] += rhs * basis[i];
    }
  }
  // The later row wins among equally large pivots.
  const base::PivotRule rule{base::PivotTie::kLastOfLargest, base::ZeroFactor::kSkipped};
  // Solves in place, so `b` holds the inner vectors afterwards. A pivot below the floor means the
  // samples do not determine some vector, and the fit is refused.
  if (!base::solve_with_partial_pivoting(a, b, size, rule,
                                         [](double p) { return p >= kBasisPivotFloor; }))
    return base::Err(KernelError::invalid("boundary: cannot fit the end condition"));
  const std::vector<Vector3>& x = b;
  std::vector<Vector3> row;
  row.reserve(n);
  row.push_back(first_value);
  row.insert(row.end(), x.begin(), x.end());
  row.push_back(last_value);
  return row;
}

// Returns a null pointer when neither end continues a face, which spares sampling the body;
// find_support_faces reports an internal error if it is called with one.
KernelResult<std::shared_ptr<const SupportFaces>> prepare_support_faces(
    const BoundaryEndCondition& start, const BoundaryEndCondition& end,
    const std::optional<api::ShapeHandle>& target) {
  if (!is_continuing(start.kind) && !is_continuing(end.kind))
    return std::shared_ptr<const SupportFaces>{};
  if (!target.has_value()) {
    // If both ends continue a face, the message names the start.
    const std::string label = is_continuing(start.kind) ? "start" : "end";
    return base::Err(KernelError::invalid(
        "the " + label +
        " condition continues a face of the target body, but there is no body yet (build the body "
        "first, or use \"normal\" / \"none\")"));
  }
  auto sampled = sample_body(*target, std::nullopt);
  if (!sampled.has_value()) return base::Err(std::move(sampled).error());
  auto support = std::make_shared<SupportFaces>();
  support->body = std::move(sampled).value();
  // Boxes are built from sample points, and a curved face can bulge beyond them. The margin is
  // twice a thousandth of the model size, with that share held between 0.001 and 0.5: a size of
  // 100 gives 0.2.
  const double margin = 2.0 * std::min(0.5, std::max(0.001, 0.001 * support->body.model_size));
  for (std::size_t i = 0; i < support->body.faces.size(); ++i) {
    const auto& face = support->body.faces[i];
    // A face without points would leave the box inverted, from plus to minus infinity.
    if (!face.has_value() || face->points.empty()) continue;
    constexpr double inf = std::numeric_limits<double>::infinity();
    Point3 low{inf, inf, inf}, high{-inf, -inf, -inf};
    for (const Point3& p : face->points)
      for (std::size_t k = 0; k < 3; ++k) {
        if (std::isnan(p[k])) continue;
        low[k] = std::min(low[k], p[k]);
        high[k] = std::max(high[k], p[k]);
      }
    for (std::size_t k = 0; k < 3; ++k) {
      low[k] -= margin;
      high[k] += margin;
    }
    // Skipped faces make this list shorter than the body's, so each candidate stores its face
    // index.
    support->candidates.push_back({i, low, high});
  }
  return std::shared_ptr<const SupportFaces>(std::move(support));
}

// Yields no, one or two constraints, the start first; a condition of kind None adds nothing. An
// end with a condition needs a neighbouring section to measure against.
std::vector<EndConstraint> collect_end_constraints(
    const BoundaryEndCondition& start, const BoundaryEndCondition& end,
    const skin::BoundaryPlan& plan, const std::shared_ptr<const SupportFaces>& support,
    double tolerance) {
  std::vector<EndConstraint> out;
  const std::size_t last = plan.sections.size() - 1;
  // Averages the segment starts of the outer loop only; holes do not count, and the loop must not
  // be empty.
  const auto outline_mean = [&](std::size_t section) {
    Vector3 sum{};
    const skin::Loop& loop = plan.sections[section][0];
    for (const skin::Segment3& s : loop) {
      const Point3 p = segment_start(s);
      sum += Vector3{p.x, p.y, p.z};
    }
    return sum / static_cast<double>(loop.size());
  };
  const auto add = [&](const BoundaryEndCondition& c, std::string label, std::size_t section,
                       std::size_t neighbour) {
    if (c.kind == BoundaryConditionKind::None) return;
    const Vector3 d = outline_mean(section) - outline_mean(neighbour);
    const Vector3 n = plan.normals[section];
    // The cosine between the section normal and the direction from the neighbouring section: n =
    // (0, 0, 1) and d = (3, 0, 4) give 0.8. Strongly sheared or coinciding sections, and NaN, end
    // up at 0.2, which keeps the derivative from vanishing.
    double f = std::abs(core::dot(n, d)) / std::max(core::magnitude(d), kDivisionFloor);
    if (!(f > 0.2)) f = 0.2;
    out.push_back({section, c.kind, c.weight, std::move(label), n, f, support, tolerance});
  };
  add(start, "start", 0, 1);
  add(end, "end", last, last - 1);
  return out;
}

KernelResult<void> check_condition_weights(const std::vector<EndConstraint>& constraints) {
  for (const EndConstraint& c : constraints)
    if (!(c.weight > 0.0 && std::isfinite(c.weight)))
      return base::Err(
          KernelError::invalid("the " + c.label + " condition weight must be positive"));
  return {};
}

// Normal leaves along the section normal and needs no face. Tangent leaves along the section
// normal projected into the plane of the supporting faces, and Curvature adds a second derivative
// that follows their bending.
KernelResult<DerivativeRecord> condition_derivative_at(const EndConstraint& constraint,
                                                       const Point3& point) {
  const Vector3 n = constraint.normal;
  const double scale = constraint.weight * constraint.slope_factor;
  switch (constraint.kind) {
    case BoundaryConditionKind::None:
      return base::Err(KernelError::invalid("internal: no end condition"));
    case BoundaryConditionKind::Normal:
      return DerivativeRecord{n * scale, false, {}};
    case BoundaryConditionKind::Tangent:
    case BoundaryConditionKind::Curvature:
      break;
  }
  auto support = find_support_faces(constraint, point);
  if (!support.has_value()) return base::Err(std::move(support).error());
  const Vector3 mean = support.value().mean_normal;
  const Vector3 o = n - mean * core::dot(n, mean);
  const double r = core::magnitude(o);
  // For unit normals r is the sine of the angle between them; near zero the projection has no
  // usable direction.
  if (!(r >= kParallelSine))
    return base::Err(KernelError::invalid(
        "the " + constraint.label + " section lies in the plane of the face it should continue"));
  const Vector3 t = o / r;
  const double c = core::dot(n, t);
  // Dividing by c keeps the component along the section normal equal to `scale`. For n = (0, 0, 1)
  // and mean (0.6, 0, 0.8), t is (-0.8, 0, 0.6), c is 0.6 and d1 is scale times (-1.33, 0, 1). The
  // floor of 0.2 limits the stretch to five times `scale`.
  const Vector3 d1 = t * (scale / std::max(c, 0.2));
  if (constraint.kind == BoundaryConditionKind::Tangent) return DerivativeRecord{d1, false, {}};
  const auto failure = [&] {
    return base::Err(KernelError::invalid("cannot evaluate the curvature of the face at " +
                                          point_text(point) + " for the " + constraint.label +
                                          " condition"));
  };
  Vector3 sum{};
  const auto& records = support.value().records;
  for (const SupportFaceRecord& record : records) {
    const SurfaceDifferential& s = record.differential;
    const double det = s.e * s.g - s.f * s.f;
    // A collapsed or nearly collapsed parameter frame cannot express t, and a zero determinant
    // would be divided by below.
    if (!(det > 0.0) || !(s.sin_angle >= kDegenerateFrameSine)) return failure();
    const double a = core::dot(t, s.su), b = core::dot(t, s.sv);
    // Solves for the parameter direction whose surface tangent matches t; where t, taken from the
    // mean normal, leaves this face's plane, its projection is used.
    const double du = (s.g * a - s.f * b) / det, dv = (s.e * b - s.f * a) / det;
    const double first_form = s.e * du * du + 2.0 * s.f * du * dv + s.g * dv * dv;
    if (!(first_form > 0.0)) return failure();
    const double kappa = (s.l * du * du + 2.0 * s.m * du * dv + s.n * dv * dv) / first_form;
    if (!std::isfinite(kappa)) return failure();
    // Normal curvature is the second form over the first; the bend it causes grows with the square
    // of the speed. A kappa of 0.1 and |d1| = 2 give 0.4 against the face normal, a flat face
    // nothing.
    sum += s.normal * (-kappa * core::magnitude2(d1));
  }
  // The division is sound because find_support_faces refuses an empty record list.
  return DerivativeRecord{d1, true, sum / static_cast<double>(records.size())};
}

// Indexed by position in `constraints`, not by section, then by loop and curve. Only curve starts
// are evaluated, since each curve's end is the start of the next one.
KernelResult<DerivativeTable> build_derivative_table(const std::vector<EndConstraint>& constraints,
                                                     const SectionCurves& curves) {
  DerivativeTable table;
  for (const EndConstraint& c : constraints) {
    auto& per_loop = table.emplace_back();
    for (const auto& loop : curves[c.section]) {
      auto& per_curve = per_loop.emplace_back();
      for (const HomogeneousCurve& curve : loop) {
        auto record = condition_derivative_at(c, dehomogenised(curve.control_points().front()));
        if (!record.has_value()) return base::Err(std::move(record).error());
        per_curve.push_back(record.value());
      }
    }
  }
  return table;
}

// Compares each guide's tangent at a constrained section with the surface the skin must follow
// there, measuring the angle from that surface's normal.
KernelResult<void> check_guide_tangency(const std::vector<EndConstraint>& constraints,
                                        const skin::BoundaryPlan& plan) {
  for (std::size_t g = 0; g < plan.rails.size(); ++g) {
    const skin::GuideRail& rail = plan.rails[g];
    const std::vector<double> breakpoints = skin::chain_breakpoints(rail.chain);
    for (const EndConstraint& c : constraints) {
      const Vector3 tangent =
          skin::chain_tangent_at(rail.chain, breakpoints, rail.params[c.section]);
      const skin::Segment3& segment = plan.sections[c.section][0][rail.vertex];
      Vector3 v;
      if (c.kind == BoundaryConditionKind::Normal) {
        // The outline tangent and the section normal span the surface a normal condition leaves
        // along, so their cross product is its normal.
        v = core::cross(skin::segment_end_tangent(segment).first, c.normal);
      } else {
        auto support = find_support_faces(c, segment_start(segment));
        if (!support.has_value()) return base::Err(std::move(support).error());
        v = support.value().mean_normal;
      }
      // A zero vector defines no surface to measure against, so this pairing is passed over.
      if (!(core::magnitude2(v) > 0.0)) continue;
      // The sine of the angle to the surface is the dot product with its unit normal; the cap at 1
      // keeps rounding from making asin return NaN. The factor converts to degrees: 0.005 gives
      // 0.29° and passes, 0.01 gives 0.57° and is refused.
      const double angle =
          std::asin(std::min(1.0, std::abs(core::dot(tangent, v / core::magnitude(v))))) *
          57.29577951308232;
      if (angle > 0.5)
        return base::Err(KernelError::invalid(
            "guide " + std::to_string(g) + " leaves the " + c.label + " section at " +
            base::fixed_number(angle, 1) + "° to the surface the " +
            std::string(condition_kind_name(c.kind)) +
            " condition continues; guides must run tangent to it there (or use condition "
            "\"none\")"));
    }
  }
  return {};
}

}  // namespace vantorel::kernel::adapter
