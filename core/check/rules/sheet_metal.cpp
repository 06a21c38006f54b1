/*
 * Turns the wall samples of one body into a sheet thickness t and the findings measured against
 * it. sheet_metal_rules takes t as the weighted median of the parallel samples, and the other
 * checks compare with it, so it has to be settled first. The gauge note leads the list, then come
 * faces whose own median strays from t, then bends that are sharp or too tight. A body without
 * parallel samples of positive area yields neither a thickness nor a finding.
 */
#include "core/check/rules/sheet_metal.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

#include "base/total_order.hpp"
#include "core/check/rules/validity.hpp"

namespace vantorel::core::check {
namespace {

using kernel::core::cross;
using kernel::core::dot;
using kernel::core::magnitude;

constexpr std::array<double, 7> kCommonSheetGauges = {0.8, 1.0, 1.2, 1.5, 2.0, 2.5, 3.0};
constexpr double kGaugeMatch = 0.01;           // mm
constexpr double kDefaultSheetTolerance = 0.05;  // share of t
constexpr double kMinDeviation = 0.02;         // mm
constexpr double kNarrowFace = 1.5;            // × t
constexpr double kRadiusMargin = 1e-6;

struct FaceSample {
  double distance;
  double area;
  Point3 origin;
};

// Takes the smaller extent of the face's points along two perpendicular axes in its plane. A face
// without triangles gives minus infinity, which the caller's width test treats as too narrow.
double face_width(const CheckModel& m, const ModelFace& f, const Vector3& n) {
  if (f.triangles.empty()) return -std::numeric_limits<double>::infinity();
  // The x axis is the start unless n lies close to it, because removing the n part would then
  // leave almost nothing to normalise.
  const Vector3 a = std::abs(n.x) < 0.9 ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
  Vector3 u = a - n * dot(a, n);
  const double lu = magnitude(u);
  u = lu > 1e-300 && std::isfinite(lu) ? u / lu : Vector3{0, 0, 1};
  const Vector3 v = cross(n, u);
  double lo_u = INFINITY, hi_u = -INFINITY, lo_v = INFINITY, hi_v = -INFINITY;
  for (const std::uint32_t t : f.triangles)
    for (const std::uint32_t i : m.triangles.at(t)) {
      const Vector3 p = m.points.at(i).to_vec();
      lo_u = std::fmin(lo_u, dot(p, u));
      hi_u = std::fmax(hi_u, dot(p, u));
      lo_v = std::fmin(lo_v, dot(p, v));
      hi_v = std::fmax(hi_v, dot(p, v));
    }
  return std::fmin(hi_u - lo_u, hi_v - lo_v);
}

void gauge_finding(const CheckModel& m, double t, std::vector<CheckIssue>& issues) {
  double gauge = kCommonSheetGauges[0];
  // Only a strictly closer gauge replaces the current one, so a tie keeps the thinner: 2.25 is
  // 0.25 away from both 2 and 2.5 and gets 2.
  for (const double g : kCommonSheetGauges)
    if (std::abs(g - t) < std::abs(gauge - t)) gauge = g;
  CheckIssue i;
  i.body_id = m.body_id;
  i.rule = "sheet_thickness";
  i.severity = IssueSeverity::kInfo;
  i.point = body_centre(m);
  i.value = t;
  if (std::abs(gauge - t) <= kGaugeMatch) {
    i.message = "Sheet thickness " + format_mm(t) + " mm (a common gauge)";
  } else {
    i.message = "Sheet thickness " + format_mm(t) + " mm is not a common gauge (nearest " + format_mm(gauge) + " mm)";
    i.suggestion = "Use " + format_mm(gauge) + " mm stock unless your supplier stocks " + format_mm(t) + " mm.";
  }
  issues.push_back(std::move(i));
}

void uniformity_findings(const CheckModel& m, const std::vector<WallSample>& samples, const CheckLimits& params,
                         double t, std::vector<CheckIssue>& issues) {
  // For t = 2 the default share allows 0.1 mm; for t = 0.3 it would allow 0.015, so the 0.02 mm
  // floor applies.
  const double allowed = std::fmax(params.sheet_tolerance.value_or(kDefaultSheetTolerance) * t, kMinDeviation);
  // Ordered by face index, which fixes the order of the findings. A group exists only once a
  // sample has been put in it, and that is what lets group.front() be read below.
  std::map<std::uint64_t, std::vector<FaceSample>> by_face;
  for (const WallSample& s : samples)
    if (s.area > 0) by_face[s.face].push_back({s.distance, s.area, s.origin});
  for (const auto& [index, group] : by_face) {
    const ModelFace& f = m.faces.at(index);
    Vector3 n;
    if (f.normal) {
      n = *f.normal;
    } else if (!f.triangles.empty()) {
      n = m.triangle_normal(f.triangles.front());
    } else {
      continue;
    }
    // The cut rims of a sheet are planes about t wide, and a distance measured from them runs
    // across the part, not through the sheet. With t = 2, planes up to 3 mm wide are left out.
    if (f.kind == ModelFaceKind::kPlane && face_width(m, f, n) <= kNarrowFace * t) continue;
    std::vector<std::pair<double, double>> pairs;
    for (const FaceSample& s : group) pairs.emplace_back(s.distance, s.area);
    const double med = weighted_median(pairs);
    if (!(std::abs(med - t) > allowed)) continue;
    // The finding needs a real spot on the face, so it goes to the sample whose distance is
    // closest to the median; the first one wins a tie.
    const FaceSample* nearest = &group.front();
    for (const FaceSample& s : group)
      if (std::abs(s.distance - med) < std::abs(nearest->distance - med)) nearest = &s;
    CheckIssue i;
    i.body_id = m.body_id;
    i.rule = "sheet_thickness";
    i.severity = IssueSeverity::kWarning;
    i.message = "Thickness here is " + format_mm(med) + " mm but the sheet is " + format_mm(t) +
                " mm: sheet-metal parts must have one uniform thickness";
    i.suggestion =
        "Make this region the same thickness as the rest (bosses, pockets and steps cannot be bent from one sheet); "
        "use a separate part or a different process for it.";
    i.size = std::fmax(4 * med, 5.0);
    i.face_id = f.id;
    i.point = nearest->origin;
    i.value = med;
    i.limit = t;
    issues.push_back(std::move(i));
  }
}

void bend_findings(const CheckModel& m, double ratio, double t, std::vector<CheckIssue>& issues) {
  const double r = ratio * t;
  for (const ModelEdge& e : m.edges) {
    // Short concave edges are passed over: with t = 2 an edge must be longer than 4 mm to count as
    // a bend.
    if (e.kind != ModelEdgeKind::kLine || e.convexity != EdgeConvexity::kConcave || !(e.length > 2 * t)) continue;
    CheckIssue i;
    i.body_id = m.body_id;
    i.rule = "bend_radius";
    i.severity = IssueSeverity::kWarning;
    i.message = "Sharp inside bend (edge " + std::to_string(e.id) + ", no radius): sheet metal is bent around a radius";
    i.suggestion = "Round the inside of the bend with r ≥ " + format_mm(r) +
                   " mm (and the outside with r + t), e.g. {\"op\":\"add_feature\",\"feature\":{\"type\":\"fillet\","
                   "\"edges\":{\"near\":[" +
                   format_point_mm(e.midpoint) + "]},\"radius\":" + format_mm(r) + "}}.";
    i.size = std::fmax(e.length, 4.0);
    if (!e.faces.empty()) i.face_id = m.faces.at(e.faces.front()).id;
    i.edge_id = e.id;
    i.point = e.midpoint;
    i.value = 0.0;
    i.limit = r;
    issues.push_back(std::move(i));
  }
  // Rounded bends show up as inward cylinders. Those that belong to a hole are not bends, and a
  // face without a known radius cannot be judged. The margin lets a radius equal to r pass despite
  // rounding.
  for (std::size_t k = 0; k < m.faces.size(); ++k) {
    const ModelFace& f = m.faces[k];
    if (f.kind != ModelFaceKind::kCylinder || !f.inward || m.face_holes.at(k) || !f.radius ||
        !(*f.radius < r - kRadiusMargin))
      continue;
    CheckIssue i;
    i.body_id = m.body_id;
    i.rule = "bend_radius";
    i.severity = IssueSeverity::kWarning;
    i.message = "Inside bend radius " + format_mm(*f.radius) + " mm is smaller than " + format_mm(ratio) +
                "× the sheet thickness (" + format_mm(r) + " mm)";
    i.suggestion = "Use an inside radius of at least " + format_mm(r) +
                   " mm (1.5–2× t for 6061-T6 and stainless); the outside radius is then r + t.";
    i.face_id = f.id;
    const auto rep = m.representative_triangle(k);
    i.point = rep ? m.triangle_centroid(*rep) : body_centre(m);
    i.value = *f.radius;
    i.limit = r;
    issues.push_back(std::move(i));
  }
}

}  // namespace

// The parameter is a copy because it is sorted in place. NaN has a fixed place in the total order,
// whereas a plain < on NaN would break the ordering that the sort relies on.
double weighted_median(std::vector<std::pair<double, double>> pairs) {
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return base::total_order_less(a.first, b.first); });
  double total = 0.0;
  for (const auto& p : pairs) total += p.second;
  double running = 0.0;
  for (const auto& p : pairs) {
    running += p.second;
    if (running >= total / 2) return p.first;
  }
  // Reached with no pairs, which gives NaN, or when the comparison above never holds, as with a
  // NaN weight.
  return pairs.empty() ? std::nan("") : pairs.back().first;
}

std::optional<double> sheet_metal_rules(const CheckModel& m, const std::vector<WallSample>& samples,
                                        const CheckLimits& params, std::vector<CheckIssue>& issues) {
  std::vector<std::pair<double, double>> parallel;
  for (const WallSample& s : samples)
    if (s.parallel && s.area > 0) parallel.emplace_back(s.distance, s.area);
  if (parallel.empty()) return std::nullopt;
  const double t = weighted_median(parallel);
  gauge_finding(m, t, issues);
  uniformity_findings(m, samples, params, t, issues);
  if (params.min_bend_radius_ratio) bend_findings(m, *params.min_bend_radius_ratio, t, issues);
  return t;
}

}  // namespace vantorel::core::check
