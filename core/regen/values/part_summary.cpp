#include "core/regen/values/part_summary.hpp"

#include <algorithm>

#include "core/part/features/import.hpp"
#include "core/part/features/plane_feature.hpp"
#include "core/regen/report/feature_warnings.hpp"
#include "core/regen/values/regen_report.hpp"

namespace vantorel::core::regen {

namespace {

bool is_sketch_or_plane(const part::Feature& feature) {
  return part::feature_body<part::Sketch>(feature.kind) != nullptr ||
         part::feature_body<part::PlaneFeature>(feature.kind) != nullptr;
}

// A feature that could have made a body ran (well or not): sketches and
// planes never make one, suppressed and skipped features did not run.
bool body_was_expected(const part::PartDocument& document, const RegenResult& result) {
  for (const FeatureReport& report : result.features) {
    if (report.status != FeatureStatus::kOk && report.status != FeatureStatus::kError) continue;
    const auto feature = std::find_if(document.features.begin(), document.features.end(),
                                      [&](const part::Feature& f) { return f.id == report.id; });
    if (feature != document.features.end() && !is_sketch_or_plane(*feature)) return true;
  }
  return false;
}

// Import features that read a file by its path at each regeneration, in
// feature order, each path once.
std::vector<std::string> linked_paths(const part::PartDocument& document) {
  std::vector<std::string> paths;
  for (const part::Feature& feature : document.features) {
    const auto* import = part::feature_body<part::ImportFeature>(feature.kind);
    if (import == nullptr || !import->source.path || import->source.embedded) continue;
    if (std::find(paths.begin(), paths.end(), *import->source.path) == paths.end()) paths.push_back(*import->source.path);
  }
  return paths;
}

std::vector<std::string> part_warnings(const PartState& state) {
  std::vector<std::string> warnings;
  const RegenResult& result = state.result;
  if (result.bodies.empty() && body_was_expected(state.document, result)) warnings.emplace_back(kNoBodiesWarning);
  // A feature that succeeded with a warning (a cut that lies off the body, a
  // body split in pieces) is named as a failed one is, so that the part's
  // warnings tell of it wherever they are shown.
  for (const FeatureReport& f : result.features) {
    if (f.status == FeatureStatus::kError) warnings.push_back("feature " + f.id + ": " + f.message.value_or("error"));
    if (f.status == FeatureStatus::kOk && f.message)
      for (const std::string& warning : feature_warnings(*f.message)) warnings.push_back("feature " + f.id + ": " + warning);
  }
  for (const auto& [name, error] : result.parameters.errors) warnings.push_back("parameter " + name + ": " + error);
  for (const operation::DisplayBody& body : result.bodies)
    if (body.warning) warnings.push_back("body " + body.id + ": " + *body.warning);
  if (const auto paths = linked_paths(state.document); !paths.empty()) {
    std::string line = "this part links external files: ";
    for (std::size_t i = 0; i < paths.size(); ++i) line += (i == 0 ? "" : ", ") + paths[i];
    warnings.push_back(std::move(line));
  }
  return warnings;
}

}  // namespace

bool is_dirty(std::uint64_t revision, std::optional<std::uint64_t> saved_revision) {
  return !saved_revision || *saved_revision != revision;
}

ModelInfo describe_part(std::string_view model_id, const PartState& state) {
  ModelInfo info;
  info.kind = ModelKind::kPart;
  info.revision = state.revision;
  info.model_id = std::string(model_id);
  info.name = state.document.name;
  info.source_path = state.source_path.value_or("");
  info.bbox = empty_box();
  for (const operation::DisplayBody& body : state.result.bodies) {
    info.bodies.push_back(
        part_body_report(model_id, state.revision, body, find_body_appearance(state.result, body.id)));
    unite_box(info.bbox, info.bodies.back().bbox);
  }
  info.warnings = part_warnings(state);
  info.origin_path = state.origin_path;
  info.units = "mm";
  info.load_ms = state.result.regen_ms;
  info.dirty = is_dirty(state.revision, state.saved_revision);
  return info;
}

}  // namespace vantorel::core::regen
