/*
 * Samples the faces and edges of the part's other bodies, asks at points along a section outline
 * in which direction the loft should leave it, and fits the answers into derivative vectors for
 * the control points of a section curve. The tables come from adjacent_face_context and travel
 * inside the LoftEnd; an end without them gets the plain section normal instead. leaving_direction
 * answers for a single point and everything after it builds on that answer. The corner answers of
 * a loop must be computed before boundary_derivative_vectors runs, because neighbouring curves
 * share them as fixed end values and so meet without a gap. A refusal at any sample ends the whole
 * computation and is passed up unchanged.
 */
#include "kernel/adapter/modeling/loft_conditions.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/checked.hpp"
#include "base/number_text.hpp"
#include "base/numerics.hpp"
#include "base/panic.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/modeling/tolerances.hpp"
#include "kernel/adapter/queries/edge_face_incidence.hpp"

namespace vantorel::kernel::adapter::loft {

using core::Point3;
using core::Vector3;
using core::Vector4;

namespace {

// Samples per body edge: 256 segments.
constexpr std::size_t kEdgeSegments = 256;

KernelError refusal(std::string text) { return KernelError::invalid(std::move(text)); }

std::string at_text(const Point3& p) {
  return "(" + base::fixed_number(p.x, 4) + ", " + base::fixed_number(p.y, 4) + ", " +
         base::fixed_number(p.z, 4) + ")";
}

std::string prefix(const LoftEnd& end) { return "loft " + end.label + " condition: "; }

// Callers pass the outline point itself, not the probe, so the coordinates in the text lie on the
// user's section.
KernelError not_on_face(const LoftEnd& end, const Point3& p) {
  return refusal(prefix(end) + "the " + end.label +
                 " section is not on a face of an existing body (at " + at_text(p) +
                 "); sketch the " + end.label +
                 " section on a face so its outline follows that face's edges");
}

// Distance from q to a polyline; +∞ for fewer than two points, NaN
// segments ignored.
double polyline_distance(const std::vector<Point3>& polyline, const Point3& q) {
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 1; i < polyline.size(); ++i) {
    const Point3& a = polyline[i - 1];
    const Vector3 ab = polyline[i] - a;
    const double len2 = core::magnitude2(ab);
    double s = 0.0;
    // The clamp keeps the foot of the perpendicular on the segment: with a = (0,0,0), ab =
    // (10,0,0) and q = (12,0,0) the ratio 1.2 becomes 1 and the distance is 2. A zero-length
    // segment keeps s = 0 and is measured as the point a, which avoids a division by zero.
    if (len2 > 0.0) s = std::clamp(core::dot(q - a, ab) / len2, 0.0, 1.0);
    const double d = core::distance(q, a + ab * s);
    if (d < best) best = d;  // NaN never compares below
  }
  return best;
}

// The length when it is finite and above 1e-12, else none.
std::optional<double> usable_length(const Vector3& v) {
  // Callers divide by the result. The finiteness test is needed besides the comparison, since an
  // infinite length would pass the comparison alone.
  const double len = core::magnitude(v);
  if (std::isfinite(len) && len > kVanishingLength) return len;
  return std::nullopt;
}

}  // namespace

KernelResult<AdjacentFaceContext> adjacent_face_context(std::span<const api::ShapeHandle> bodies,
                                                        std::string_view label) {
  AdjacentFaceContext context;
  double diagonal = 0.0;
  for (const api::ShapeHandle& body : bodies) {
    KernelResult<const topology::Solid*> solid = solid_from_shape(body);
    if (!solid.has_value()) continue;
    const std::span<const topology::Shell> shells = solid.value()->boundaries();
    if (const std::optional<BoundingBox> box = shells_bounding_box(shells)) {
      const double d = box->diagonal();
      if (d > diagonal) diagonal = d;  // NaN ignored
    }
    const EdgeFaceIncidence incidence = edge_face_incidence(shells);
    // The incidence numbers faces per body, while the context holds one list for all bodies. With
    // a six-faced box first, face 2 of the next body becomes index 8. The offset must be read
    // before this body's faces are appended.
    const auto offset = static_cast<std::uint32_t>(context.faces.size());
    for (const topology::Face& face : incidence.faces)
      context.faces.push_back(sample_face(face, face.orientation(), std::nullopt));
    for (std::size_t e = 0; e < incidence.edges.size(); ++e) {
      AdjacentEdge edge;
      // A face listed twice in a row for one edge is stored once. Otherwise leaving_direction
      // would count it twice and refuse the point as lying between two side faces.
      for (const std::uint32_t f : incidence.edge_faces.at(e))
        if (edge.faces.empty() || edge.faces.back() != f + offset) edge.faces.push_back(f + offset);
      edge.polyline = sample_edge_points(incidence.edges[e], kEdgeSegments);
      context.edges.push_back(std::move(edge));
    }
  }
  if (context.faces.empty()) {
    const std::string l(label);
    return base::Err(refusal("loft " + l +
                             " condition: tangent and curvature conditions need an existing body "
                             "whose face the " +
                             l + " section is sketched on"));
  }
  // The edge tolerance is much wider than the surface one because edges are compared through their
  // chord polylines, while surface points are evaluated directly. For a 10 × 10 × 5 box the
  // diagonal is 15, which gives 0.03 for edges and 0.000015 for surfaces. The lower bounds keep
  // both positive when the boxes are tiny or absent.
  context.edge_tolerance = 0.002 * std::max(diagonal, 0.001);
  context.surface_tolerance = kRelativeLength * std::max(diagonal, 1.0);
  return context;
}

