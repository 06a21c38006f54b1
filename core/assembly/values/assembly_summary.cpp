/*
 * Fills a ModelInfo from the records of an assembly's regeneration: problems become warning texts,
 * the boxes of usable components are united into one, and the remaining members are set from the
 * state or to fixed values.
 */
#include "core/assembly/values/assembly_summary.hpp"

#include "core/regen/values/part_summary.hpp"

namespace vantorel::core::assembly {

namespace {

// Components come first, then mates, then parameters in name order, as the map iterates by key. A
// component with an error text is reported even if it did not fail, and a failure without a text
// reads "error".
std::vector<std::string> assembly_warnings(const AssemblyState& state) {
  std::vector<std::string> warnings;
  for (const ComponentOutcome& c : state.components)
    if (c.failed || c.error) warnings.push_back("component " + c.id + ": " + c.error.value_or("error"));
  for (const MateOutcome& m : state.mates)
    if (m.status == refs::MateStatus::kConflicting || m.status == refs::MateStatus::kError)
      warnings.push_back("mate " + m.id + ": " + m.error.value_or("error"));
  for (const auto& [name, error] : state.parameter_errors) warnings.push_back("parameter " + name + ": " + error);
  return warnings;
}

}  // namespace

core::regen::ModelInfo describe_assembly(std::string_view model_id, const AssemblyState& state) {
  core::regen::ModelInfo info;
  info.kind = core::regen::ModelKind::kAssembly;
  info.revision = state.revision;
  info.model_id = std::string(model_id);
  info.name = state.document.name;
  info.source_path = state.source_path.value_or("");
  info.warnings = assembly_warnings(state);
  info.bbox = core::regen::empty_box();
  // An error text alone does not keep a loaded component out of the box; only a failure does.
  for (const ComponentOutcome& c : state.components)
    if (!c.failed && c.loaded) core::regen::unite_box(info.bbox, c.placed_box);
  info.bodies = state.bodies;
  info.units = "mm";
  info.load_ms = state.regen_ms;
  info.dirty = core::regen::is_dirty(state.revision, state.saved_revision);
  return info;
}

}  // namespace vantorel::core::assembly
