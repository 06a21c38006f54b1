#pragma once
// Mates turned into solver constraints, and the solver's findings turned
// back into per-mate reports.
//
// Every mate gets a report and at most one constraint: its components are
// looked up, its references resolved, its numbers evaluated and checked, its
// geometry validated at the current placements. The first problem ends that
// mate's processing and becomes its message; nothing here fails the
// regeneration around it.
//
// What the regeneration knows about loaded components and their geometry
// reaches this file as plain component states and two resolvers (a
// reference against a component's loaded source, a cam face's triangles),
// so that constraint building never depends on how sources are loaded.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/assembly/records/mate.hpp"
#include "core/assembly/refs/mate_inputs.hpp"
#include "core/assembly/refs/resolved_reference.hpp"
#include "core/assembly/solver/mate_problem.hpp"
#include "core/assembly/solver/mate_solve.hpp"
#include "core/part/expr/parameters.hpp"

namespace vantorel::core::assembly::refs {

// Written "ok", "redundant", "conflicting", "error", "suppressed" (codes 0–4).
enum class MateStatus { kOk, kRedundant, kConflicting, kError, kSuppressed };
const char* mate_status_name(MateStatus status);

struct MateReport {
  std::string id;
  MateStatus status = MateStatus::kOk;
  std::optional<std::string> message;
  std::vector<std::string> geometry;  // one word per resolved reference
  std::optional<double> residual;     // mm

  friend bool operator==(const MateReport&, const MateReport&) = default;
};

// The regeneration's view of one component: whether it loaded, failed or is
// suppressed, and whether it has a loaded source.
enum class ComponentLoadState { kOk, kError, kSuppressed };
struct MateComponentState {
  std::string id;
  ComponentLoadState state = ComponentLoadState::kOk;
  bool has_source = false;
};

// A reference resolved against the loaded source of the component it names.
using ReferenceResolver = std::function<ResolvedOrError(const MateRef&)>;
// The triangles (own frame) of the face a cam mate's `a` selects.
using CamFaceResolver =
    std::function<base::Result<std::vector<solver::Triangle>, std::string>(const MateRef&)>;

struct MateBuildInput {
  const std::vector<Mate>& mates;
  const std::vector<MateComponentState>& components;
  const SolverIndex& solver_index;
  std::vector<solver::SolverComponent>& solver_components;  // `fixed` set by fixed mates
  const part::ParameterScope& parameters;
  double scale = 1.0;  // mm
  ReferenceResolver resolve;
  CamFaceResolver cam_face;
};

struct MateBuildResult {
  std::vector<MateReport> reports;                          // one per mate, in order
  std::vector<solver::MateConstraint> constraints;          // of the mates that made one
  std::vector<std::optional<std::size_t>> constraint_index;  // per mate
};

MateBuildResult build_mate_constraints(const MateBuildInput& input);

// Residual, status and message of every mate that made a constraint.
void apply_mate_outcomes(std::vector<MateReport>& reports,
                         const std::vector<std::optional<std::size_t>>& constraint_index,
                         const solver::MateSolution& solution);

}  // namespace vantorel::core::assembly::refs