KernelResult<LeavingDirection> leaving_direction(const LoftEnd& end, const Point3& point,
                                                 const Point3& probe, const Vector3& tangent,
                                                 const Vector3& normal) {
  // For the normal kind the point, probe and tangent play no part, so this branch cannot fail.
  if (!end.context) return LeavingDirection{normal, normal, 0.0};
  const AdjacentFaceContext& context = *end.context;

  const AdjacentEdge* nearest = nullptr;
  double nearest_distance = std::numeric_limits<double>::infinity();
  for (const AdjacentEdge& edge : context.edges) {
    const double d = polyline_distance(edge.polyline, probe);
    // The strict comparison keeps the first of equally near edges, so at a body corner the list
    // order would decide. That is why callers at a curve's end pass a probe away from the corner.
    if (d < nearest_distance) {
      nearest_distance = d;
      nearest = &edge;
    }
  }
  if (nearest == nullptr || !(nearest_distance <= context.edge_tolerance) || nearest->faces.empty())
    return base::Err(not_on_face(end, point));

  // Counts the side faces that hold the point, including one that yields no direction further
  // down. The refusal for an edge between two walls relies on this count, not on the number of
  // answers.
  std::size_t counted = 0;
  std::optional<LeavingDirection> answer;
  for (const std::uint32_t index : nearest->faces) {
    const SampledFace& face = context.faces.at(index);
    const std::optional<core::Point2> uv =
        locate_point_on_sampled_face(face, point, std::nullopt, kFineLength);
    if (!uv) continue;
    const std::optional<SurfaceDifferential> diff = surface_differential_at(face, uv->x, uv->y);
    if (!diff) continue;
    // A point that is not a number is never on the face.
    if (!(core::distance(diff->point, point) <= context.surface_tolerance)) continue;
    // A face whose normal is nearly parallel to the section normal lies in the section plane, like
    // the face the section is sketched on, and gives no way out of it. On top of a box the top
    // face has cosine 1 and is skipped; a side wall has cosine 0 and stays.
    if (std::abs(core::dot(diff->normal, normal)) > kInSectionPlaneCosine) continue;
    ++counted;
    // The cross product lies in the face's tangent plane and is perpendicular to the outline. For
    // a wall normal (0,-1,0) and a tangent (1,0,0) it is (0,0,1), straight up the wall.
    Vector3 d = core::cross(diff->normal, tangent);
    const std::optional<double> len = usable_length(d);
    if (!len) continue;
    d = d / *len;
    // Both vectors are unit length, so f is the cosine between the leaving direction and the
    // section normal. Near zero the face would carry the loft sideways within the section plane,
    // and no sign could be chosen.
    const double f = core::dot(d, normal);
    if (std::abs(f) < kParallelSine)
      return base::Err(refusal(prefix(end) + "the face next to the " + end.label +
                               " section is tangent to the section plane, so the loft cannot "
                               "leave the section along it"));
    // The sign of the cross product depends on which way the outline runs; flipping makes the
    // direction point to the neighbour section. The face normal is not flipped, so it keeps the
    // orientation of its face.
    if (f < 0.0) d = -d;
    double k = 0.0;
    if (end.curvature) {
      const KernelError no_curvature =
          refusal(prefix(end) + "cannot evaluate the curvature of the adjacent face");
      // The determinant of the first fundamental form vanishes where the parameter directions su
      // and sv collapse or become parallel, as at a pole of a sphere. The divisions below need it
      // positive; the negated comparison also refuses NaN.
      const double det = diff->e * diff->g - diff->f * diff->f;
      if (!(det > 0.0) || diff->sin_angle < kDegenerateFrameSine) return base::Err(no_curvature);
      // Solves the 2 × 2 system that writes d as du · su + dv · sv, so that the surface's
      // fundamental forms can be applied to the step (du, dv).
      const double a0 = core::dot(d, diff->su);
      const double a1 = core::dot(d, diff->sv);
      const double du = (diff->g * a0 - diff->f * a1) / det;
      const double dv = (diff->e * a1 - diff->f * a0) / det;
      const double first = diff->e * du * du + 2.0 * diff->f * du * dv + diff->g * dv * dv;
      if (!(first > 0.0)) return base::Err(no_curvature);
      // Normal curvature is the second fundamental form over the first. With this sign a wall that
      // bends away from its normal is negative: round a cylinder of radius 2 with an outward
      // normal, k is -0.5.
      k = -(diff->l * du * du + 2.0 * diff->m * du * dv + diff->n * dv * dv) / first;
      if (!std::isfinite(k)) return base::Err(no_curvature);
    }
    answer = LeavingDirection{d, diff->normal, k};
  }
  if (counted > 1)
    return base::Err(refusal(prefix(end) + "the " + end.label + " section's edge at " +
                             at_text(point) +
                             " lies on an edge between two side faces; sketch the section on "
                             "the face the loft continues from"));
  // Reached when the nearby edge's faces do not hold the point, lie in the section plane or give
  // no usable direction.
  if (!answer) return base::Err(not_on_face(end, point));
  return *answer;
}

