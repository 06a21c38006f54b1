#pragma once
// The summary of an open assembly: the body records of its placed
// components, the box of the loaded ones, whether it has unsaved changes,
// and the warnings about failed components, conflicting or failed mates and
// parameters that do not evaluate. It reads the records of the latest
// regeneration as the caller hands them over (the caller holds the state
// lock while the summary is built).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/assembly/records/assembly_document.hpp"
#include "core/assembly/refs/mate_constraints.hpp"
#include "core/operation/values/body_record.hpp"
#include "core/regen/values/model_info.hpp"

namespace vantorel::core::assembly {

// What the summary reads of one component's regeneration.
struct ComponentOutcome {
  std::string id;
  bool failed = false;
  std::optional<std::string> error;
  bool loaded = false;  // a regenerated model is present
  operation::BodyBox placed_box;
};

struct MateOutcome {
  std::string id;
  refs::MateStatus status = refs::MateStatus::kOk;
  std::optional<std::string> error;
};

struct AssemblyState {
  const AssemblyDocument& document;
  std::vector<ComponentOutcome> components;  // in component order
  std::vector<MateOutcome> mates;            // in mate order
  std::map<std::string, std::string> parameter_errors;
  double regen_ms = 0.0;
  std::vector<operation::BodyReport> bodies;  // the placed components' body records
  std::optional<std::string> source_path;
  std::uint64_t revision = 0;
  std::optional<std::uint64_t> saved_revision;
};

core::regen::ModelInfo describe_assembly(std::string_view model_id, const AssemblyState& state);

}  // namespace vantorel::core::assembly
