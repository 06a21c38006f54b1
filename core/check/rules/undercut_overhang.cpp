/*
 * Judges faces by direction: whether a tool or a mould can get at them, and whether they hang over
 * empty space when printed. Both rules walk the faces of one body, sum the area of the triangles
 * that fail their test, and turn that sum into at most one finding per face. Findings are appended
 * to the list that the ProcessRun refers to. The overhang rule also adds to a running area, which
 * it leaves unset while it finds nothing to add.
 */
#include <algorithm>
#include <cmath>

#include "core/check/rules/process_rules.hpp"
#include "core/check/rules/runner.hpp"
#include "core/check/rules/wall_probe.hpp"

namespace vantorel::core::check {
namespace {

using kernel::core::dot;
using kernel::core::magnitude;

constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kUndercutSamples = 12;
// A wall parallel to the tool has n·s = 0 and must count as reachable despite rounding; −0.02 lets
// it lean back by about 1.1°.
constexpr double kFacingSlack = -0.02;   // n·s above this faces the tool
constexpr double kAngleTolerance = 0.01;  // degrees
constexpr double kWorstSlack = 1e-9;
constexpr double kMinOverhangArea = 1.0;  // mm²
constexpr double kSmallHoleDiameter = 8.0;  // mm
// In degrees from vertical, where 90 is a flat underside.
constexpr double kBridgeAngle = 89.0;

// Also false for NaN, so it guards the divisions by a length below.
bool usable(double l) { return l > 1e-300 && std::isfinite(l); }

// An inverted box has no extent and gives 0; the callers then end up at their minimum size of 4.
double box_diagonal(const ModelFace& f) {
  return f.bbox_min.x > f.bbox_max.x ? 0.0 : magnitude(f.bbox_max - f.bbox_min);
}

// Moves the centroid of a flat facet onto the curved face it stands for. With the axis on z and
// radius 5, the point (3, 0, 7) has the radial part (3, 0, 0), which is scaled by 5/3 to give (5,
// 0, 7). A point on the axis or at the centre has no radial direction and comes back unchanged, as
// do points on other kinds of face.
Point3 surface_snap(const ModelFace& f, const Point3& p) {
  if (f.kind == ModelFaceKind::kCylinder && f.axis && f.origin && f.radius) {
    const Vector3 q = p - *f.origin;
    const Vector3 qr = q - *f.axis * dot(q, *f.axis);
    const double l = magnitude(qr);
    if (usable(l)) return *f.origin + *f.axis * dot(q, *f.axis) + qr * (*f.radius / l);
  } else if (f.kind == ModelFaceKind::kSphere && f.origin && f.radius) {
    const Vector3 q = p - *f.origin;
    const double l = magnitude(q);
    if (usable(l)) return *f.origin + q * (*f.radius / l);
  }
  return p;
}

// A vertical wall gives 0°, a flat underside (n = −b) 90°, and faces that look up are clamped to
// 0. The upper clamp keeps a product just above 1 out of asin, which would return NaN.
double from_vertical(const Vector3& n, const Vector3& b) {
  return std::asin(std::fmin(1.0, std::fmax(0.0, -dot(n, b)))) * 180 / kPi;
}

}  // namespace

void undercut_rule(const ProcessRun& run) {
  const CheckModel& m = run.model;
  const double a_min = std::fmax(run.params.min_feature * run.params.min_feature, 0.001);
  // Lifts the ray's start off the surface so that it does not hit the triangle it comes from. A
  // size of 100 gives 0.01; below a size of 0.1 the floor of 1e-5 takes over.
  const double offset = std::fmax(m.size * 1e-4, 10 * std::fmax(m.size * 1e-6, 1e-6));
  for (std::size_t k = 0; k < m.faces.size(); ++k) {
    const ModelFace& f = m.faces[k];
    if (m.face_holes.at(k) || f.area < a_min) continue;
    // Sorted as a copy, so the model's own triangle order stays as it is. Keeping at most 12
    // samples bounds the rays to 12 per setup and face.
    std::vector<std::uint32_t> tris = f.triangles;
    sort_triangles_by_area(m, tris);
    tris.resize(std::min(kUndercutSamples, tris.size()));
    double total = 0.0, blocked = 0.0;
    std::optional<Point3> first_blocked;
    for (const std::uint32_t t : tris) {
      const double a = m.triangle_area(t);
      const Point3 p = surface_snap(f, m.triangle_centroid(t));
      const Vector3 n = m.triangle_normal(t);
      total += a;
      const Point3 o = p + n * offset;
      // One free setup is enough. The facing test comes first and saves a ray cast; with an empty
      // tree it decides alone.
      const bool reachable = std::any_of(run.setups.begin(), run.setups.end(), [&](const Vector3& s) {
        return dot(n, s) > kFacingSlack && (m.bvh.nodes().empty() || m.bvh.ray_hits(o, s).empty());
      });
      if (reachable) continue;
      blocked += a;
      if (!first_blocked) first_blocked = p;
    }
    // At least half of the sampled area must be blocked: 6 of 10 mm² is reported with the value
    // 60. As total is positive, blocked is too, so first_blocked is set and can be dereferenced
    // below.
    if (!(total > 0 && blocked >= total / 2)) continue;
    CheckIssue i;
    i.body_id = m.body_id;
    i.rule = "undercut";
    i.severity = IssueSeverity::kWarning;
    i.face_id = f.id;
    i.point = *first_blocked;
    i.value = round_micro(blocked * 100 / total);
    i.size = std::fmax(box_diagonal(f), 4.0);
    if (run.process == ProcessKind::kInjection) {
      i.message = "Face " + std::to_string(f.id) + " is an undercut: it cannot release along the pull direction ±" +
                  format_point_mm(run.build_direction);
      i.suggestion =
          "Redesign so the face is visible from the parting line (open the feature to the top or bottom), or plan a "
          "side action / lifter.";
    } else {
      std::string list;
      for (std::size_t s = 0; s < run.setups.size(); ++s) list += (s ? ", " : "") + format_point_mm(run.setups[s]);
      i.message = "Face " + std::to_string(f.id) + " cannot be reached by a tool along the setup directions " + list;
      i.suggestion =
          "Open the region to the tool (avoid overhanging lips, T-slots, internal grooves), or plan an extra setup "
          "(params.setups) or a special cutter.";
    }
    run.issues.push_back(std::move(i));
  }
}

// overhang_angle must be set, as it is read without a check. Small holes and bridges are settled
// first as info findings and leave the loop early, so their area stays out of overhang_area.
void overhang_rules(const ProcessRun& run, std::optional<double>& overhang_area) {
  const CheckModel& m = run.model;
  const double theta = *run.params.overhang_angle;
  const Vector3 b = run.build_direction;
  for (std::size_t k = 0; k < m.faces.size(); ++k) {
    const ModelFace& f = m.faces[k];
    if (face_rests_on_plate(m, f, b, run.bed_level) || f.triangles.empty()) continue;
    double area = 0.0, alpha_max = 0.0;
    std::optional<std::uint32_t> worst;
    for (const std::uint32_t t : f.triangles) {
      const double alpha = from_vertical(m.triangle_normal(t), b);
      if (!(alpha > theta + kAngleTolerance)) continue;
      area += m.triangle_area(t);
      // The slack lets the first of several equally steep triangles keep its place, so rounding
      // noise does not move the reported point.
      if (!worst || alpha > alpha_max + kWorstSlack) {
        worst = t;
        alpha_max = alpha;
      }
    }
    if (!worst || area < kMinOverhangArea) continue;
    CheckIssue i;
    i.body_id = m.body_id;
    i.face_id = f.id;
    i.point = m.triangle_centroid(*worst);
    i.size = std::fmax(box_diagonal(f), 4.0);
    i.rule = "overhang";
    if (const auto hole = m.face_holes.at(k); hole && 2 * m.holes.at(*hole).radius <= kSmallHoleDiameter) {
      i.severity = IssueSeverity::kInfo;
      i.value = alpha_max;
      i.limit = theta;
      i.message = "Horizontal Ø" + format_mm(2 * m.holes.at(*hole).radius) +
                  " mm hole: its top is an overhang, but holes up to ~8 mm usually print without support";
      i.suggestion = "For a clean hole, use a teardrop or diamond-topped profile, or orient the hole vertically.";
      run.issues.push_back(std::move(i));
      continue;
    }
    // Only a nearly flat underside can bridge. The span is the smaller extent of the whole face
    // across the build direction: an 8 × 30 mm face lined up with the frame spans 8 mm and passes
    // a max_bridge of 10.
    if (alpha_max > kBridgeAngle && run.params.max_bridge) {
      const auto [u, w] = build_frame(b);
      double lu = INFINITY, hu = -INFINITY, lw = INFINITY, hw = -INFINITY;
      for (const std::uint32_t t : f.triangles)
        for (const std::uint32_t v : m.triangles.at(t)) {
          const Vector3 p = m.points.at(v).to_vec();
          lu = std::fmin(lu, dot(p, u));
          hu = std::fmax(hu, dot(p, u));
          lw = std::fmin(lw, dot(p, w));
          hw = std::fmax(hw, dot(p, w));
        }
      const double span = std::fmin(hu - lu, hw - lw);
      if (span <= *run.params.max_bridge + 1e-6) {
        i.rule = "bridge";
        i.severity = IssueSeverity::kInfo;
        i.value = span;
        i.limit = *run.params.max_bridge;
        i.message = "Flat overhang spanning " + format_mm(span) + " mm: prints as a bridge if it is supported at both ends (≤ " +
                    format_mm(*run.params.max_bridge) + " mm)";
        i.suggestion = "Fine for bridges; if it is a one-sided ledge, add a 45° chamfer under it or support.";
        run.issues.push_back(std::move(i));
        continue;
      }
    }
    overhang_area = overhang_area.value_or(0.0) + area;
    const bool sla = run.process == ProcessKind::kPrintSla;
    i.severity = sla ? IssueSeverity::kInfo : IssueSeverity::kWarning;
    i.value = alpha_max;
    i.limit = theta;
    i.message = "Overhang of " + format_mm(alpha_max) + "° from vertical over " + format_mm(area) + " mm² (limit " +
                format_mm(theta) + "°)" + (sla ? ": resin prints need supports here" : ": needs support material");
    i.suggestion = "Make the face ≤ " + format_mm(theta) +
                   "° from vertical (a 45° chamfer under ledges), re-orient the part (buildDirection), or plan supports.";
    run.issues.push_back(std::move(i));
  }
}

}  // namespace vantorel::core::check
