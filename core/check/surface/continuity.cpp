/*
 * Judges how smoothly two faces meet along an edge, from stations the kernel has already sampled.
 * One pass over the stations keeps the worst gap, normal angle and curvature difference; these are
 * then held against the tolerances, loosest level first, to find the continuity reached, and that
 * level is compared with the required one. A call appends at most one record and at most one issue
 * to the caller's lists, and it keeps no state between edges.
 */
#include "core/check/surface/continuity.hpp"

#include <algorithm>
#include <cmath>

#include "base/number_text.hpp"

namespace vantorel::core::check {
namespace {

using kernel::core::dot;

constexpr double kDegreesPerRadian = 57.29577951308232;

// The largest finite value of one kind and the station where it was met; a
// non-finite value is passed over, so one bad station spoils nothing.
struct Worst {
  double value = 0.0;
  std::optional<Point3> at;
  // Needed because the value starts at 0: on a perfect edge no reading exceeds it, yet the first
  // finite one must still set the station.
  bool seen = false;
};

SurfaceIssue edge_issue(const std::string& body, std::uint32_t edge, SurfaceIssueKind kind, IssueSeverity severity,
                        std::string message) {
  SurfaceIssue i;
  i.kind = kind;
  i.severity = severity;
  i.body_id = body;
  i.edge_id = edge;
  i.message = std::move(message);
  return i;
}

}  // namespace

// Existing entries in both lists are left alone, so one pair can collect the results of many
// edges. An edge that cannot be judged yields an issue without a record.
void evaluate_edge_continuity(const kernel::api::EdgeSamples& edge, const AcceptanceSpec& spec,
                              const std::string& body_id, bool include_samples, std::vector<EdgeContinuity>& records,
                              std::vector<SurfaceIssue>& issues) {
  const auto& f = edge.faces;
  const std::string id = std::to_string(edge.edge_index);
  // An edge with a single face is an open border with nothing to compare, so it leaves neither a
  // record nor an issue.
  if (f.size() < 2) return;
  if (f.size() > 2) {
    issues.push_back(edge_issue(body_id, edge.edge_index, SurfaceIssueKind::kEvaluation, IssueSeverity::kInfo,
                                "edge " + id + " is shared by " + std::to_string(f.size()) +
                                    " faces (non-manifold); not checked"));
    return;
  }
  if (edge.message) {
    issues.push_back(edge_issue(body_id, edge.edge_index, SurfaceIssueKind::kEvaluation, IssueSeverity::kWarning,
                                "edge " + id + ": " + *edge.message + "; continuity not checked"));
    return;
  }
  EdgeContinuity rec;
  rec.body_id = body_id;
  rec.edge_id = edge.edge_index;
  rec.face_a = f[0];
  rec.face_b = f[1];
  // The same face on both sides means a closed surface meeting itself, as along a cylinder.
  rec.seam = f[0] == f[1];
  // Just a starting value: the message below names this face only once an offset above the
  // tolerance has been measured, and by then the loop has set it.
  std::uint32_t offset_face = f[0];
  Worst gap, angle, rel;
  bool curvature_seen = false;
  std::vector<EdgeSample> samples;
  for (const kernel::api::EdgeStation& st : edge.stations) {
    if (st.sides.size() < 2) continue;
    const kernel::api::EdgeSide& e0 = st.sides[0];
    const kernel::api::EdgeSide& e1 = st.sides[1];
    if (!rec.seam) {
      for (const kernel::api::EdgeSide* e : {&e0, &e1})
        if (std::isfinite(e->distance) && e->distance > rec.max_curve_offset_mm) {
          rec.max_curve_offset_mm = e->distance;
          offset_face = e->face_index;
        }
    }
    const double g = kernel::core::distance(e0.point, e1.point);
    if (std::isfinite(g) && (!gap.seen || g > gap.value)) {
      gap.value = g;
      gap.at = st.point;
      gap.seen = true;
    }
    // Rounding can push the product of two unit normals slightly past 1, where acos gives NaN; the
    // clamp turns such a station into 0 degrees.
    const double a = std::acos(std::clamp(dot(e0.normal, e1.normal), -1.0, 1.0)) * kDegreesPerRadian;
    if (std::isfinite(a) && (!angle.seen || a > angle.value)) {
      angle.value = a;
      angle.at = st.point;
      angle.seen = true;
    }
    const double ka = e0.cross_curvature, kb = e1.cross_curvature;
    if (std::isfinite(ka) && std::isfinite(kb)) {
      const double diff = std::abs(ka - kb);
      // A difference within the absolute allowance counts as none, which also avoids 0/0 between
      // two flat faces. Otherwise it is taken relative to the larger curvature: 0 against 1/3
      // gives 1, and 0.2 against -0.2 gives 0.4 / 0.2 = 2.
      const double r = spec.g2_curvature_abs >= diff ? 0.0 : diff / std::fmax(std::abs(ka), std::abs(kb));
      // Tracked apart from the relative value, since the two maxima may fall at different
      // stations.
      if (!curvature_seen || diff > rec.max_curvature_diff) rec.max_curvature_diff = diff;
      if (!curvature_seen || r > rel.value) {
        rel.value = r;
        rel.at = st.point;
      }
      curvature_seen = true;
    }
    if (include_samples) {
      EdgeSample s{st.fraction, st.point, g, a, std::nullopt, std::nullopt};
      if (std::isfinite(ka)) s.k_a = ka;
      if (std::isfinite(kb)) s.k_b = kb;
      samples.push_back(s);
    }
  }
  // Also reached when there are no stations or each had fewer than two sides. The code below
  // dereferences the gap's station and depends on this return.
  if (!gap.at) {
    issues.push_back(edge_issue(body_id, edge.edge_index, SurfaceIssueKind::kEvaluation, IssueSeverity::kWarning,
                                "edge " + id + ": the adjacent surfaces could not be evaluated; continuity not checked"));
    return;
  }
  rec.max_gap_mm = gap.value;
  rec.max_angle_deg = angle.at ? angle.value : 0.0;
  rec.max_curvature_rel = rel.at ? rel.value : 0.0;
  // The order matters, because angle and curvature mean little across an open gap. The comparisons
  // are strict, so a gap of exactly 0.001 mm passes a tolerance of 0.001 mm.
  if (rec.max_gap_mm > spec.g0_gap_mm) {
    rec.achieved = ContinuityLevel::kNone;
    rec.worst_point = *gap.at;
  } else if (rec.max_angle_deg > spec.g1_angle_deg) {
    rec.achieved = ContinuityLevel::kG0;
    rec.worst_point = angle.at.value_or(*gap.at);
  } else if (curvature_seen) {
    // For example, curvatures 1/3 and 0.32 differ by 0.04 of the larger, which is G2 under a
    // tolerance of 0.05 and G1 under 0.03.
    rec.achieved = rec.max_curvature_rel > spec.g2_curvature_rel ? ContinuityLevel::kG1 : ContinuityLevel::kG2;
    rec.worst_point = rel.at.value_or(*gap.at);
  } else {
    rec.achieved = ContinuityLevel::kG2;
    rec.worst_point = angle.at.value_or(*gap.at);
  }
  // The angle is over the G1 tolerance but still small, which suggests a join that just misses
  // being tangent and not a deliberate corner.
  const bool near_miss = rec.achieved == ContinuityLevel::kG0 && rec.max_angle_deg < spec.near_miss_angle_deg;
  enum class Raise { kNothing, kGap, kNearMiss, kBelow } raise = Raise::kNothing;
  // Without a required level, an ordinary sharp edge raises nothing. With one, an edge that meets
  // it stays silent even if it is a near miss: G0 required and G0 reached is enough.
  if (!spec.required) {
    if (rec.achieved == ContinuityLevel::kNone) raise = Raise::kGap;
    else if (near_miss) raise = Raise::kNearMiss;
  } else if (rec.achieved < *spec.required) {
    if (rec.achieved == ContinuityLevel::kNone) raise = Raise::kGap;
    else if (near_miss) raise = Raise::kNearMiss;
    else raise = Raise::kBelow;
  }
  if (raise != Raise::kNothing) {
    std::string message;
    IssueSeverity severity = IssueSeverity::kError;
    if (raise == Raise::kGap) {
      message = "edge " + id + ": the faces are " + base::fixed_number(rec.max_gap_mm, 4) + " mm apart (G0 tolerance " +
                base::plain_number(spec.g0_gap_mm) + " mm)";
      // Adds a likely cause when the edge curve itself strays from a face. Seams never get this
      // clause, as their offsets are not measured.
      if (rec.max_curve_offset_mm > spec.g0_gap_mm)
        message += "; the edge curve itself lies up to " + base::fixed_number(rec.max_curve_offset_mm, 4) +
                   " mm off face " + std::to_string(offset_face) +
                   ", so the faces do not meet within tolerance along this edge (an approximate edge in the geometry)";
    } else if (raise == Raise::kNearMiss) {
      // Only the severity is milder; the record is still marked as not passing below.
      severity = IssueSeverity::kWarning;
      message = "edge " + id + ": near-tangent join, normals differ by " + base::fixed_number(rec.max_angle_deg, 3) +
                "° (G1 tolerance " + base::plain_number(spec.g1_angle_deg) + "°)";
    } else {
      // The relative curvature is shown as a percentage, so a flat face against a fillet reads as
      // 100 %.
      message = "edge " + id + " reaches " + std::string(continuity_word(rec.achieved)) + " but " +
                std::string(continuity_word(*spec.required)) + " is required (gap " +
                base::scientific_number(rec.max_gap_mm, 2) + " mm, angle " + base::fixed_number(rec.max_angle_deg, 3) +
                "°, curvature difference " + base::fixed_number(rec.max_curvature_rel * 100, 1) + " %)";
    }
    SurfaceIssue issue = edge_issue(body_id, edge.edge_index, SurfaceIssueKind::kContinuity, severity, std::move(message));
    issue.point = rec.worst_point;
    issues.push_back(std::move(issue));
    rec.passes = false;
  }
  if (include_samples) rec.samples = std::move(samples);
  // Failing edges are recorded too, so the report covers each edge that could be judged.
  records.push_back(std::move(rec));
}

}  // namespace vantorel::core::check
