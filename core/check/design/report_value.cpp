/*
 * Converts a finished report into a JSON tree without changing the report. check_report_value
 * assembles the top-level object and hands each nested part to a small helper. Missing data is
 * treated in one of two ways, and the choice is part of the output format: put_if leaves the key
 * out, while number_or_null keeps the key with a null. Most numbers are passed on as they stand,
 * because the rounding of findings has already been done when the report was built.
 */
#include "core/check/design/report_value.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::core::check {

namespace json = base::json;

namespace {

// Tests presence, not content, so a stored 0 or empty string is still written. Readers must expect
// the key to be absent.
template <class T>
void put_if(json::Map& out, std::string_view key, const std::optional<T>& value) {
  if (value) out.insert_or_assign(std::string(key), json::Value(*value));
}

// An empty vector gives an empty array. Callers that want the key left out instead have to test
// for emptiness themselves.
template <class T>
json::Value list_json(const std::vector<T>& items) {
  json::Value::Array out;
  out.reserve(items.size());
  for (const T& item : items) out.emplace_back(item);
  return json::Value(std::move(out));
}

// Calls the writer once per row and keeps the row order, so issues come out in the sequence of
// their ids: i1, i2, i3.
template <class T, class Write>
json::Value rows_json(const std::vector<T>& rows, Write write) {
  json::Value::Array out;
  out.reserve(rows.size());
  for (const T& row : rows) out.push_back(write(row));
  return json::Value(std::move(out));
}

// A bare array in x, y, z order, without named members.
json::Value point_json(const kernel::core::Point3& p) {
  return json::Value(json::Value::Array{json::Value(p.x), json::Value(p.y), json::Value(p.z)});
}

// Has the same shape as a point, so only the key it is stored under tells a direction from a
// position.
json::Value vector_json(const kernel::core::Vector3& v) {
  return json::Value(json::Value::Array{json::Value(v.x), json::Value(v.y), json::Value(v.z)});
}

// A default-constructed value is JSON null. Used where the key has to stay visible even though
// nothing is set.
json::Value number_or_null(const std::optional<double>& x) { return x ? json::Value(*x) : json::Value(); }

json::Value triple_json(const std::array<double, 3>& v) {
  return json::Value(json::Value::Array{json::Value(v[0]), json::Value(v[1]), json::Value(v[2])});
}

// Writes the full set of keys every time, so a reader can tell an unset limit, shown as null, from
// one it does not know about.
json::Value limits_json(const CheckLimits& l) {
  json::Map out;
  out.insert_or_assign("minWall", number_or_null(l.min_wall));
  out.insert_or_assign("maxWall", number_or_null(l.max_wall));
  out.insert_or_assign("minHoleDiameter", number_or_null(l.min_hole_diameter));
  out.insert_or_assign("maxHoleDepthRatio", number_or_null(l.max_hole_depth_ratio));
  out.insert_or_assign("minEdgeDistanceRatio", number_or_null(l.min_edge_distance_ratio));
  out.insert_or_assign("minHoleSpacingRatio", number_or_null(l.min_hole_spacing_ratio));
  out.insert_or_assign("toolRadius", number_or_null(l.tool_radius));
  out.insert_or_assign("maxPocketDepthRatio", number_or_null(l.max_pocket_depth_ratio));
  out.insert_or_assign("overhangAngle", number_or_null(l.overhang_angle));
  out.insert_or_assign("maxBridge", number_or_null(l.max_bridge));
  out.insert_or_assign("minDraft", number_or_null(l.min_draft));
  out.insert_or_assign("sheetTolerance", number_or_null(l.sheet_tolerance));
  out.insert_or_assign("minBendRadiusRatio", number_or_null(l.min_bend_radius_ratio));
  // Null as a whole or three numbers; single axes are never null.
  out.insert_or_assign("buildVolume", l.build_volume ? triple_json(*l.build_volume) : json::Value());
  // This field and the two below are written directly, with no null case.
  out.insert_or_assign("minFeature", json::Value(l.min_feature));
  out.insert_or_assign("undercuts", json::Value(l.undercuts));
  out.insert_or_assign("standardHoles", json::Value(l.standard_holes));
  return json::Value(std::move(out));
}

// Everything that says where the finding lies goes into the nested location object; the rest stays
// at the top level of the issue. The body id and the point are always present, the other location
// entries only when the finding has them.
json::Value issue_json(const CheckIssue& issue) {
  json::Map location;
  location.insert_or_assign("bodyId", json::Value(issue.body_id));
  location.insert_or_assign("point", point_json(issue.point));
  put_if(location, "faceId", issue.face_id);
  put_if(location, "edgeId", issue.edge_id);
  // Left out when empty, unlike the list of body ids in a group, which is written in any case.
  if (!issue.face_ids.empty()) location.insert_or_assign("faceIds", list_json(issue.face_ids));
  put_if(location, "size", issue.size);

  json::Map out;
  out.insert_or_assign("id", json::Value(issue.id));
  out.insert_or_assign("severity", json::Value(severity_word(issue.severity)));
  out.insert_or_assign("rule", json::Value(issue.rule));
  out.insert_or_assign("message", json::Value(issue.message));
  put_if(out, "suggestion", issue.suggestion);
  // The location is moved here, so all its entries must be in place before this line.
  out.insert_or_assign("location", json::Value(std::move(location)));
  put_if(out, "feature", issue.feature);
  put_if(out, "value", issue.value);
  put_if(out, "limit", issue.limit);
  return json::Value(std::move(out));
}

// Carries the shared facts of a group and refers to its members by id instead of repeating them.
json::Value group_json(const IssueGroup& group) {
  json::Map out;
  out.insert_or_assign("rule", json::Value(group.rule));
  out.insert_or_assign("severity", json::Value(severity_word(group.severity)));
  out.insert_or_assign("count", json::Value(group.count));
  out.insert_or_assign("message", json::Value(group.message));
  put_if(out, "suggestion", group.suggestion);
  put_if(out, "limit", group.limit);
  // The two bounds appear together or not at all, since group_issues sets both from the first
  // value it meets. A single value of 0.8 gives 0.8 for both.
  put_if(out, "valueMin", group.value_min);
  put_if(out, "valueMax", group.value_max);
  out.insert_or_assign("bodyIds", list_json(group.body_ids));
  if (!group.features.empty()) out.insert_or_assign("features", list_json(group.features));
  // These ids match the "id" entries in the report's issue list, which is how a reader gets from a
  // group to its findings. Findings dropped by the cap appear in neither place.
  out.insert_or_assign("issueIds", list_json(group.issue_ids));
  return json::Value(std::move(out));
}

// Both arrays are written even when empty, so a reader can loop over them without a presence test.
json::Value coverage_json(const CheckCoverage& coverage) {
  json::Value::Array performed;
  for (const auto& run : coverage.performed) {
    json::Map row;
    row.insert_or_assign("rule", json::Value(run.rule));
    row.insert_or_assign("what", json::Value(run.what));
    // Can exceed the number of issues listed for the rule, because omitted findings are included:
    // 30 here may go with 25 listed.
    row.insert_or_assign("findings", json::Value(run.findings));
    performed.emplace_back(std::move(row));
  }
  json::Value::Array skipped;
  for (const auto& skip : coverage.not_performed) {
    json::Map row;
    row.insert_or_assign("rule", json::Value(skip.rule));
    row.insert_or_assign("reason", json::Value(skip.reason));
    skipped.emplace_back(std::move(row));
  }
  json::Map out;
  out.insert_or_assign("performed", json::Value(std::move(performed)));
  out.insert_or_assign("notPerformed", json::Value(std::move(skipped)));
  return json::Value(std::move(out));
}

// The measurements and the identity are written for each hole, while the feature, the standard and
// the candidates appear only when known.
json::Value hole_json(const CheckHole& hole) {
  json::Map out;
  out.insert_or_assign("bodyId", json::Value(hole.body_id));
  out.insert_or_assign("faceIds", list_json(hole.face_ids));
  out.insert_or_assign("diameter", json::Value(hole.diameter));
  out.insert_or_assign("depth", json::Value(hole.depth));
  out.insert_or_assign("through", json::Value(hole.through));
  out.insert_or_assign("axis", vector_json(hole.axis));
  out.insert_or_assign("center", point_json(hole.center));
  put_if(out, "feature", hole.feature);
  put_if(out, "standard", hole.standard);
  if (!hole.standard_candidates.empty()) {
    out.insert_or_assign("standardCandidates", list_json(hole.standard_candidates));
  }
  out.insert_or_assign("identity", json::Value(hole.identity));
  return json::Value(std::move(out));
}

// A measurement that was not taken loses its key here, whereas an unset limit is written as null.
json::Value stats_json(const CheckStats& stats) {
  json::Map out;
  out.insert_or_assign("bodies", json::Value(stats.bodies));
  put_if(out, "minWall", stats.min_wall);
  // Cannot go through put_if, because the point has to be turned into an array first.
  if (stats.min_wall_at) out.insert_or_assign("minWallAt", point_json(*stats.min_wall_at));
  put_if(out, "maxWall", stats.max_wall);
  put_if(out, "overhangArea", stats.overhang_area);
  put_if(out, "sheetThickness", stats.sheet_thickness);
  out.insert_or_assign("size", triple_json(stats.size));
  out.insert_or_assign("buildExtent", triple_json(stats.build_extent));
  return json::Value(std::move(out));
}

// Writes one row per body, followed by the kind, the unit and the scale shared by all bodies.
json::Value heatmap_json(const Heatmap& heatmap) {
  json::Value::Array bodies;
  for (const HeatmapBody& body : heatmap.bodies) {
    json::Value::Array values;
    values.reserve(body.values.size());
    // JSON has no NaN or infinity, so those become null just like absent values. The null holds
    // its slot, which keeps later values at their index: 0.5, absent, 2 becomes [0.5, null, 2].
    for (const std::optional<float>& v : body.values) {
      // Widened first, so a value prints with the digits of its double.
      values.push_back(v && std::isfinite(*v) ? json::Value(static_cast<double>(*v)) : json::Value());
    }
    json::Map row;
    row.insert_or_assign("bodyId", json::Value(body.body_id));
    row.insert_or_assign("meshPath", json::Value(body.mesh_path));
    row.insert_or_assign("values", json::Value(std::move(values)));
    bodies.emplace_back(std::move(row));
  }
  json::Map out;
  out.insert_or_assign("kind", json::Value(heatmap_word(heatmap.kind)));
  out.insert_or_assign("unit", json::Value(heatmap.unit));
  out.insert_or_assign("min", json::Value(heatmap.min));
  out.insert_or_assign("max", json::Value(heatmap.max));
  // Optional, unlike the minimum and maximum of the scale.
  put_if(out, "limit", heatmap.limit);
  out.insert_or_assign("bodies", json::Value(std::move(bodies)));
  return json::Value(std::move(out));
}

}  // namespace