std::optional<std::pair<Point3, Vector3>> point_and_unit_tangent(const SectionCurve& curve,
                                                                 double t) {
  Vector4 h{};
  Vector4 dh{};
  curve.for_each_derivative(1, t, [&](std::size_t k, const Vector4& v) { (k == 0 ? h : dh) = v; });
  const Point3 point{h.x / h.w, h.y / h.w, h.z / h.w};
  // The quotient rule for a rational curve: with C = A / w, the derivative is (A' - w' · C) / w.
  // Leaving out the w' term would tilt the tangent wherever the weight changes along the curve.
  const Vector3 derivative =
      (Vector3{dh.x, dh.y, dh.z} - Vector3{point.x, point.y, point.z} * dh.w) / h.w;
  const std::optional<double> len = usable_length(derivative);
  if (!len) return std::nullopt;
  return std::pair{point, derivative / *len};
}

KernelResult<LeavingDirection> curve_end_leaving_direction(const LoftEnd& end,
                                                           const Vector3& normal,
                                                           const SectionCurve& curve, bool at_end) {
  const geometry::KnotVec& knots = curve.knot_vec();
  if (knots.empty()) base::panic("loft end condition: a section curve without knots");
  const double first = knots.front();
  const double last = knots.back();
  const double t = at_end ? last : first;
  const auto tangent = point_and_unit_tangent(curve, t);
  if (!tangent) return base::Err(refusal(std::string(kDegenerateSectionCurveMessage)));
  // Only the edge search moves inside; the faces are still tested at the corner itself. On a side
  // of length 10 the probe sits 0.2 from the corner, so the followed edge is at distance 0 and the
  // next side at 0.2.
  const double inside = 0.02 * (last - first);
  const Point3 probe = core::to_point(curve.evaluate(at_end ? t - inside : t + inside));
  return leaving_direction(end, tangent->first, probe, tangent->second, normal);
}

