/*
 * Finds places in a body that a rotating cutter cannot make or makes badly: sharp or too tightly
 * rounded inside corners, and pockets that are too narrow or too deep. Each rule reads the model
 * and limits from the ProcessRun and appends its findings to the shared issue list. The corner
 * rules look at edges and cylinder faces parallel to a setup direction; the pocket rule casts rays
 * from floor faces to measure width and depth. The radius and pocket rules dereference their
 * limits unchecked, so the caller must test these first.
 */
#include <cmath>
#include <limits>

#include "core/check/rules/process_rules.hpp"
#include "core/check/rules/runner.hpp"
#include "core/check/rules/validity.hpp"

namespace vantorel::core::check {
namespace {

using kernel::core::dot;
using kernel::core::magnitude;

constexpr double kToolAxisCos = 0.996;  // about 5.1°
// Keeps a corner modelled with exactly the tool radius from being reported because of rounding.
constexpr double kRadiusMargin = 1e-6;
// About 2.6° between a floor's normal and the setup direction.
constexpr double kFloorCos = 0.999;
constexpr double kPi = 3.14159265358979323846;
// Steps of 10° from 0° to 170°; the opposite directions are covered because the span is taken to
// both sides.
constexpr int kWidthDirections = 18;
constexpr int kDepthSteps = 40;
constexpr double kWidenedPocket = 1.5;  // × the floor width

// The absolute value makes an edge or axis match whichever way it points along a setup.
bool along_tool_axis(const Vector3& v, const std::vector<Vector3>& setups) {
  for (const Vector3& s : setups)
    if (std::abs(dot(v, s)) > kToolAxisCos) return true;
  return false;
}

// Whether a ray from o along d crosses any triangle at t > 0.
bool ray_blocked(const Bvh& bvh, const Point3& o, const Vector3& d) { return !bvh.ray_hits(o, d).empty(); }

}  // namespace

void sharp_internal_corner_rule(const ProcessRun& run) {
  const CheckModel& m = run.model;
  // This rule also runs without a tool radius, so it needs a fallback of 1 mm.
  const double r = run.params.tool_radius.value_or(1.0);
  for (const ModelEdge& e : m.edges) {
    if (e.kind != ModelEdgeKind::kLine || e.convexity != EdgeConvexity::kConcave || !along_tool_axis(e.tangent, run.setups))
      continue;
    CheckIssue i;
    i.body_id = m.body_id;
    i.rule = "sharp_internal_corner";
    i.severity = IssueSeverity::kError;
    i.edge_id = e.id;
    i.point = e.midpoint;
    i.value = 0.0;
    i.limit = r;
    i.size = std::fmax(e.length, 4.0);
    if (!e.faces.empty()) i.face_id = m.faces.at(e.faces.front()).id;
    for (std::size_t k = 1; k < e.faces.size(); ++k) i.face_ids.push_back(m.faces.at(e.faces[k]).id);
    i.message = "Sharp inside corner (edge " + std::to_string(e.id) + ", " + format_mm(e.length) +
                " mm long) along the tool axis: a rotating cutter always leaves a radius here";
    // The ready-made fillet operation asks for at least 1 mm even where the tool radius is
    // smaller: with r = 0.5 the text says ≥ 0.5 mm and the operation uses 1 mm.
    i.suggestion = "Give the corner a radius ≥ " + format_mm(r) +
                   " mm (3 mm or ⅓ of the pocket depth machines faster): set cornerRadius on the pocket's rect "
                   "profile, or add {\"op\":\"add_feature\",\"feature\":{\"type\":\"fillet\",\"edges\":{\"near\":[" +
                   format_point_mm(e.midpoint) + "]},\"radius\":" + format_mm(std::fmax(r, 1.0)) + "}}.";
    run.issues.push_back(std::move(i));
  }
}

// Needs tool_radius to be set. Walls that belong to a recognised hole are left out, since a round
// hole is not a pocket corner.
void internal_corner_radius_rule(const ProcessRun& run) {
  const CheckModel& m = run.model;
  const double tool = *run.params.tool_radius;
  for (std::size_t k = 0; k < m.faces.size(); ++k) {
    const ModelFace& f = m.faces[k];
    if (f.kind != ModelFaceKind::kCylinder || !f.inward || !f.axis || !f.radius || m.face_holes.at(k)) continue;
    const double r = *f.radius;
    // The negated comparison also passes over a radius that is NaN.
    if (!along_tool_axis(*f.axis, run.setups) || !(r < tool - kRadiusMargin)) continue;
    CheckIssue i;
    i.body_id = m.body_id;
    i.rule = "internal_corner_radius";
    i.severity = IssueSeverity::kWarning;
    i.face_id = f.id;
    const auto rep = m.representative_triangle(k);
    i.point = rep ? m.triangle_centroid(*rep) : body_centre(m);
    i.value = r;
    i.limit = tool;
    i.size = std::fmax(8 * r, 4.0);
    i.message = "Inside corner radius " + format_mm(r) + " mm is smaller than the tool radius " + format_mm(tool) + " mm";
    i.suggestion = "Increase the radius to ≥ " + format_mm(tool) + " mm (or set params.toolRadius to the cutter you will use).";
    run.issues.push_back(std::move(i));
  }
}

// Needs max_pocket_depth_ratio to be set. For every setup, each plane face looking along it is
// taken as a possible floor. Its narrowest width is measured just above the floor, then followed
// upwards to see how deep the pocket stays that narrow. A floor reachable from two setups is
// judged once for each.
void pocket_rules(const ProcessRun& run) {
  const CheckModel& m = run.model;
  const double k = *run.params.max_pocket_depth_ratio;
  const double eps = std::fmax(m.size * 1e-6, 1e-6);
  const double h0 = std::fmax(m.size * 0.001, 0.01);
  for (const Vector3& s : run.setups) {
    // Depth counts from the highest point of the whole body along the setup, not from the rim of
    // the pocket itself.
    double top = -std::numeric_limits<double>::infinity();
    for (const Point3& p : m.points) top = std::fmax(top, dot(p.to_vec(), s));
    for (std::size_t fi = 0; fi < m.faces.size(); ++fi) {
      const ModelFace& f = m.faces[fi];
      if (f.kind != ModelFaceKind::kPlane || !f.normal || !(dot(*f.normal, s) >= kFloorCos)) continue;
      const auto rep = m.representative_triangle(fi);
      if (!rep) continue;
      const Point3 c = m.triangle_centroid(*rep);
      const double depth = top - dot(c.to_vec(), s);
      // Drops the top face of the body and faces level with it, whose depth is zero up to
      // rounding.
      if (!(depth > 100 * eps)) continue;
      bool hole_bottom = false;
      for (const ModelHole& h : m.holes) {
        if (!(std::abs(dot(h.axis, s)) > kFloorCos)) continue;
        const Vector3 v = c - h.center;
        // Distance of the floor's centroid from the hole axis, with the part along the axis
        // removed. Within 1.01 radii the floor is the bottom of a hole and no pocket.
        if (magnitude(v - h.axis * dot(v, h.axis)) < 1.01 * h.radius) hole_bottom = true;
      }
      if (hole_bottom) continue;
      // The ray starts slightly above the floor so that it does not hit the floor itself. If
      // anything lies above, the floor is not open to this setup.
      if (!m.bvh.nodes().empty() && ray_blocked(m.bvh, c + s * (10 * eps), s)) continue;
      const auto [u, w] = build_frame(s);
      const Point3 o = c + s * h0;
      std::optional<double> width;
      Vector3 best_dir;
      for (int i = 0; i < kWidthDirections; ++i) {
        const double theta = 10.0 * i * kPi / 180;
        const Vector3 v = u * std::cos(theta) + w * std::sin(theta);
        const auto span = m.bvh.two_sided_span(o, v);
        if (span && (!width || *span < *width)) {
          width = *span;
          best_dir = v;
        }
      }
      // No direction found a span, so there is no width to compare.
      if (!width) continue;
      const double wdt = *width;
      double last = h0;
      for (int j = 1; j <= kDepthSteps; ++j) {
        const double step = j * depth / kDepthSteps;
        // Capped at h0 below the top so that the uppermost sample does not run along or above the
        // rim.
        const double h = std::isnan(depth - h0) ? step : std::fmin(step, depth - h0);
        const auto span = m.bvh.two_sided_span(c + s * h, best_dir);
        // Stops where the walls end or the pocket opens to more than 1.5 times its floor width. A
        // 4 mm slot 12 mm deep is sampled every 0.3 mm and ends once the span exceeds 6 mm.
        if (!span || *span > kWidenedPocket * wdt + 1e-6) break;
        last = step;
      }
      const double d = std::fmin(last, depth);
      CheckIssue i;
      i.body_id = m.body_id;
      i.face_id = f.id;
      i.point = c;
      i.size = 2 * std::fmax(wdt, d);
      if (run.params.tool_radius && 2 * *run.params.tool_radius - 1e-6 > wdt) {
        const double tool = 2 * *run.params.tool_radius;
        i.rule = "narrow_pocket";
        i.severity = IssueSeverity::kError;
        i.value = wdt;
        i.limit = tool;
        i.message = "Pocket/slot is " + format_mm(wdt) + " mm wide, narrower than the tool diameter " + format_mm(tool) + " mm";
        i.suggestion = "Widen it to ≥ " + format_mm(tool) + " mm (or set params.toolRadius to a smaller cutter).";
        run.issues.push_back(std::move(i));
        // A pocket the tool cannot enter gets no second finding about its depth.
        continue;
      }
      // With a ratio of 2 and a width of 4 mm the allowed depth is 8 mm, so a depth of 12 mm is
      // reported with the value 3.
      if (!(d > k * wdt + 1e-6)) continue;
      i.rule = "deep_pocket";
      i.severity = IssueSeverity::kWarning;
      i.value = d / wdt;
      i.limit = k;
      i.message = "Pocket is " + format_mm(d) + " mm deep but only " + format_mm(wdt) + " mm wide (" +
                  format_mm(d / wdt) + "× its width; keep ≤ " + format_mm(k) + "×)";
      i.suggestion = "Make it shallower (≤ " + format_mm(k * wdt) + " mm) or wider (≥ " + format_mm(d / k) +
                     " mm); deep narrow pockets need long, slow, chatter-prone tools.";
      run.issues.push_back(std::move(i));
    }
  }
}

}  // namespace vantorel::core::check
