#pragma once
// The report of an assembly's regeneration as the interface reads it under
// "report": one entry per component and per mate, the mate solve, the body
// records of the placed components, the error count, the parameters and
// the time taken. The records are filled by whoever holds the regeneration
// result; these converters only write them.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "core/assembly/records/component.hpp"
#include "core/assembly/refs/mate_constraints.hpp"
#include "core/assembly/solver/mate_solve.hpp"
#include "core/operation/values/body_record.hpp"

namespace vantorel::core::assembly {

enum class ComponentSourceKind : std::uint8_t { kPart, kStep, kAssembly };

struct ComponentReport {
  std::string id;
  std::string name;
  refs::ComponentLoadState status = refs::ComponentLoadState::kOk;
  std::optional<std::string> message;
  std::optional<ComponentSourceKind> source_kind;
  bool fixed = false;
  std::uint64_t dof = 0;
  Transform transform;                // as the document holds it
  std::array<double, 16> matrix{};    // the placement, row by row
  std::optional<operation::BodyBox> bbox;
  std::optional<double> volume;
  std::optional<std::string> definition;  // equal for components of one model
};

struct SolveReport {
  solver::MateSolveStatus status = solver::MateSolveStatus::kFailed;
  bool solved = false;
  std::uint64_t dof = 0;
  std::uint64_t iterations = 0;
  double max_residual = 0.0;
  std::vector<std::string> redundant;
  std::vector<std::string> conflicting;
  std::vector<std::string> under_constrained;
  std::optional<std::string> message;
};

struct AssemblyReport {
  std::uint64_t revision = 0;
  std::vector<ComponentReport> components;
  std::vector<refs::MateReport> mates;
  SolveReport solve;
  std::vector<operation::BodyReport> bodies;  // each with its componentId
  std::map<std::string, double> parameter_values;
  std::map<std::string, std::string> parameter_errors;
  double regen_ms = 0.0;
};

std::string_view component_status_word(refs::ComponentLoadState status);
std::string_view source_kind_word(ComponentSourceKind kind);

// [r00 r01 r02 tx  r10 r11 r12 ty  r20 r21 r22 tz  0 0 0 1].
std::array<double, 16> placement_matrix(const Placement& placement);
SolveReport solve_report(const solver::MateSolution& solution);
// Components in error plus mates that conflict or failed.
std::uint64_t assembly_error_count(const AssemblyReport& report);

base::json::Value to_json_value(const ComponentReport& component);
base::json::Value to_json_value(const refs::MateReport& mate);
base::json::Value to_json_value(const SolveReport& solve);
base::json::Value to_json_value(const AssemblyReport& report);
// "status": the solve's status word.
void add_status_member(base::json::Map& object, solver::MateSolveStatus status);
// "report": the report's object.
void add_report_member(base::json::Map& object, const AssemblyReport& report);

}  // namespace vantorel::core::assembly