KernelResult<std::vector<LeavingDirection>> corner_leaving_directions(
    const LoftEnd& end, const Vector3& normal, std::span<const SectionCurve> curves) {
  const std::size_t m = curves.size();
  std::vector<LeavingDirection> corners;
  corners.reserve(m);
  for (std::size_t i = 0; i < m; ++i) {
    // The index wraps, so corner 0 of a four-curve loop combines the end of curve 3 with the start
    // of curve 0. A loop of one curve meets itself, and an empty loop gives an empty result.
    KernelResult<LeavingDirection> before =
        curve_end_leaving_direction(end, normal, curves[(i + m - 1) % m], true);
    if (!before.has_value()) return base::Err(std::move(before.error()));
    KernelResult<LeavingDirection> after =
        curve_end_leaving_direction(end, normal, curves[i], false);
    if (!after.has_value()) return base::Err(std::move(after.error()));
    const LeavingDirection& a = before.value();
    const LeavingDirection& b = after.value();

    LeavingDirection corner;
    // The line shared by two walls is perpendicular to both normals. At a box corner with normals
    // (-1,0,0) and (0,-1,0) the cross product is (0,0,1), the vertical edge. Its sign depends on
    // the order of the two, hence the comparison with the summed directions.
    const Vector3 crease = core::cross(a.normal, b.normal);
    const double crease_length = core::magnitude(crease);
    if (crease_length > kParallelSine) {
      corner.direction = crease / crease_length;
      if (core::dot(corner.direction, a.direction + b.direction) < 0.0)
        corner.direction = -corner.direction;
    } else {
      // With parallel normals there is no crease, so the two directions are averaged; if they
      // cancel out, the first one is kept.
      const Vector3 sum = a.direction + b.direction;
      const std::optional<double> len = usable_length(sum);
      corner.direction = len ? sum / *len : a.direction;
    }
    // Curvature is signed relative to its normal, so both must be flipped together. A normal
    // (0,0,-1) with curvature 0.5 counts as (0,0,1) with -0.5 before averaging.
    const bool opposed = core::dot(a.normal, b.normal) < 0.0;
    const Vector3 nb = opposed ? -b.normal : b.normal;
    const Vector3 normal_sum = a.normal + nb;
    const std::optional<double> normal_length = usable_length(normal_sum);
    corner.normal = normal_length ? normal_sum / *normal_length : a.normal;
    corner.curvature = (a.curvature + (opposed ? -b.curvature : b.curvature)) / 2.0;
    corners.push_back(corner);
  }
  return corners;
}

KernelResult<std::vector<Vector3>> fit_interior_control_points(const SectionCurve& curve,
                                                               std::span<const double> parameters,
                                                               std::span<const Vector3> targets,
                                                               const Vector3& start,
                                                               const Vector3& end) {
  const std::vector<Vector4>& points = curve.control_points();
  const std::size_t n = points.size();
  if (n == 0) base::panic("loft end condition: a section curve without control points");
  if (n == 1) return std::vector<Vector3>{end};
  // With two control points both vectors are the given ends, so parameters and targets are not
  // read and nothing can be refused.
  if (n == 2) return std::vector<Vector3>{start, end};

  const geometry::KnotVec& knots = curve.knot_vec();
  if (knots.len() <= n) base::panic("loft end condition: a section curve with too few knots");
  // Follows from the B-spline rule that there are n + degree + 1 knots: 8 knots and 5 control
  // points mean degree 2.
  const std::size_t degree = knots.len() - n - 1;
  const std::size_t unknowns = n - 2;
  // Accumulates the normal equations of the least-squares problem. The two end vectors are known,
  // so five control points leave a 3 × 3 system.
  std::vector<std::vector<double>> matrix(unknowns, std::vector<double>(unknowns, 0.0));
  std::vector<Vector3> rhs(unknowns, Vector3{});
  std::vector<double> rational(n, 0.0);

  const std::size_t samples = std::min(parameters.size(), targets.size());
  for (std::size_t i = 0; i < samples; ++i) {
    geometry::GeometryResult<geometry::BasisFunctions> basis =
        knots.try_basis_functions(degree, 0, parameters[i]);
    if (!basis.has_value()) base::panic(geometry::to_string(basis.error()));
    std::fill(rational.begin(), rational.end(), 0.0);
    double total = 0.0;
    const geometry::BasisFunctions& window = basis.value();
    for (std::size_t j = 0; j < window.size(); ++j) {
      const std::size_t index = window.start + j;
      if (index >= n) break;
      rational[index] = window.value(j) * points[index].w;
      total += rational[index];
    }
    // Dividing by the weighted sum turns the B-spline basis into the curve's rational basis, whose
    // values add up to 1. The result is then vectors in plain space, to which
    // weighted_derivative_vectors applies the weights.
    for (double& r : rational) r /= total;
    // The fixed ends' share is moved to the right-hand side, so the interior vectors fit only what
    // the ends leave over.
    const Vector3 residual = targets[i] - start * rational[0] - end * rational[n - 1];
    for (std::size_t k = 1; k + 1 < n; ++k) {
      if (rational[k] == 0.0) continue;
      rhs[k - 1] += residual * rational[k];
      for (std::size_t l = 1; l + 1 < n; ++l) matrix[k - 1][l - 1] += rational[k] * rational[l];
    }
  }

  // The later row wins among equally large pivots; a row whose magnitude is
  // not a number is passed over.
  const base::PivotRule rule{base::PivotTie::kLastOfLargestPastNaN, base::ZeroFactor::kSkipped};
  if (!base::solve_with_partial_pivoting(matrix, rhs, unknowns, rule,
                                         [](double p) { return p >= kLoftPivotFloor; }))
    return base::Err(refusal(std::string(kCannotFitDerivativesMessage)));
  // The elimination works in place and leaves its solution in rhs. A pivot under the floor, as
  // when no sample reaches some interior control point, has already been refused above.
  const std::vector<Vector3>& solution = rhs;

  std::vector<Vector3> result;
  result.reserve(n);
  result.push_back(start);
  result.insert(result.end(), solution.begin(), solution.end());
  result.push_back(end);
  return result;
}

