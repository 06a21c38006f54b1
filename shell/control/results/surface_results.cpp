/*
 * Turns a surface analysis report into one reply object. surface_analysis_json calls a converter
 * for the limits used and one for the summary, then maps edges, faces and issues row by row, and
 * each of those converters nests smaller ones for samples, control nets and points. Two ways of
 * saying "no value" are in use: some members stay as null so that the object keeps its shape,
 * others are left out. Enum values are written as words taken from the core check code.
 */
#include "shell/control/results/surface_results.hpp"

#include "shell/control/results/analysis_results.hpp"
#include "shell/control/results/value_rows.hpp"

namespace vantorel::shell::control {

namespace json = base::json;
namespace check = core::check;

namespace {

using results::rows_json;

// Tests whether a value is present, not whether it is zero: a stored 0 is written as a number and
// only an empty optional becomes null.
json::Value number_or_null(const std::optional<double>& x) { return x ? json::Value(*x) : json::Value(); }

json::Value numbers_json(const std::vector<double>& xs) {
  json::Value::Array out;
  out.reserve(xs.size());
  for (const double x : xs) out.emplace_back(x);
  return json::Value(std::move(out));
}

// Gives a flat list with one entry for each point, in the order stored; no points gives [].
json::Value points_json(const std::vector<kernel::core::Point3>& points) {
  json::Value::Array out;
  out.reserve(points.size());
  for (const auto& p : points) out.push_back(point_json(p));
  return json::Value(std::move(out));
}

// Sends the limits along with the findings, so a reader can see what each verdict was measured
// against.
json::Value spec_json(const check::AcceptanceSpec& s) {
  json::Map out;
  out.insert_or_assign("g0GapMm", json::Value(s.g0_gap_mm));
  out.insert_or_assign("g1AngleDeg", json::Value(s.g1_angle_deg));
  out.insert_or_assign("g2CurvatureRel", json::Value(s.g2_curvature_rel));
  out.insert_or_assign("g2CurvatureAbs", json::Value(s.g2_curvature_abs));
  out.insert_or_assign("sliverMinWidthMm", json::Value(s.sliver_min_width_mm));
  out.insert_or_assign("rippleCurvatureTol", json::Value(s.ripple_curvature_tol));
  out.insert_or_assign("nearMissAngleDeg", json::Value(s.near_miss_angle_deg));
  // Null says that no continuity level was demanded. The key stays, so the spec object has the
  // same members in every report.
  out.insert_or_assign("required", s.required ? json::Value(check::continuity_word(*s.required)) : json::Value());
  return json::Value(std::move(out));
}

// One group sums up issues of the same kind, severity and rule, with a count and a message.
json::Value group_json(const check::SummaryGroup& g) {
  json::Map out;
  out.insert_or_assign("kind", json::Value(check::surface_issue_word(g.kind)));
  out.insert_or_assign("severity", json::Value(check::severity_word(g.severity)));
  out.insert_or_assign("rule", json::Value(g.rule));
  out.insert_or_assign("count", json::Value(g.count));
  // Smallest and largest value are tested one by one and left out when unset, as is an empty unit,
  // so a group without measured values has none of the three keys.
  if (g.min_value) out.insert_or_assign("minValue", json::Value(*g.min_value));
  if (g.max_value) out.insert_or_assign("maxValue", json::Value(*g.max_value));
  if (!g.unit.empty()) out.insert_or_assign("unit", json::Value(g.unit));
  json::Value::Array positions;
  // Writes index numbers, not copies of the issues: indexes 0 and 2 become [0,2]. They hold only
  // as long as the issue list keeps its order.
  for (const std::size_t i : g.issues) positions.emplace_back(static_cast<std::uint64_t>(i));
  out.insert_or_assign("issues", json::Value(std::move(positions)));
  out.insert_or_assign("message", json::Value(g.message));
  return json::Value(std::move(out));
}

// Builds the continuity counts and the groups first and moves them into the object afterwards; by
// and groups must not be used after that.
json::Value summary_json(const check::SurfaceSummary& s) {
  json::Map by;
  by.insert_or_assign("g0", json::Value(s.g0));
  by.insert_or_assign("g1", json::Value(s.g1));
  by.insert_or_assign("g2", json::Value(s.g2));
  by.insert_or_assign("none", json::Value(s.none));
  json::Value::Array groups;
  for (const auto& g : s.groups) groups.push_back(group_json(g));
  json::Map out;
  out.insert_or_assign("edgesChecked", json::Value(s.edges_checked));
  out.insert_or_assign("byContinuity", json::Value(std::move(by)));
  out.insert_or_assign("failing", json::Value(s.failing));
  out.insert_or_assign("faces", json::Value(s.faces));
  out.insert_or_assign("issues", json::Value(s.issues));
  out.insert_or_assign("groups", json::Value(std::move(groups)));
  return json::Value(std::move(out));
}

// One measured place along an edge: the parameter t, the point, and the gap and angle found there.
json::Value sample_json(const check::EdgeSample& s) {
  json::Map out;
  out.insert_or_assign("t", json::Value(s.t));
  out.insert_or_assign("point", point_json(s.point));
  out.insert_or_assign("gapMm", json::Value(s.gap_mm));
  out.insert_or_assign("angleDeg", json::Value(s.angle_deg));
  // A side without a curvature value gives null, so kA and kB are there in every sample and a
  // reader can plot the rows without testing for keys.
  out.insert_or_assign("kA", number_or_null(s.k_a));
  out.insert_or_assign("kB", number_or_null(s.k_b));
  return json::Value(std::move(out));
}

// Writes the worst values found along one edge, the two faces it joins and the verdict.
json::Value edge_json(const check::EdgeContinuity& e) {
  json::Map out;
  out.insert_or_assign("bodyId", json::Value(e.body_id));
  out.insert_or_assign("edgeId", json::Value(e.edge_id));
  out.insert_or_assign("faceA", json::Value(e.face_a));
  out.insert_or_assign("faceB", json::Value(e.face_b));
  // This is the level the edge reached, not the one asked for. The demanded level is in the spec,
  // and passes holds the outcome.
  out.insert_or_assign("achieved", json::Value(check::continuity_word(e.achieved)));
  out.insert_or_assign("maxGapMm", json::Value(e.max_gap_mm));
  out.insert_or_assign("maxAngleDeg", json::Value(e.max_angle_deg));
  out.insert_or_assign("maxCurvatureDiff", json::Value(e.max_curvature_diff));
  out.insert_or_assign("maxCurvatureRel", json::Value(e.max_curvature_rel));
  out.insert_or_assign("worstPoint", point_json(e.worst_point));
  out.insert_or_assign("maxCurveOffsetMm", json::Value(e.max_curve_offset_mm));
  out.insert_or_assign("passes", json::Value(e.passes));
  out.insert_or_assign("seam", json::Value(e.seam));
  // Samples are left out when the report carries none. A list that is present but empty is still
  // written, as [].
  if (e.samples) {
    json::Value::Array samples;
    for (const auto& s : *e.samples) samples.push_back(sample_json(s));
    out.insert_or_assign("samples", json::Value(std::move(samples)));
  }
  return json::Value(std::move(out));
}

// Writes a face's control net in u and v terms, with the points and weights as flat lists.
json::Value control_net_json(const kernel::api::ControlNet& net) {
  json::Map out;
  out.insert_or_assign("degreeU", json::Value(net.u_degree));
  out.insert_or_assign("degreeV", json::Value(net.v_degree));
  // Rows count along u and columns along v. The points carry no row marks, so a reader needs both
  // counts to divide the list; swapping them would scramble any net that is not square.
  out.insert_or_assign("countU", json::Value(net.rows));
  out.insert_or_assign("countV", json::Value(net.cols));
  out.insert_or_assign("knotsU", numbers_json(net.u_knots));
  out.insert_or_assign("knotsV", numbers_json(net.v_knots));
  out.insert_or_assign("rational", json::Value(net.rational));
  out.insert_or_assign("points", points_json(net.points));
  // Only a net with weights gets this key. The rational flag above is written in either case.
  if (!net.weights.empty()) out.insert_or_assign("weights", numbers_json(net.weights));
  return json::Value(std::move(out));
}

// Reports one face: its curvature ranges, its width and sliver verdict, the places of ripples and
// singularities, and the continuity inside the face.
json::Value face_json(const check::FaceQuality& f) {
  json::Map out;
  out.insert_or_assign("bodyId", json::Value(f.body_id));
  out.insert_or_assign("faceId", json::Value(f.face_id));
  out.insert_or_assign("surfaceType", json::Value(f.surface_type));
  out.insert_or_assign("areaMm2", json::Value(f.area_mm2));
  out.insert_or_assign("kMin", json::Value(f.k_min));
  out.insert_or_assign("kMax", json::Value(f.k_max));
  out.insert_or_assign("gaussianMin", json::Value(f.gaussian_min));
  out.insert_or_assign("gaussianMax", json::Value(f.gaussian_max));
  out.insert_or_assign("meanMin", json::Value(f.mean_min));
  out.insert_or_assign("meanMax", json::Value(f.mean_max));
  // Null where no smallest radius is given. Writing 0 instead would read as an infinitely sharp
  // bend.
  out.insert_or_assign("minRadiusMm", number_or_null(f.min_radius_mm));
  out.insert_or_assign("widthMm", json::Value(f.width_mm));
  out.insert_or_assign("sliver", json::Value(f.sliver));
  out.insert_or_assign("ripples", points_json(f.ripples));
  out.insert_or_assign("singularities", points_json(f.singularities));
  // Concerns the inside of this one face; continuity between neighbouring faces is in the edge
  // rows.
  out.insert_or_assign("internalContinuity", json::Value(check::continuity_word(f.internal_continuity)));
  out.insert_or_assign("internalCurvatureJump", json::Value(f.internal_curvature_jump));
  out.insert_or_assign("internalAngleDeg", json::Value(f.internal_angle_deg));
  out.insert_or_assign("knotJumps", points_json(f.knot_jumps));
  // Present only when the report includes a net for this face, so readers have to test for the
  // key.
  if (f.control_net) out.insert_or_assign("controlNet", control_net_json(*f.control_net));
  return json::Value(std::move(out));
}

// An issue may point at a body, a face, an edge, a place or none of them. Each reference is tested
// on its own, so one that names only an edge has "edgeId" but no "faceId". Kind, severity and
// message are there for every issue.
json::Value issue_json(const check::SurfaceIssue& i) {
  json::Map out;
  out.insert_or_assign("kind", json::Value(check::surface_issue_word(i.kind)));
  out.insert_or_assign("severity", json::Value(check::severity_word(i.severity)));
  // The record's body id is empty where the issue belongs to no body.
  if (!i.body_id.empty()) out.insert_or_assign("bodyId", json::Value(i.body_id));
  if (i.face_id) out.insert_or_assign("faceId", json::Value(*i.face_id));
  if (i.edge_id) out.insert_or_assign("edgeId", json::Value(*i.edge_id));
  if (i.point) out.insert_or_assign("point", point_json(*i.point));
  out.insert_or_assign("message", json::Value(i.message));
  return json::Value(std::move(out));
}

}  // namespace

json::Value surface_analysis_json(const check::SurfaceAnalysisReport& report) {
  json::Map out;
  out.insert_or_assign("schemaVersion", json::Value(kSurfaceAnalysisSchema));
  out.insert_or_assign("modelId", json::Value(report.model_id));
  // Null when the model has no revision. The recognition result leaves the key out in that case,
  // so the two replies must be read differently.
  out.insert_or_assign("revision", report.revision ? json::Value(*report.revision) : json::Value());
  out.insert_or_assign("spec", spec_json(report.spec));
  out.insert_or_assign("summary", summary_json(report.summary));
  out.insert_or_assign("edges", rows_json(report.edges, edge_json));
  out.insert_or_assign("faces", rows_json(report.faces, face_json));
  // Rows follow the report's order, which keeps the index numbers in the summary groups pointing
  // at the right issues. Sorting or filtering here would break them.
  out.insert_or_assign("issues", rows_json(report.issues, issue_json));
  out.insert_or_assign("elapsedMs", json::Value(report.elapsed_ms));
  return json::Value(std::move(out));
}

}  // namespace vantorel::shell::control
