#pragma once
// Solving an open assembly's mates again, optionally while a component is
// dragged, on a copy of its document: where every loaded component ends up,
// how the solve went, and which components moved against the stored
// regeneration. Nothing in the store changes.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/assembly/regen/assembly_regen.hpp"
#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

struct ComponentTransform {
  std::string component_id;
  assembly::Transform transform;
  std::array<double, 16> matrix{};
};

struct AssemblySolve {
  std::vector<ComponentTransform> transforms;  // loaded components, document order
  assembly::SolveReport solve;
  std::vector<std::string> moved;
};

// Refused (bad_request): "drag points must be finite numbers", "no
// component '<id>'", "component '<id>' is fixed and cannot be dragged";
// the lookup's and the regeneration's errors unchanged.
base::Result<AssemblySolve, operation::OpError> solve_assembly(ModelStore& store, const std::string& model_id,
                                                               const std::optional<assembly::regen::AssemblyDrag>& drag);

// {"moved", "solve", "transforms": [{componentId, matrix, transform}]}, in
// key order like every value the interface reads.
base::json::Value to_json_value(const AssemblySolve& solve);

}  // namespace vantorel::core::document