std::vector<Vector4> weighted_derivative_vectors(const SectionCurve& curve,
                                                 std::span<const Vector3> vectors) {
  const std::vector<Vector4>& points = curve.control_points();
  const std::size_t count = std::min(points.size(), vectors.size());
  std::vector<Vector4> result;
  result.reserve(count);
  for (std::size_t j = 0; j < count; ++j) {
    const double w = points[j].w;
    // The zero last component says that the weight does not change as the loft leaves the section;
    // the derivative of w · C is then simply w · C'.
    result.push_back({w * vectors[j].x, w * vectors[j].y, w * vectors[j].z, 0.0});
  }
  return result;
}

KernelResult<EndDerivatives> boundary_derivative_vectors(
    const SectionEndDirection& direction, const SectionCurve& curve, std::size_t index,
    std::size_t count, std::span<const LeavingDirection> corners) {
  if (direction.end == nullptr)
    base::panic("loft end condition: a direction without its condition");
  const LoftEnd& end = *direction.end;
  const geometry::KnotVec& knots = curve.knot_vec();
  if (knots.empty()) base::panic("loft end condition: a section curve without knots");
  const LeavingDirection& first_corner = corners[base::checked_index(index, corners.size())];
  // The corner where the next curve starts is where this one ends: for curve 1 of 2 the index
  // wraps to corner 0.
  const LeavingDirection& last_corner =
      corners[base::checked_index(count == 0 ? index : (index + 1) % count, corners.size())];

  const std::size_t n = curve.control_points().size();
  const double f = direction.factor;
  std::vector<double> parameters;
  std::vector<LeavingDirection> answers;
  if (n > 2) {
    // Takes several samples per unknown, at the middle of equal steps. Five control points give 48
    // samples at (i + 0.5) / 48 of the knot range, so none falls on a corner, where the nearest
    // edge would be ambiguous.
    const std::size_t m = 8 * n + 8;
    const double k_first = knots.front();
    const double step = (knots.back() - k_first) / static_cast<double>(m);
    parameters.reserve(m);
    answers.reserve(m);
    for (std::size_t i = 0; i < m; ++i) {
      const double t = k_first + (static_cast<double>(i) + 0.5) * step;
      const auto tangent = point_and_unit_tangent(curve, t);
      if (!tangent) return base::Err(refusal(std::string(kDegenerateSectionCurveMessage)));
      KernelResult<LeavingDirection> answer =
          leaving_direction(end, tangent->first, tangent->first, tangent->second, direction.normal);
      if (!answer.has_value()) return base::Err(std::move(answer.error()));
      parameters.push_back(t);
      answers.push_back(answer.value());
    }
  }

  std::vector<Vector3> targets;
  targets.reserve(answers.size());
  for (const LeavingDirection& a : answers) targets.push_back(a.direction * f);
  // For a curve of one or two control points no samples were taken, and the fit returns the scaled
  // corner answers alone.
  KernelResult<std::vector<Vector3>> first = fit_interior_control_points(
      curve, parameters, targets, first_corner.direction * f, last_corner.direction * f);
  if (!first.has_value()) return base::Err(std::move(first.error()));

  EndDerivatives result;
  result.first = weighted_derivative_vectors(curve, first.value());
  if (end.curvature) {
    const double f2 = f * f;
    targets.clear();
    // A second derivative scales with the square of the factor, so the minus sign of an end
    // section drops out: a factor of -2.5 gives 6.25. The direction here is the face normal,
    // towards which a positive curvature bends.
    for (const LeavingDirection& a : answers) targets.push_back(a.normal * (a.curvature * f2));
    KernelResult<std::vector<Vector3>> second = fit_interior_control_points(
        curve, parameters, targets, first_corner.normal * (first_corner.curvature * f2),
        last_corner.normal * (last_corner.curvature * f2));
    if (!second.has_value()) return base::Err(std::move(second.error()));
    result.second = weighted_derivative_vectors(curve, second.value());
  }
  return result;
}

}  // namespace vantorel::kernel::adapter::loft
