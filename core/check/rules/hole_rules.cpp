/*
 * Measures the holes of one body against the limits of a process and turns each breach into an
 * issue. For each hole, run_hole_rules first looks for a wizard feature record on the same axis,
 * then writes a CheckHole, and then tests the hole on its own and against the holes after it. The
 * record comes first because the message phrase and the issues' face ids are taken from it. The
 * narrowest diameter of each coaxial stack is worked out before the loop, since naming and spacing
 * both need it. Edge distance is found by casting rays through the mesh; the other measurements
 * come from the fitted hole data.
 */
#include "core/check/rules/hole_rules.hpp"

#include <algorithm>
#include <cmath>

#include "base/json/writer.hpp"
#include "core/check/rules/hole_sizes.hpp"

namespace vantorel::core::check {
namespace {

using kernel::core::cross;
using kernel::core::dot;
using kernel::core::magnitude;

constexpr double kCoaxialCos = 0.999;        // coaxial, setup and parallel tests
constexpr double kCoaxialDistance = 0.001;   // axis-line distance of one stack (mm)
constexpr double kAttributeCos = 0.999999;   // a feature's axis
constexpr double kAttributeShare = 0.001;    // of max(d, 1 mm)
// The margins below keep a value that equals its limit, give or take rounding, from raising an
// issue.
constexpr double kSmallHoleMargin = 0.0001;
constexpr double kDepthRatioMargin = 1e-9;
constexpr double kDistanceMargin = 1e-6;
constexpr double kCncErrorDepthRatio = 10.0;
constexpr double kMaxLocatedDiameter = 20.5;  // edge distance and spacing
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr int kEdgeRays = 36;

// Ties a hole to the feature record that explains it and to the step of that feature it is. The
// record points into the model's feature_holes, so the model has to outlive the match.
struct HoleMatch {
  const FeatureHole* record = nullptr;
  HoleMatchKind kind = HoleMatchKind::kDrill;
};

// Returns the first wizard record whose axis line and one of whose diameters agree with the hole.
// The tolerance grows with the diameter but not below 0.001 mm: Ø5.5 gives 0.0055 mm, Ø0.8 gives
// 0.001 mm. The axis may point either way. The negated comparisons also reject a NaN from a
// degenerate axis.
std::optional<HoleMatch> match_hole_feature(const CheckModel& m, const ModelHole& h) {
  const double d = 2 * h.radius;
  const double tol = kAttributeShare * std::fmax(d, 1.0);
  for (const FeatureHole& r : m.feature_holes) {
    if (!r.wizard || !(std::abs(dot(h.axis, r.axis)) >= kAttributeCos)) continue;
    if (!(magnitude(cross(r.axis, h.center - r.origin)) < tol)) continue;
    // The drill diameter is tried before the steps, so a record whose diameters coincide counts as
    // the drilled part.
    if (std::abs(r.diameter - d) < tol) return HoleMatch{&r, HoleMatchKind::kDrill};
    if (r.counterbore_diameter && std::abs(*r.counterbore_diameter - d) < tol)
      return HoleMatch{&r, HoleMatchKind::kCounterbore};
    if (r.counterdrill_diameter && std::abs(*r.counterdrill_diameter - d) < tol)
      return HoleMatch{&r, HoleMatchKind::kCounterdrill};
  }
  return std::nullopt;
}

// Removes the part of the offset that runs along k's axis and measures what is left; this needs a
// unit axis.
double axis_line_distance(const ModelHole& k, const Point3& p) {
  const Vector3 v = p - k.center;
  return magnitude(v - k.axis * dot(v, k.axis));
}

// Gives each hole the smallest diameter found on its axis line, its own included, in the order of
// the input so that both can share an index. A Ø5.5 bore over a Ø2.9 drill yields 2.9 for both,
// which tells later code that the wider one is a step.
std::vector<double> narrowest_diameters(const std::vector<ModelHole>& holes) {
  std::vector<double> n;
  for (const ModelHole& k : holes) {
    double nk = 2 * k.radius;
    for (const ModelHole& l : holes)
      if (std::abs(dot(k.axis, l.axis)) > kCoaxialCos && axis_line_distance(k, l.center) < kCoaxialDistance)
        nk = std::fmin(nk, 2 * l.radius);
    n.push_back(nk);
  }
  return n;
}

// The centre lies at mid-depth, so half the depth along the axis reaches an end. The negative end
// is taken only when it is the sole open one; a through hole reports its positive end. Centre z =
// 1, depth 2 and axis +z give z = 2.
Point3 mouth_point(const ModelHole& h) {
  const double s = h.open_neg && !h.open_pos ? -0.5 : 0.5;
  return h.center + h.axis * (s * h.depth);
}

struct EdgeDistance {
  double t = 0.0;
  Point3 point;
};

// Finds the shortest way from the hole centre, across the axis, through the wall and out of the
// part. It casts 36 rays, 10 degrees apart, at mid-depth. A ray counts only if it meets the hole's
// own wall first and then leaves through a face that belongs to no hole; with no such ray the
// result is empty. The distance is sampled, so an edge between two rays can be slightly nearer
// than reported.
std::optional<EdgeDistance> edge_ray_distance(const CheckModel& m, const ModelHole& h) {
  // Starts from a world axis that is not nearly parallel to the hole, so that its projection keeps
  // a usable length.
  const Vector3 e = std::abs(h.axis.x) < 0.9 ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
  Vector3 u = e - h.axis * dot(e, h.axis);
  const double lu = magnitude(u);
  u = std::isfinite(lu) && lu > 1e-300 ? u / lu : Vector3{0, 0, 1};
  const Vector3 w = cross(h.axis, u);
  // Hits this close behind the wall are taken as the wall itself, not as the far side of the
  // material.
  const double tol = 10 * std::fmax(1e-6 * m.size, 1e-6);
  const auto own = [&](std::uint32_t tri) {
    const std::size_t f = m.triangle_faces.at(tri);
    return std::find(h.faces.begin(), h.faces.end(), f) != h.faces.end();
  };
  std::optional<EdgeDistance> best;
  for (int k = 0; k < kEdgeRays; ++k) {
    const double theta = 10.0 * k * kRadiansPerDegree;
    const Vector3 dir = u * std::cos(theta) + w * std::sin(theta);
    const auto hits = m.bvh.ray_hits(h.center, dir);
    std::size_t j = 0;
    while (j < hits.size() && own(hits[j].triangle)) ++j;
    // No own wall at the start means the ray does not begin inside the hole's surface here;
    // nothing but own wall means there is no exit. Neither gives a distance. The scan relies on
    // hits ordered by growing t.
    if (j == 0 || j == hits.size()) continue;
    const double t_wall = hits[j - 1].t;
    std::size_t exit = j;
    while (exit < hits.size() && !(hits[exit].t > t_wall + tol)) ++exit;
    if (exit == hits.size()) continue;
    // An exit into another hole is left to the spacing rule and is not a part edge.
    if (m.face_holes.at(m.triangle_faces.at(hits[exit].triangle))) continue;
    const double t = hits[exit].t;
    if (!best || t < best->t) best = EdgeDistance{t, h.center + dir * t};
  }
  return best;
}

// Completes the small_hole message after its colon. The breaks lead to the general wording below
// the switch.
std::string small_hole_reason(ProcessKind p) {
  switch (p) {
    case ProcessKind::kCnc: return "it needs a micro drill (slow, breaks easily)";
    case ProcessKind::kPrintFdm:
    case ProcessKind::kPrintSla: return "printed holes this small close up or come out undersize";
    case ProcessKind::kSheetMetal: return "punched/laser-cut holes must be at least the sheet thickness";
    case ProcessKind::kInjection:
    case ProcessKind::kGeneral: break;
  }
  return "it is hard to produce reliably";
}

// Bundles what each issue about one hole needs. It holds references, so it must not outlive the
// loop pass that builds it.
struct HoleContext {
  const CheckModel& model;
  const ModelHole& hole;
  const CheckHole& record;
  std::optional<HoleMatch> match;
  std::string phrase;
};

// Fills the fields that all hole issues share; callers may then move the point or add faces.
CheckIssue make_hole_issue(const HoleContext& c, std::string rule, IssueSeverity severity, std::string message,
                           std::string suggestion, std::optional<double> value, std::optional<double> limit) {
  const double d = 2 * c.hole.radius;
  CheckIssue i;
  // The size is the depth, kept between three and six diameters: Ø6 at 20 mm deep gives 20, Ø0.8
  // at 12 mm deep gives 4.8, Ø5.5 at 2 mm deep gives 16.5.
  i.size = std::fmax(3 * d, std::fmin(6 * d, c.hole.depth));
  i.body_id = c.model.body_id;
  i.face_ids = c.record.face_ids;
  if (!c.record.face_ids.empty()) i.face_id = c.record.face_ids.front();
  i.point = mouth_point(c.hole);
  if (c.match) i.feature = c.match->record->feature;
  i.rule = std::move(rule);
  i.severity = severity;
  i.message = std::move(message);
  i.suggestion = std::move(suggestion);
  i.value = value;
  i.limit = limit;
  return i;
}

Vector3 rounded(const Vector3& v) { return {round_micro(v.x), round_micro(v.y), round_micro(v.z)}; }

}  // namespace

// Appends to both output lists and clears neither. A limit that is not set switches its rule off,
// except that a known sheet thickness supplies its own limits for sheet metal. Issues come out
// hole by hole, and within a hole in the order of the blocks below.
void run_hole_rules(std::vector<CheckIssue>& findings, const CheckLimits& params, ProcessKind process,
                    const std::vector<Vector3>& setups, const CheckModel& m, std::optional<double> sheet_thickness,
                    std::vector<CheckHole>& holes_out) {
  const std::vector<double> narrowest = narrowest_diameters(m.holes);
  for (std::size_t k = 0; k < m.holes.size(); ++k) {
    const ModelHole& h = m.holes[k];
    const double d = 2 * h.radius, r = h.radius, n = narrowest[k];
    const auto match = match_hole_feature(m, h);
    CheckHole rec;
    rec.body_id = m.body_id;
    for (const std::size_t f : h.faces) rec.face_ids.push_back(m.faces.at(f).id);
    if (match) {
      // The record's through flag describes the drilled part, so a counterbore or counterdrill
      // step is recorded as not through. Without a match, both ends must be open.
      rec.through = match->kind == HoleMatchKind::kDrill ? match->record->through : false;
      rec.feature = match->record->feature;
    } else {
      rec.through = h.open_neg && h.open_pos;
    }
    // A matched record without a size still supplies the feature name, but the standard size is
    // then sought by diameter.
    if (match && match->record->size) {
      rec.standard = feature_size_label(*match->record, match->kind);
      rec.identity = "feature";
    } else {
      rec.identity = "diameter";
      rec.standard_candidates = diameter_candidates(d, n, process);
    }
    // Rounding is for the record only; the rules below go on with the unrounded d and h.depth.
    rec.diameter = round_micro(d);
    rec.depth = round_micro(h.depth);
    rec.axis = rounded(h.axis);
    rec.center = Point3::from_vec(rounded(h.center.to_vec()));
    // A copy is stored, so rec stays readable below. The context refers to the stored element,
    // which is valid only until the next push_back may move the list.
    holes_out.push_back(rec);
    const HoleContext c{m, h, holes_out.back(), match,
                        "Ø" + format_mm(d) + " mm hole" + (rec.through ? "" : " (blind)")};

    // small_hole
    std::optional<double> small_limit = params.min_hole_diameter;
    // Sheet thickness replaces the process limit, with a floor of 1 mm: 0.5 mm sheet asks for 1
    // mm, 3 mm sheet for 3 mm.
    if (sheet_thickness && process == ProcessKind::kSheetMetal) small_limit = std::fmax(*sheet_thickness, 1.0);
    if (small_limit && d < *small_limit - kSmallHoleMargin) {
      const std::string step = process == ProcessKind::kPrintFdm || process == ProcessKind::kPrintSla
                                   ? "printing"
                                   : "manufacturing";
      findings.push_back(make_hole_issue(
          c, "small_hole", IssueSeverity::kWarning,
          c.phrase + " is smaller than " + format_mm(*small_limit) + " mm: " + small_hole_reason(process),
          "Enlarge it to ≥ " + format_mm(*small_limit) + " mm, or drill/ream it after " + step + ".", d,
          *small_limit));
    }
    // hole_standard_size
    if (rec.identity == "diameter" && rec.standard_candidates.empty()) {
      // Reached only when neither a feature nor the table names the hole. Rule, severity and texts
      // are left blank here because hole_standard_size_issue fills them in.
      CheckIssue base = make_hole_issue(c, "", IssueSeverity::kInfo, "", "", std::nullopt, std::nullopt);
      if (auto issue = hole_standard_size_issue(d, process, params, c.phrase, std::move(base)))
        findings.push_back(std::move(*issue));
    }
    // hole_depth_ratio
    if (params.max_hole_depth_ratio) {
      const double ratio = *params.max_hole_depth_ratio;
      const double q = h.depth / d;
      if (q > ratio + kDepthRatioMargin) {
        // Only cnc can reach an error, and only beyond 10 diameters: Ø0.8 at 12 mm deep is 15× and
        // an error on cnc, a warning elsewhere.
        const auto severity = q > kCncErrorDepthRatio && process == ProcessKind::kCnc ? IssueSeverity::kError
                                                                                      : IssueSeverity::kWarning;
        findings.push_back(make_hole_issue(
            c, "hole_depth_ratio", severity,
            c.phrase + " is " + format_mm(h.depth) + " mm deep (" + format_mm(q) + "× its diameter; limit " +
                format_mm(ratio) + "×)",
            "Keep depth ≤ " + format_mm(ratio) + "× d (" + format_mm(d * ratio) +
                " mm): make it shallower, larger, or drill it from both sides.",
            q, ratio));
      }
    }
    // hole_edge_distance
    if (d <= kMaxLocatedDiameter) {
      if (const auto edge = edge_ray_distance(m, h)) {
        const double e = edge->t;
        std::optional<CheckIssue> issue;
        // This test runs from the hole centre to the edge in diameters: 1 mm at Ø0.8 is 1.25×,
        // short of 1.5×. It goes first, so a hole gets at most one edge issue.
        if (params.min_edge_distance_ratio && e / d < *params.min_edge_distance_ratio - kDistanceMargin) {
          const double kr = *params.min_edge_distance_ratio;
          issue = make_hole_issue(c, "hole_edge_distance", IssueSeverity::kWarning,
                                  c.phrase + " centre is " + format_mm(e) + " mm from the part edge (" +
                                      format_mm(e / d) + "× d; keep ≥ " + format_mm(kr) + "× d = " +
                                      format_mm(d * kr) + " mm)",
                                  "Move the hole to ≥ " + format_mm(d * kr) +
                                      " mm from the edge (centre to edge), or widen the part there; the wall left "
                                      "is only " +
                                      format_mm(e - r) + " mm.",
                                  e / d, kr);
        } else if (sheet_thickness && process == ProcessKind::kSheetMetal &&
                   e - r < 2 * *sheet_thickness - kDistanceMargin) {
          // The sheet metal test looks at the web between wall and edge instead: 2 mm sheet needs
          // 4 mm.
          const double t = *sheet_thickness;
          issue = make_hole_issue(c, "hole_edge_distance", IssueSeverity::kWarning,
                                  c.phrase + " edge is " + format_mm(e - r) +
                                      " mm from the part edge (sheet metal: ≥ 2× t = " + format_mm(2 * t) + " mm)",
                                  "Move the hole inward or the edge outward so the web is at least 2× the sheet "
                                  "thickness.",
                                  e - r, 2 * t);
        }
        if (issue) {
          // Marks the nearest spot on the edge instead of the hole mouth.
          issue->point = edge->point;
          findings.push_back(std::move(*issue));
        }
      }
    }
    // hole_setup
    if (process == ProcessKind::kCnc &&
        std::none_of(setups.begin(), setups.end(), [&](const Vector3& s) { return std::abs(dot(s, h.axis)) > kCoaxialCos; })) {
      // Either sense of a setup direction serves the hole, within about 2.6 degrees. With an empty
      // setup list, each cnc hole gets this note.
      findings.push_back(make_hole_issue(
          c, "hole_setup", IssueSeverity::kInfo,
          c.phrase + " axis " + format_point_mm(h.axis) +
              " is not along a setup direction: it needs an extra setup (or a 4/5-axis machine)",
          "Fine if intended; otherwise orient holes along the main tool axis to reduce setups.", std::nullopt,
          std::nullopt));
    }
    // hole_spacing
    if (params.min_hole_spacing_ratio && d <= kMaxLocatedDiameter) {
      const double s = *params.min_hole_spacing_ratio;
      // Starting after k reports a pair once, on its earlier hole.
      for (std::size_t j = k + 1; j < m.holes.size(); ++j) {
        const ModelHole& o = m.holes[j];
        const double dj = 2 * o.radius;
        if (!(std::abs(dot(h.axis, o.axis)) >= kCoaxialCos) || !(dj <= kMaxLocatedDiameter)) continue;
        const Vector3 v = o.center - h.center;
        const double along = dot(v, h.axis);
        const double radial = magnitude(v - h.axis * along);
        // Skips holes on one axis line, which are steps of one stack, and holes whose depth ranges
        // do not overlap along the axis.
        if (!(radial >= kCoaxialDistance) || !(std::abs(along) < (h.depth + o.depth) / 2)) continue;
        const double web = radial - r - o.radius;
        // The needed web follows the narrower drill of the two stacks, so a wide counterbore does
        // not inflate it. Two Ø6 holes 10 mm apart with s = 2 leave a web of 4, need 6, and must
        // move 2 mm.
        const double need = (s - 1) * std::fmin(n, narrowest[j]);
        if (!(web < need - kDistanceMargin)) continue;
        CheckIssue issue = make_hole_issue(
            c, "hole_spacing", IssueSeverity::kWarning,
            "Holes Ø" + format_mm(d) + " and Ø" + format_mm(dj) + " mm are " + format_mm(radial) +
                " mm apart centre to centre, leaving a " + format_mm(std::fmax(web, 0.0)) + " mm web (keep ≥ " +
                format_mm(need) + " mm, i.e. centres ≥ " + format_mm(s) + "× d)",
            "Move the holes " + format_mm(need - web) +
                " mm further apart (2.5× d for loaded bolted joints) or use smaller holes.",
            web, need);
        // The issue concerns both holes, so it points midway between their centres and lists the
        // faces of both.
        issue.point = Point3{(h.center.x + o.center.x) / 2, (h.center.y + o.center.y) / 2,
                             (h.center.z + o.center.z) / 2};
        for (const std::size_t f : o.faces) issue.face_ids.push_back(m.faces.at(f).id);
        findings.push_back(std::move(issue));
      }
    }
  }
}

// Writes one hole as a JSON object with a fixed key order. Feature, standard and candidates are
// left out when absent, so a reader must not expect them; the other keys are written in any case.
void write_hole(base::json::Writer& w, const CheckHole& h) {
  w.begin_object();
  w.key("bodyId");
  w.string(h.body_id);
  w.key("faceIds");
  w.begin_array();
  for (const std::uint32_t f : h.face_ids) w.u64(f);
  w.end_array();
  w.key("diameter");
  w.f64(h.diameter);
  w.key("depth");
  w.f64(h.depth);
  w.key("through");
  w.boolean(h.through);
  w.key("axis");
  write_point(w, Point3::from_vec(h.axis));
  w.key("center");
  write_point(w, h.center);
  if (h.feature) {
    w.key("feature");
    w.string(*h.feature);
  }
  if (h.standard) {
    w.key("standard");
    w.string(*h.standard);
  }
  if (!h.standard_candidates.empty()) {
    w.key("standardCandidates");
    w.begin_array();
    for (const std::string& s : h.standard_candidates) w.string(s);
    w.end_array();
  }
  w.key("identity");
  w.string(h.identity);
  w.end_object();
}

}  // namespace vantorel::core::check
