#pragma once
// The report of a part's regeneration as the interface and AI clients read
// it under "report": one entry per feature, the body records, the error
// count, the evaluated parameters and their errors, the time taken, and the
// sketch, plane, reference, hole and thread entries. Built from a shared
// result and stamped with the model id and revision (which go into every
// body's mesh path); converting it changes nothing and cannot fail.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "core/operation/values/body_record.hpp"
#include "core/regen/result/regen_result.hpp"

namespace vantorel::core::regen {

struct RegenReport {
  std::string model_id;
  std::uint64_t revision = 0;
  std::vector<FeatureReport> features;
  std::vector<operation::BodyReport> bodies;
  std::uint64_t errors = 0;  // features in error
  std::map<std::string, double> parameter_values;
  std::map<std::string, std::string> parameter_errors;
  double regen_ms = 0.0;
  std::vector<SketchReport> sketches;
  std::vector<PlaneReport> planes;
  std::vector<ReferenceReport> references;
  std::vector<CachedHole> holes;
  std::vector<CachedThread> threads;
  std::vector<std::string> appearance_warnings;
};

std::string_view feature_status_word(FeatureStatus status);

// "mesh/<model id>/r<revision>/<body id>": where the interface fetches the
// body's display mesh; a new revision is a new path, so no stale mesh is
// served from a cache.
std::string mesh_path(std::string_view model_id, std::uint64_t revision, std::string_view body_id);

// The body record of one part body. With an appearance record it carries the
// resolved look, and with a material in it the material and the mass
// (volume × density / 1000, only when the volume is known).
operation::BodyReport part_body_report(std::string_view model_id, std::uint64_t revision,
                                       const operation::DisplayBody& body, const BodyAppearance* appearance);

// The appearance record of a body in a result: the first whose body id
// matches, or nullptr.
const BodyAppearance* find_body_appearance(const RegenResult& result, std::string_view body_id);

RegenReport regen_report(std::string_view model_id, std::uint64_t revision, const RegenResult& result);

base::json::Value to_json_value(const FeatureReport& feature);
base::json::Value to_json_value(const RegenReport& report);
// "report": the report's object.
void add_report_member(base::json::Map& object, const RegenReport& report);

}  // namespace vantorel::core::regen
