/*
 * Turns a regeneration result into a report, and the report into a JSON tree. regen_report copies
 * the result's lists and builds one record per body, joined by body id with its appearance. The
 * same record builder serves the part summary, so a body reads alike in both. The conversion to
 * JSON then decides which members appear.
 */
#include "core/regen/values/regen_report.hpp"

#include <algorithm>

#include "core/regen/values/report_entries.hpp"

namespace vantorel::core::regen {

namespace {

using base::json::Map;
using base::json::Value;
using operation::quantity_value;

}  // namespace

std::string_view feature_status_word(FeatureStatus status) {
  switch (status) {
    case FeatureStatus::kOk: return "ok";
    case FeatureStatus::kError: return "error";
    case FeatureStatus::kSuppressed: return "suppressed";
    case FeatureStatus::kSkipped: return "skipped";
  }
  // Reached only by a value outside the listed ones. Without a default label, compilers that check
  // switches can point out a status added to the enum but not here.
  return "error";
}

// For example, model "m7" at revision 12 with body "b0" gives "mesh/m7/r12/b0".
std::string mesh_path(std::string_view model_id, std::uint64_t revision, std::string_view body_id) {
  std::string path = "mesh/";
  path += model_id;
  path += "/r";
  path += std::to_string(revision);
  path += '/';
  path += body_id;
  return path;
}

operation::BodyReport part_body_report(std::string_view model_id, std::uint64_t revision,
                                       const operation::DisplayBody& body, const BodyAppearance* appearance) {
  operation::BodyReport r;
  r.body_id = body.id;
  r.name = body.name;
  r.mesh_path = mesh_path(model_id, revision, body.id);
  r.bbox = {body.bbox_min, body.bbox_max};
  r.face_count = body.face_count;
  r.edge_count = body.edge_count;
  r.triangle_count = body.triangle_count;
  r.volume = body.volume;
  // Without an appearance record the look, the material and the mass all stay unset.
  if (appearance != nullptr) {
    r.appearance = appearance->appearance;
    r.face_appearances = appearance->face_appearances;
    r.material = appearance->material;
    // A volume of 1000 at density 2.7 gives 1000 × 2.7 / 1000 = 2.7. If the volume is unknown the
    // mass stays unset rather than zero.
    if (r.material && r.volume) r.mass = *r.volume * r.material->density / 1000.0;
  }
  r.exact = body.exact;
  r.warning = body.warning;
  r.fit = body.fit;
  return r;
}

// The pointer leads into `result`, so it is valid only while that result lives and its appearance
// records are not changed.
const BodyAppearance* find_body_appearance(const RegenResult& result, std::string_view body_id) {
  const auto& records = result.appearance.bodies;
  const auto found = std::find_if(records.begin(), records.end(), [&](const BodyAppearance& a) { return a.body_id == body_id; });
  return found == records.end() ? nullptr : &*found;
}

RegenReport regen_report(std::string_view model_id, std::uint64_t revision, const RegenResult& result) {
  RegenReport r;
  r.model_id = std::string(model_id);
  r.revision = revision;
  r.features = result.features;
  r.bodies.reserve(result.bodies.size());
  for (const operation::DisplayBody& body : result.bodies)
    r.bodies.push_back(part_body_report(model_id, revision, body, find_body_appearance(result, body.id)));
  // Skipped features do not count: one failure that makes three later features skip is 1 error.
  r.errors = static_cast<std::uint64_t>(std::count_if(r.features.begin(), r.features.end(),
                                                      [](const FeatureReport& f) { return f.status == FeatureStatus::kError; }));
  r.parameter_values.insert(result.parameters.values.begin(), result.parameters.values.end());
  r.parameter_errors = result.parameters.errors;
  r.regen_ms = result.regen_ms;
  r.sketches = result.sketches;
  r.planes = result.planes;
  r.references = result.references;
  r.holes = result.holes;
  r.threads = result.threads;
  r.appearance_warnings = result.appearance.warnings;
  return r;
}

Value to_json_value(const FeatureReport& feature) {
  Map m;
  m.insert_or_assign("id", feature.id);
  m.insert_or_assign("status", std::string(feature_status_word(feature.status)));
  // A feature without a message has no such member, rather than a null one.
  if (feature.message) m.insert_or_assign("message", *feature.message);
  m.insert_or_assign("ms", quantity_value(feature.ms));
  return m;
}

Value to_json_value(const RegenReport& report) {
  Map m;
  // The model id gets no member of its own here; it is already part of each body's mesh path.
  add_revision_member(m, report.revision);
  Value::Array features;
  features.reserve(report.features.size());
  for (const FeatureReport& f : report.features) features.push_back(to_json_value(f));
  m.insert_or_assign("features", std::move(features));
  operation::add_bodies_member(m, report.bodies);
  m.insert_or_assign("errors", report.errors);
  Map values;
  // A value that is not finite becomes null, so the parameter stays listed under its name.
  for (const auto& [name, value] : report.parameter_values) values.insert_or_assign(name, quantity_value(value));
  m.insert_or_assign("parameterValues", std::move(values));
  // From here on, empty lists are left out, while features, bodies, errors, parameterValues and
  // regenMs are written in any case. Readers must therefore accept that these members are missing.
  if (!report.parameter_errors.empty()) {
    Map errors;
    for (const auto& [name, text] : report.parameter_errors) errors.insert_or_assign(name, text);
    m.insert_or_assign("parameterErrors", std::move(errors));
  }
  m.insert_or_assign("regenMs", quantity_value(report.regen_ms));
  if (!report.sketches.empty()) add_sketches_member(m, report.sketches);
  if (!report.planes.empty()) add_planes_member(m, report.planes);
  if (!report.references.empty()) add_references_member(m, report.references);
  if (!report.holes.empty()) add_holes_member(m, report.holes);
  if (!report.threads.empty()) add_threads_member(m, report.threads);
  if (!report.appearance_warnings.empty()) {
    Value::Array warnings(report.appearance_warnings.begin(), report.appearance_warnings.end());
    m.insert_or_assign("appearanceWarnings", std::move(warnings));
  }
  return m;
}

// Replaces a "report" the object already has.
void add_report_member(Map& object, const RegenReport& report) { object.insert_or_assign("report", to_json_value(report)); }

}  // namespace vantorel::core::regen