// The returned views point at string literals, so they stay valid for the whole run. The switch
// has no default, which lets a compiler warn when a new kind is not handled; anything unmatched
// falls through to "none".
std::string_view heatmap_word(HeatmapKind kind) {
  switch (kind) {
    case HeatmapKind::kThickness:
      return "thickness";
    case HeatmapKind::kOverhang:
      return "overhang";
    case HeatmapKind::kNone:
      break;
  }
  return "none";
}

// Expects a report whose findings have already been capped, numbered and grouped; nothing is
// sorted or checked again here.
base::json::Value check_report_value(const CheckReport& report) {
  json::Map out;
  out.insert_or_assign("modelId", json::Value(report.model_id));
  put_if(out, "revision", report.revision);
  out.insert_or_assign("process", json::Value(process_word(report.process)));
  out.insert_or_assign("processLabel", json::Value(process_label(report.process)));
  out.insert_or_assign("buildDirection", vector_json(report.build_direction));
  out.insert_or_assign("limits", limits_json(report.limits));
  json::Map summary;
  summary.insert_or_assign("errors", json::Value(report.summary.errors));
  summary.insert_or_assign("warnings", json::Value(report.summary.warnings));
  summary.insert_or_assign("infos", json::Value(report.summary.infos));
  out.insert_or_assign("summary", json::Value(std::move(summary)));
  out.insert_or_assign("issues", rows_json(report.issues, issue_json));
  if (!report.omitted.empty()) {
    json::Map omitted;
    // One entry per rule that went over the cap, holding only the dropped number, such as 5 for a
    // rule with 30 findings.
    for (const auto& [name, count] : report.omitted) omitted.insert_or_assign(name, json::Value(count));
    out.insert_or_assign("omitted", json::Value(std::move(omitted)));
  }
  out.insert_or_assign("groups", rows_json(report.groups, group_json));
  out.insert_or_assign("checks", coverage_json(report.checks));
  out.insert_or_assign("holes", rows_json(report.holes, hole_json));
  out.insert_or_assign("stats", stats_json(report.stats));
  // Tests whether a heat map is present, not its kind, so one that is present is written even if
  // its word is "none".
  if (report.heatmap) out.insert_or_assign("heatmap", heatmap_json(*report.heatmap));
  out.insert_or_assign("exact", json::Value(report.exact));
  out.insert_or_assign("notes", list_json(report.notes));
  out.insert_or_assign("ms", json::Value(report.ms));
  return json::Value(std::move(out));
}

}  // namespace vantorel::core::check
