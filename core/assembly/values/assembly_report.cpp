/*
 * Converts a filled assembly report to JSON and supplies the words, the flattened placement and
 * the error count that go into it. The converter of the whole report calls those for components,
 * mates and the solve, and the add_ functions store a finished value under a fixed key of the
 * caller's object. Unset optionals and several empty lists produce no key at all, so a reader has
 * to expect those keys to be absent rather than null.
 */
#include "core/assembly/values/assembly_report.hpp"

#include <algorithm>

#include "core/assembly/values/document_values.hpp"

namespace vantorel::core::assembly {

namespace {

using base::json::Map;
using base::json::Value;
using operation::quantity_value;

Value texts_value(const std::vector<std::string>& texts) { return Value::Array(texts.begin(), texts.end()); }

Value corner_value(const std::array<double, 3>& p) {
  return Value::Array{quantity_value(p[0]), quantity_value(p[1]), quantity_value(p[2])};
}

}  // namespace

std::string_view component_status_word(refs::ComponentLoadState status) {
  switch (status) {
    case refs::ComponentLoadState::kOk: return "ok";
    case refs::ComponentLoadState::kError: return "error";
    case refs::ComponentLoadState::kSuppressed: return "suppressed";
  }
  // Reached only by a value outside the enumerators. The switch has no default label, so that a
  // compiler can warn when a new enumerator has no word yet.
  return "error";
}

std::string_view source_kind_word(ComponentSourceKind kind) {
  switch (kind) {
    case ComponentSourceKind::kPart: return "part";
    case ComponentSourceKind::kStep: return "step";
    case ComponentSourceKind::kAssembly: return "assembly";
  }
  return "part";
}

// The translation closes each of the first three rows and so lands at indices 3, 7 and 11; a
// consumer that expects column order would have to transpose. An unrotated shift of (1, 2, 3.5)
// gives 1 0 0 1, 0 1 0 2, 0 0 1 3.5, 0 0 0 1.
std::array<double, 16> placement_matrix(const Placement& p) {
  const auto& r = p.rotation;
  const auto& t = p.translation;
  return {r[0][0], r[0][1], r[0][2], t[0], r[1][0], r[1][1], r[1][2], t[1],
          r[2][0], r[2][1], r[2][2], t[2], 0.0,     0.0,     0.0,     1.0};
}

SolveReport solve_report(const solver::MateSolution& s) {
  // Filled by position, so the order must follow the declaration of SolveReport. Its dof and
  // iterations share one type, as do redundant, conflicting and under_constrained, so a swap among
  // them could compile unnoticed.
  return SolveReport{s.status, s.solved, s.dof, s.iterations, s.max_residual, s.redundant, s.conflicting,
                     s.under_constrained, s.message};
}

// Redundant mates and suppressed components are not counted. One component in error beside a
// conflicting mate, a failed mate and a redundant one gives 1 + 2 = 3.
std::uint64_t assembly_error_count(const AssemblyReport& report) {
  const auto components = std::count_if(report.components.begin(), report.components.end(), [](const ComponentReport& c) {
    return c.status == refs::ComponentLoadState::kError;
  });
  const auto mates = std::count_if(report.mates.begin(), report.mates.end(), [](const refs::MateReport& m) {
    return m.status == refs::MateStatus::kConflicting || m.status == refs::MateStatus::kError;
  });
  return static_cast<std::uint64_t>(components + mates);
}

Value to_json_value(const ComponentReport& c) {
  Map m;
  m.insert_or_assign("id", c.id);
  m.insert_or_assign("name", c.name);
  m.insert_or_assign("status", std::string(component_status_word(c.status)));
  if (c.message) m.insert_or_assign("message", *c.message);
  if (c.source_kind) m.insert_or_assign("sourceKind", std::string(source_kind_word(*c.source_kind)));
  m.insert_or_assign("fixed", c.fixed);
  m.insert_or_assign("dof", c.dof);
  // Written even for an identity transform, which may come out as an empty object; the writer of a
  // document's component leaves the member out in that case.
  add_transform_member(m, c.transform);
  Value::Array matrix;
  for (const double x : c.matrix) matrix.push_back(quantity_value(x));
  m.insert_or_assign("matrix", std::move(matrix));
  if (c.bbox) m.insert_or_assign("bbox", Map{{"min", corner_value(c.bbox->min)}, {"max", corner_value(c.bbox->max)}});
  if (c.volume) m.insert_or_assign("volume", quantity_value(*c.volume));
  if (c.definition) m.insert_or_assign("definition", *c.definition);
  return m;
}

Value to_json_value(const refs::MateReport& mate) {
  Map m;
  m.insert_or_assign("id", mate.id);
  m.insert_or_assign("status", refs::mate_status_name(mate.status));
  if (mate.message) m.insert_or_assign("message", *mate.message);
  if (!mate.geometry.empty()) m.insert_or_assign("geometry", texts_value(mate.geometry));
  // A residual that is set keeps its key even when infinite and then reads null in the text, while
  // an unset one has no key.
  if (mate.residual) m.insert_or_assign("residual", quantity_value(*mate.residual));
  return m;
}

void add_status_member(Map& object, solver::MateSolveStatus status) {
  object.insert_or_assign("status", solver::mate_solve_status_name(status));
}

Value to_json_value(const SolveReport& s) {
  Map m;
  add_status_member(m, s.status);
  m.insert_or_assign("solved", s.solved);
  m.insert_or_assign("dof", s.dof);
  m.insert_or_assign("iterations", s.iterations);
  m.insert_or_assign("maxResidual", quantity_value(s.max_residual));
  if (!s.redundant.empty()) m.insert_or_assign("redundant", texts_value(s.redundant));
  if (!s.conflicting.empty()) m.insert_or_assign("conflicting", texts_value(s.conflicting));
  if (!s.under_constrained.empty()) m.insert_or_assign("underConstrained", texts_value(s.under_constrained));
  if (s.message) m.insert_or_assign("message", *s.message);
  return m;
}

Value to_json_value(const AssemblyReport& report) {
  Map m;
  m.insert_or_assign("revision", report.revision);
  Value::Array components;
  for (const ComponentReport& c : report.components) components.push_back(to_json_value(c));
  m.insert_or_assign("components", std::move(components));
  Value::Array mates;
  for (const refs::MateReport& mate : report.mates) mates.push_back(to_json_value(mate));
  m.insert_or_assign("mates", std::move(mates));
  m.insert_or_assign("solve", to_json_value(report.solve));
  operation::add_bodies_member(m, report.bodies);
  // Counted from the same report at the moment of writing, so the number agrees with the component
  // and mate entries above. Parameter errors are not part of it.
  m.insert_or_assign("errors", assembly_error_count(report));
  Map values;
  for (const auto& [name, value] : report.parameter_values) values.insert_or_assign(name, quantity_value(value));
  m.insert_or_assign("parameterValues", std::move(values));
  // The components, mates and parameterValues members are present even when empty; this one
  // appears only if at least one parameter has an error.
  if (!report.parameter_errors.empty()) {
    Map errors;
    for (const auto& [name, text] : report.parameter_errors) errors.insert_or_assign(name, text);
    m.insert_or_assign("parameterErrors", std::move(errors));
  }
  m.insert_or_assign("regenMs", quantity_value(report.regen_ms));
  return m;
}

void add_report_member(Map& object, const AssemblyReport& report) {
  object.insert_or_assign("report", to_json_value(report));
}

}  // namespace vantorel::core::assembly
