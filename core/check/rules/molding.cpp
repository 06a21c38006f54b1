/*
 * Checks a body for molding: walls too parallel to the pull direction, and sharp inside corners,
 * which are gathered into one note. Both rules append to the issue list of the ProcessRun, with
 * the build direction serving as pull direction. A separate helper decides whether a face lies on
 * the build plate, which the overhang heatmap uses to show such faces as 0°.
 */
#include <cmath>

#include "core/check/rules/process_rules.hpp"

namespace vantorel::core::check {
namespace {

using kernel::core::dot;
using kernel::core::magnitude;

constexpr double kPi = 3.14159265358979323846;
// Taken off the required draft so that a wall with exactly that angle passes despite rounding.
constexpr double kAngleTolerance = 0.01;  // degrees
constexpr double kDefaultCornerRadius = 0.75;  // mm, without minWall

// A face without points has an inverted box and gets the length 0.
double box_diagonal(const ModelFace& f) {
  return f.bbox_min.x > f.bbox_max.x ? 0.0 : magnitude(f.bbox_max - f.bbox_min);
}

}  // namespace

// Needs min_draft to be set. The sine of a wall's draft angle equals the absolute cosine between
// its normal and the pull direction, so triangles can be compared without an arcsine. A wall
// parallel to the pull gives 0; for 1° the threshold is sin(0.99°), about 0.0173.
void draft_rule(const ProcessRun& run) {
  const CheckModel& m = run.model;
  const double min_draft = *run.params.min_draft;
  const double s_min = std::sin((min_draft - kAngleTolerance) * kPi / 180);
  // Skips tiny faces: with a smallest feature of 0.5 mm, those under 2.5 mm².
  const double a_min = std::fmax(10 * run.params.min_feature * run.params.min_feature, 0.01);
  for (std::size_t k = 0; k < m.faces.size(); ++k) {
    const ModelFace& f = m.faces[k];
    if (a_min > f.area || f.triangles.empty()) continue;
    double total = 0.0, under = 0.0, alpha_min = INFINITY;
    Point3 at;
    for (const std::uint32_t t : f.triangles) {
      const double a = m.triangle_area(t);
      total += a;
      // The absolute value treats walls opening towards either mold half alike.
      const double c = std::abs(dot(m.triangle_normal(t), run.build_direction));
      if (s_min > c) {
        under += a;
        const double alpha = std::asin(c) * 180 / kPi;
        if (alpha < alpha_min) {
          alpha_min = alpha;
          at = m.triangle_centroid(t);
        }
      }
    }
    // At least half of the area must lack draft, so a curved face with a narrow steep strip is not
    // reported. The message still quotes the smallest angle found.
    if (!(total > 0 && under >= total / 2)) continue;
    CheckIssue i;
    i.body_id = m.body_id;
    i.rule = "draft";
    i.severity = IssueSeverity::kWarning;
    const std::string label = m.face_holes.at(k) ? "Hole wall" : "Wall";
    i.message = label + " (face " + std::to_string(f.id) + ") has " + format_mm(alpha_min) +
                "° draft along the pull direction; molded walls need ≥ " + format_mm(min_draft) + "°";
    i.suggestion = "Add " + format_mm(min_draft) + "–2° of draft: a draft feature on these faces ({\"type\":\"draft\","
                   "\"faces\":{\"near\":[" + format_point_mm(at) + "]},\"angle\":" + format_mm(min_draft) +
                   "}) or extrude draftAngle.";
    i.face_id = f.id;
    i.point = at;
    i.value = alpha_min;
    i.limit = min_draft;
    i.size = std::fmax(box_diagonal(f), 4.0);
    run.issues.push_back(std::move(i));
  }
}

// Gives a single finding whose value is the number of corners; the first edge found stands as the
// example.
void molding_corner_summary(const ProcessRun& run) {
  const CheckModel& m = run.model;
  std::size_t n = 0;
  const ModelEdge* first = nullptr;
  for (const ModelEdge& e : m.edges) {
    if (e.kind != ModelEdgeKind::kLine || e.convexity != EdgeConvexity::kConcave) continue;
    if (first == nullptr) first = &e;
    ++n;
  }
  if (first == nullptr) return;
  // Half the minimum wall: 2 mm gives a suggested radius of 1 mm.
  const double r = run.params.min_wall ? 0.5 * *run.params.min_wall : kDefaultCornerRadius;
  CheckIssue i;
  i.body_id = m.body_id;
  i.rule = "sharp_internal_corner";
  i.severity = IssueSeverity::kInfo;
  i.value = static_cast<double>(n);
  i.edge_id = first->id;
  if (!first->faces.empty()) i.face_id = m.faces.at(first->faces.front()).id;
  i.point = first->midpoint;
  i.message = std::to_string(n) + " sharp inside corner" + (n == 1 ? "" : "s") + " (e.g. edge " +
              std::to_string(first->id) + "): they concentrate stress and disturb the melt flow";
  i.suggestion = "Round inside corners with r ≥ 0.5× the wall (≈ " + format_mm(r) +
                 " mm); outside radius = inside radius + wall.";
  run.issues.push_back(std::move(i));
}

bool face_rests_on_plate(const CheckModel& m, const ModelFace& f, const Vector3& b, double bed_level) {
  if (!f.normal || !(dot(*f.normal, b) < -0.999)) return false;
  // The reach grows with the body, so that rounding on large coordinates does not lift a face off
  // the plate: about 0.01 mm at a size of 100.
  const double reach = bed_level + m.size * 1e-4 + 1e-4;
  // One vertex above the reach is enough to reject the face.
  for (const std::uint32_t t : f.triangles)
    for (const std::uint32_t v : m.triangles.at(t))
      if (!(dot(m.points.at(v).to_vec(), b) <= reach)) return false;
  return true;
}

}  // namespace vantorel::core::check
