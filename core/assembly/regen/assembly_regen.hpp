#pragma once
// An assembly document turned into placed components: every distinct
// component source loaded (through the loader the caller gives), every
// component placed by its transform, every mate resolved against the loaded
// geometry and turned into a constraint, the free components solved, and
// the outcome written back per component (placement, degrees of freedom,
// world box, the transform the document should now hold) and per mate.
//
// Problems of single components and mates never fail the call: they are
// recorded and the rest is solved without them. Only a cancelled operation
// ("cancelled", checked once the sources are loaded) and a drag of a
// component outside the solve ("no loaded component '<id>' to drag") fail
// it. Crashes are not caught here; the guarded caller reports them.
//
// A component the solver moved gets a new transform, every number rounded
// to ten decimals; a fixed or unmoved component keeps the document's
// transform byte for byte.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/assembly/records/assembly_document.hpp"
#include "core/assembly/refs/mate_constraints.hpp"
#include "core/assembly/regen/loaded_source.hpp"
#include "core/assembly/solver/mate_solve.hpp"
#include "core/assembly/values/assembly_report.hpp"
#include "core/part/expr/parameters.hpp"
#include "core/part/material/resolve.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::core::assembly::regen {

// Pull the world point `grab` of a component toward `target`.
struct AssemblyDrag {
  std::string component;
  solver::Vec3 grab;
  solver::Vec3 target;
};

struct ComponentState {
  std::string id;
  std::string name;  // display name
  refs::ComponentLoadState state = refs::ComponentLoadState::kOk;
  std::optional<std::string> message;
  SourceHandle source;  // null when not loaded
  bool fixed = false;
  std::uint64_t dof = 0;  // 0 outside the solve
  solver::Pose placement;
  Transform transform;                  // what the document should hold now
  kernel::meshing::BoundingBox bounds;  // world; empty outside the solve
  std::optional<part::ResolvedMaterial> material;
  std::optional<std::string> color;
};

// The mate solve a regeneration ended with: the solver's components (ids)
// and constraints (mate ids) in solver order, and its solution.
struct MateSolveState {
  std::vector<std::string> components;
  std::vector<std::string> constraints;
  solver::MateSolution solution;
};

struct AssemblyRegenResult {
  std::vector<ComponentState> components;  // one per document component, in order
  std::vector<refs::MateReport> mates;     // one per document mate, in order
  SolveReport solution;
  part::ParameterScope parameters;
  double scale = 0.0;  // mm
  double regen_ms = 0.0;
  std::shared_ptr<const MateSolveState> solve;  // what a drag of the same document starts from
};

// With a drag and `last`, the latest regeneration of this document, the
// solve starts from last's placements and solves only the group of
// components that mates tie to the dragged one; every other placement
// stays last's, bit for bit. A `last` whose components or mates differ
// from this regeneration's is not used.
base::Result<AssemblyRegenResult, std::string> regenerate_assembly(
    const kernel::api::Kernel& kernel, const AssemblyDocument& document,
    const ComponentLoader& loader, const std::optional<AssemblyDrag>& drag,
    const AssemblyRegenResult* last = nullptr);

// The world box of the bodies under a placement: every whole vertex triple
// of a body's mesh, or the corners of its own box when it has no vertices;
// points with a non-finite coordinate are skipped.
kernel::meshing::BoundingBox world_bounds(const std::vector<SourceBody>& bodies,
                                          const solver::Pose& placement);

// The transform written for a moved component: position t, and a
// quaternion (w ≥ 0) when the document's transform had one, else Euler
// angles in degrees, left out when all three round to 0.
Transform solved_transform(const solver::Pose& pose, const Transform& before);

// The stage text of the calling thread's innermost operation (a copy of
// `text`); nothing without one.
void set_operation_message(std::string_view text);

}  // namespace vantorel::core::assembly::regen
