#pragma once
// A part used as an assembly component: validated, taken from its geometry
// cache when one is offered and still valid (else regenerated under a crash
// guard), and turned into the component's bodies and problem texts.
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/assembly/regen/loaded_source.hpp"
#include "core/document/geometry_cache/container.hpp"
#include "core/document/store/model_store.hpp"
#include "core/part/part_document.hpp"
#include "core/regen/imports/part_files.hpp"
#include "core/regen/result/regen_result.hpp"

namespace vantorel::core::document {

struct PartComponentResult {
  part::PartDocument document;  // as validated
  std::shared_ptr<const regen::RegenResult> result;
  bool from_cache = false;
};

// Refusals: "kernel '<name>' does not support parametric parts", the
// validation's sentence, "cancelled", "kernel crashed during regeneration:
// <text>". An unusable cache costs one line on standard error ("[vantorel]
// component geometry cache not used (<reason>); regenerating") and a
// regeneration. Counts cache loads and regenerations in the store.
base::Result<PartComponentResult, std::string> load_part_component(
    ModelStore& store, part::PartDocument document, const regen::PartFiles& files,
    const std::optional<GeometryCacheBlob>& cache);

struct ComponentBodies {
  std::vector<assembly::regen::SourceBody> bodies;
  // "feature <id>: <message or error>" of failed features, then "parameter
  // <name>: <error>" in name order, then "body <id>: <warning>".
  std::vector<std::string> messages;
};

// Never fails: a body whose mesh buffer does not decode gets an empty mesh.
ComponentBodies component_bodies_and_messages(const regen::RegenResult& result);

}  // namespace vantorel::core::document
