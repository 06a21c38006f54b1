/*
 * Condenses a list of surface issues into counted groups with one sentence each. Every issue is
 * matched to its edge or face record, classify turns the pair into a rule, a unit and perhaps a
 * measured value, and the issue joins the group that agrees in kind, severity, rule and unit.
 * Sorting and message text follow once all issues are counted. Groups refer to issues by index, so
 * they hold only for the list they were built from, in its order.
 */
#include "core/check/surface/groups.hpp"

#include <algorithm>
#include <cmath>

#include "base/number_text.hpp"

namespace vantorel::core::check {
namespace {

// Decides when a group prints one number instead of a range. Below 1 the floor makes the
// comparison absolute, so small values are not held to a tighter limit.
constexpr double kSameValue = 1e-12;  // relative to max(|max|, 1)

// The value is absent when the rule measures nothing or the record was not found; the issue is
// counted all the same.
struct RuleValue {
  std::string rule;
  std::string unit;
  std::optional<double> value;
};

// Both pointers may be null. The issue kind decides first, and only continuity issues go on to the
// records, where an edge takes precedence over a face.
RuleValue classify(const SurfaceIssue& issue, const EdgeContinuity* edge, const FaceQuality* face) {
  switch (issue.kind) {
    case SurfaceIssueKind::kSliver:
      return {"sliver", "mm", face ? std::optional<double>(face->width_mm) : std::nullopt};
    case SurfaceIssueKind::kRipple:
      return {"ripple", "places", face ? std::optional<double>(double(face->ripples.size())) : std::nullopt};
    case SurfaceIssueKind::kSingularity:
      return {"singularity", "points", face ? std::optional<double>(double(face->singularities.size())) : std::nullopt};
    case SurfaceIssueKind::kEvaluation:
      // Both cases share one issue kind, so the message text is the only thing that tells them
      // apart. Rewording "non-manifold" where the message is written would move those edges to the
      // evaluation group.
      if (issue.message.find("non-manifold") != std::string::npos) return {"nonManifold", "", std::nullopt};
      return {"evaluation", "", std::nullopt};
    case SurfaceIssueKind::kContinuity: break;
  }
  if (edge) {
    // Tested before the severity, so faces that do not meet are a gap whether the issue is an
    // error or a warning.
    if (edge->achieved == ContinuityLevel::kNone) return {"gap", "mm", edge->max_gap_mm};
    if (issue.severity == IssueSeverity::kError) {
      // The value is the one that kept the edge from the next level: the angle for an edge at G0,
      // otherwise the relative curvature difference, where 0.5 becomes 50 %.
      if (edge->achieved == ContinuityLevel::kG0) return {"belowRequired", "°", edge->max_angle_deg};
      return {"belowRequired", "%", edge->max_curvature_rel * 100};
    }
    return {"nearMiss", "°", edge->max_angle_deg};
  }
  if (face) {
    if (face->internal_continuity == ContinuityLevel::kG0) return {"internalCrease", "°", face->internal_angle_deg};
    return {"internalContinuity", "%", face->internal_curvature_jump * 100};
  }
  // A continuity issue without a matching record still gets a group, with no unit and no range.
  return {"continuity", "", std::nullopt};
}

// Any rule not listed, "continuity" among them, gets the general title at the end.
std::string title(const std::string& rule) {
  if (rule == "gap") return "edges whose faces do not meet (gap)";
  if (rule == "belowRequired") return "edges below the required continuity";
  if (rule == "nearMiss") return "near-tangent joins (sharp edges whose normals almost agree)";
  if (rule == "nonManifold") return "non-manifold edges (not checked)";
  if (rule == "sliver") return "sliver faces";
  if (rule == "ripple") return "faces with curvature ripples";
  if (rule == "singularity") return "faces with degenerate parameter points";
  if (rule == "internalCrease") return "faces creased at internal knot lines";
  if (rule == "internalContinuity") return "faces with curvature jumps at internal knot lines";
  if (rule == "evaluation") return "faces or edges that could not be evaluated";
  return "continuity issues";
}

}  // namespace

// Negative zero compares equal to 0 and prints without a sign. The format is chosen by magnitude,
// so a negative value gets as many decimals as its positive counterpart.
std::string format_summary_value(double x) {
  if (x == 0) return "0";
  const double a = std::abs(x);
  if (a < 0.001) return base::scientific_number(x, 2);
  if (a < 1) return base::fixed_number(x, 4);
  return base::fixed_number(x, 2);
}

std::vector<SummaryGroup> build_summary_groups(const std::vector<EdgeContinuity>& edges,
                                               const std::vector<FaceQuality>& faces,
                                               const std::vector<SurfaceIssue>& issues) {
  std::vector<SummaryGroup> groups;
  for (std::size_t i = 0; i < issues.size(); ++i) {
    const SurfaceIssue& issue = issues[i];
    const EdgeContinuity* edge = nullptr;
    // The body must match as well as the id, or an equal number in another body would supply the
    // wrong value.
    if (issue.edge_id)
      for (const EdgeContinuity& e : edges)
        if (e.edge_id == *issue.edge_id && e.body_id == issue.body_id) {
          edge = &e;
          break;
        }
    const FaceQuality* face = nullptr;
    if (issue.face_id)
      for (const FaceQuality& f : faces)
        if (f.face_id == *issue.face_id && f.body_id == issue.body_id) {
          face = &f;
          break;
        }
    RuleValue rv = classify(issue, edge, face);
    // The unit belongs to the key: edges below the required continuity are
    // valued in degrees when they reach G0 and in percent when they reach G1,
    // and one range over both would label percentages as degrees.
    auto it = std::find_if(groups.begin(), groups.end(), [&](const SummaryGroup& g) {
      return g.kind == issue.kind && g.severity == issue.severity && g.rule == rv.rule && g.unit == rv.unit;
    });
    if (it == groups.end()) {
      SummaryGroup g;
      g.kind = issue.kind;
      g.severity = issue.severity;
      g.rule = rv.rule;
      g.unit = rv.unit;
      groups.push_back(std::move(g));
      // push_back may move the groups in memory, so the iterator is taken anew.
      it = groups.end() - 1;
    }
    ++it->count;
    it->issues.push_back(i);
    // Values that are not finite are counted but kept out of the range, where an infinity would
    // stay as one end for good.
    if (rv.value && std::isfinite(*rv.value)) {
      it->min_value = it->min_value ? std::fmin(*it->min_value, *rv.value) : *rv.value;
      it->max_value = it->max_value ? std::fmax(*it->max_value, *rv.value) : *rv.value;
    }
  }
  // The stable sort keeps groups of equal severity and count in the order of their first issue, so
  // the same input gives the same summary.
  if (groups.size() >= 2)
    std::stable_sort(groups.begin(), groups.end(), [](const SummaryGroup& a, const SummaryGroup& b) {
      if (a.severity != b.severity) return a.severity < b.severity;
      return a.count > b.count;
    });
  for (SummaryGroup& g : groups) {
    std::string range;
    if (g.min_value && g.max_value) {
      const double lo = *g.min_value, hi = *g.max_value;
      // Two faces with 3 ripples each print "3.00 places", not a range from 3.00 to 3.00.
      if (std::abs(hi - lo) <= std::fmax(std::abs(hi), 1.0) * kSameValue) {
        range = " (" + format_summary_value(lo) + " " + g.unit + ")";
      } else {
        range = " (" + format_summary_value(lo) + "\u2013" + format_summary_value(hi) + " " + g.unit + ")";
      }
    }
    g.message = std::to_string(g.count) + " × " + title(g.rule) + range;
  }
  return groups;
}

}  // namespace vantorel::core::check
