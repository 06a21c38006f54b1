#pragma once
// The 2-D constraint solver's entry point: a sketch record in, copies of its
// entities with solved geometry and the solve report out. A sketch that
// cannot be satisfied is a result (`solved` false with a status and a
// message); only a sketch that cannot be set up, or a bad drag request, is
// an error text. Pure: no state between calls, no lock. Between iterations
// it polls the thread's cancel token and unwinds with kernel::Cancelled once
// the token is raised.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/part/sketch/sketch.hpp"
#include "core/sketch/solver/builder.hpp"
#include "core/sketch/solver/system.hpp"

namespace vantorel::core::sketch {

// The pointer of a drag: where it is now (`point`, sketch mm), what it
// drags ("l1", "l1.start", or "s1.startTangent" / "s1.endTangent" for a
// spline's handle) and where it picked the entity up.
struct DragSpec {
  std::array<double, 2> point{};
  std::string entity_id;
  std::optional<std::array<double, 2>> grab;
};

enum class SketchSolveStatus { kFullyConstrained, kUnderConstrained, kOverConstrained, kFailed };

// "fully_constrained", "under_constrained", "over_constrained", "failed".
std::string_view sketch_solve_status_name(SketchSolveStatus status);

struct SketchSolveResult {
  std::vector<part::SketchEntity> entities;
  std::vector<std::string> redundant;
  std::vector<std::string> conflicting;
  std::vector<std::string> under_constrained;
  std::optional<std::string> message;
  std::size_t dof = 0;
  std::size_t iterations = 0;
  double max_residual = 0.0;
  bool solved = false;
  SketchSolveStatus status = SketchSolveStatus::kFailed;
  // True when the solved entities equal the sketch's own bit for bit (the
  // solve moved nothing): a caller that keeps the sketch may keep it alone.
  bool unmoved = false;
};

// What a solve gives back in `entities`: always the solved entities, or,
// for a caller that keeps the sketch, nothing when the solve moved nothing
// (a drawing's sketch holds several times its file).
enum class SolvedEntities { kAlways, kWhenMoved };

struct SketchSolver {
  static base::Result<SketchSolveResult, std::string> solve(
      const part::Sketch& sketch, const DimensionValueFn& parameters,
      const std::optional<DragSpec>& drag = std::nullopt,
      SolvedEntities entities = SolvedEntities::kAlways);

  // Judges the solved values: fills solved, max_residual, dof,
  // under_constrained, redundant, conflicting, status and message. The
  // trial solves that isolate a conflict start from `working` with `weights`.
  static void diagnose(const SketchSystem& system, std::span<const double> solved,
                       const std::vector<bool>& active_groups, std::span<const double> working,
                       std::span<const double> weights, SketchSolveResult& result);
};

// "the sketch constraints cannot be satisfied": the error text of a sketch
// whose solve result carries no message.
std::string sketch_unsatisfiable_error();

}  // namespace vantorel::core::sketch
