/*
 * Judges one analysed face against the acceptance spec, appending one FaceQuality record and an
 * issue for each finding. Samples are gathered first, because the curvature extremes, the pole
 * search and the point attached to a sliver issue all draw on them. Width, ripples and internal
 * knot lines follow, each filling its part of the same record, which is moved into the list at the
 * very end. Both output lists are only appended to, so calls for several faces can share them.
 */
#include "core/check/surface/face_quality.hpp"

#include <algorithm>
#include <cmath>

#include "base/number_text.hpp"
#include "core/check/surface/ripples.hpp"

namespace vantorel::core::check {
namespace {

constexpr double kMinCurvature = 1e-9;   // below: no radius of curvature
constexpr double kMergeShare = 1e-4;     // of the reference length
constexpr double kMinMerge = 1e-6;       // mm

// Keeps the first point of each cluster and drops later ones within the spacing, limit included.
// Once the list holds kMaxFacePlaces further points are ignored, so a count taken from its size is
// capped.
void add_distinct(std::vector<Point3>& list, const Point3& p, double spacing) {
  if (list.size() >= kMaxFacePlaces) return;
  for (const Point3& q : list)
    if (kernel::core::distance(q, p) <= spacing) return;
  list.push_back(p);
}

bool ripple_type(const std::string& t) {
  return t == "bspline" || t == "nurbs" || t == "tspline" || t == "revolution";
}

}  // namespace

void check_face_quality(const kernel::api::FaceAnalysis& face, const AcceptanceSpec& spec, const std::string& body_id,
                        double reference_length, std::vector<FaceQuality>& records, std::vector<SurfaceIssue>& issues) {
  // Scales with the reference length: 100 mm gives 0.01 mm. The floor keeps the distance positive
  // for a tiny or zero length, and fmax also falls back to it for NaN.
  const double tol = std::fmax(reference_length * kMergeShare, kMinMerge);
  const std::string id = std::to_string(face.face_index);
  const auto issue = [&](SurfaceIssueKind kind, IssueSeverity severity, std::string message,
                         std::optional<Point3> point) {
    SurfaceIssue i;
    i.kind = kind;
    i.severity = severity;
    i.body_id = body_id;
    i.face_id = face.face_index;
    i.point = point;
    i.message = std::move(message);
    issues.push_back(std::move(i));
  };
  FaceQuality q;
  q.body_id = body_id;
  q.face_id = face.face_index;
  q.surface_type = face.kind;
  q.area_mm2 = face.area;
  q.control_net = face.control_net;
  // A message does not end the check; whatever was sampled is still judged. It does suppress the
  // later issue about having no usable point, so one failure is not reported twice.
  if (face.message) issue(SurfaceIssueKind::kEvaluation, IssueSeverity::kWarning, "face " + id + ": " + *face.message, std::nullopt);

  // Poles are searched in all samples, curvature extremes in the valid ones only. Both lists point
  // into face and must not outlive it.
  std::vector<const kernel::api::CurvatureSample*> all, valid;
  for (const kernel::api::GridCurvature& g : face.grid)
    if (g.valid) all.push_back(&g.sample);
  for (const kernel::api::CurvatureSample& s : face.vertex_samples) all.push_back(&s);
  for (const auto* s : all)
    if (curvature_point_counts(*s)) valid.push_back(s);

  std::optional<Point3> representative;
  if (!valid.empty()) {
    // The middle entry of the list, not an average, because an averaged point could lie off a
    // curved face.
    representative = valid[valid.size() / 2]->point;
    q.k_min = INFINITY;
    q.k_max = -INFINITY;
    q.gaussian_min = q.mean_min = INFINITY;
    q.gaussian_max = q.mean_max = -INFINITY;
    for (const auto* s : valid) {
      q.k_min = std::fmin(q.k_min, s->k_min);
      q.k_max = std::fmax(q.k_max, s->k_max);
      const double g = s->k_max * s->k_min, mean = (s->k_max + s->k_min) * 0.5;
      q.gaussian_min = std::fmin(q.gaussian_min, g);
      q.gaussian_max = std::fmax(q.gaussian_max, g);
      q.mean_min = std::fmin(q.mean_min, mean);
      q.mean_max = std::fmax(q.mean_max, mean);
    }
    // fmin and fmax skip NaN, so if no sample gave a number the starting infinities would remain
    // and end up in the record.
    for (double* v : {&q.gaussian_min, &q.gaussian_max, &q.mean_min, &q.mean_max})
      if (!std::isfinite(*v)) *v = 0.0;  // every product or mean was NaN
    const double m = std::fmax(std::abs(q.k_min), std::abs(q.k_max));
    // The strongest bend in either direction sets the radius: k from -0.5 to 0.2 gives m = 0.5 and
    // 2 mm. A practically flat face leaves the field at its default.
    if (m > kMinCurvature) q.min_radius_mm = 1 / m;
  } else {
    // Without usable curvature any sampled point still serves to locate a sliver issue. Planes are
    // exempt from the warning below.
    if (!all.empty()) representative = all.front()->point;
    if (!face.message && face.kind != "plane")
      issue(SurfaceIssueKind::kEvaluation, IssueSeverity::kWarning, "face " + id + ": no point of the face could be evaluated",
            std::nullopt);
  }

  double width = face.width;
  // Twice the area over the boundary length approximates the width of a long strip: 100 × 0.01 mm
  // gives 2 / 200.02, about 0.01. On a compact face it reads low, a 10 mm square giving 5, so the
  // larger of the two estimates is used.
  if (face.boundary_length > 0) width = std::fmax(width, 2 * face.area / face.boundary_length);
  q.width_mm = width;
  if (face.area > 0 && width < spec.sliver_min_width_mm) {
    q.sliver = true;
    issue(SurfaceIssueKind::kSliver, IssueSeverity::kWarning,
          "face " + id + " is a sliver: about " + base::fixed_number(width, 4) + " mm wide (minimum " +
              base::plain_number(spec.sliver_min_width_mm) + " mm), area " + base::fixed_number(face.area, 4) + " mm²",
          representative);
  }

  // A pole can be hit by many samples; merging within tol reports it as one place.
  for (const auto* s : all)
    if (s->sin_angle < 1e-6) add_distinct(q.singularities, s->point, tol);
  if (!q.singularities.empty()) {
    // On these kinds a degenerate point can belong to the shape itself, so it is reported as
    // information instead of a warning.
    const bool natural = face.kind == "sphere" || face.kind == "torus" || face.kind == "revolution";
    issue(SurfaceIssueKind::kSingularity, natural ? IssueSeverity::kInfo : IssueSeverity::kWarning,
          "face " + id + " has " + std::to_string(q.singularities.size()) +
              " degenerate parameter point(s) (pole: the surface normal is undefined there)",
          q.singularities.front());
  }

  if (ripple_type(face.kind) && face.grid_nu >= 3 && face.grid_nv >= 3) {
    find_ripples(face, spec.ripple_curvature_tol, tol, q.ripples);
    if (!q.ripples.empty())
      issue(SurfaceIssueKind::kRipple, IssueSeverity::kWarning,
            "face " + id + ": curvature oscillates along its iso-lines (ripple) at " + std::to_string(q.ripples.size()) +
                " place(s)",
            q.ripples.front());
  }

  std::size_t count = 0;
  for (const kernel::api::KnotLineCheck& k : face.knot_lines) {
    // The absolute limit comes first, so a tiny jump on a nearly flat face does not turn into a
    // huge ratio, and the second test prevents a division by zero. A jump of 0.02 at curvature 0.1
    // gives 0.2, shown as 20.0 %.
    const double rel = k.max_curvature_jump > spec.g2_curvature_abs && k.curvature_at_max > 0
                           ? k.max_curvature_jump / k.curvature_at_max
                           : 0.0;
    const bool creased = k.max_normal_angle > spec.g1_angle_deg;
    if (!creased && !(rel > spec.g2_curvature_rel)) continue;
    // Counts lines, whereas knot_jumps merges close places and is capped, so the messages use this
    // number and not the list's size.
    ++count;
    q.internal_angle_deg = std::fmax(q.internal_angle_deg, k.max_normal_angle);
    add_distinct(q.knot_jumps, k.point_at_max, tol);
    q.internal_curvature_jump = std::fmax(q.internal_curvature_jump, rel);
    // Can only lower the level, so one creased line outweighs any number of curvature jumps. This
    // and the test against the required level rely on the enumerators being ordered from worst to
    // best.
    q.internal_continuity = std::min(q.internal_continuity, creased ? ContinuityLevel::kG0 : ContinuityLevel::kG1);
  }
  const bool below = spec.required && q.internal_continuity < *spec.required;
  const IssueSeverity severity = spec.required ? IssueSeverity::kError : IssueSeverity::kWarning;
  // The first offending line's point, not necessarily where the reported maximum occurs.
  const std::optional<Point3> first_knot =
      q.knot_jumps.empty() ? std::nullopt : std::optional<Point3>(q.knot_jumps.front());
  // A crease is always reported (an error once any level is required); a
  // curvature jump only when it falls below the required level.
  if (count > 0 && q.internal_continuity == ContinuityLevel::kG0) {
    issue(SurfaceIssueKind::kContinuity, severity,
          "face " + id + ": creased inside: normals differ by up to " + base::fixed_number(q.internal_angle_deg, 3) +
              "° across " + std::to_string(count) + " internal knot line(s)",
          first_knot);
  } else if (count > 0 && below && q.internal_continuity == ContinuityLevel::kG1) {
    issue(SurfaceIssueKind::kContinuity, severity,
          "face " + id + ": only G1 inside: curvature jumps by up to " +
              base::fixed_number(q.internal_curvature_jump * 100, 1) + " % across " + std::to_string(count) +
              " internal knot line(s)",
          first_knot);
  }
  records.push_back(std::move(q));
}

}  // namespace vantorel::core::check
