/*
 * Turns a mate's optional numbers, component ids and extra references into values for constraint
 * building, with failures returned as text in a Result.
 */
#include "core/assembly/refs/mate_inputs.hpp"

namespace vantorel::core::assembly::refs {

base::Result<std::optional<double>, std::string> evaluate_mate_field(const part::ParameterScope& parameters,
                                                                     const std::optional<part::Expr>& expr,
                                                                     std::string_view field) {
  // An absent expression is a success that holds nullopt, so a caller tests the Result first and
  // the optional second.
  if (!expr) return std::optional<double>();
  auto value = part::evaluate_expr(parameters, *expr);
  if (!value) return base::Err(with_prefix(field, value.error()));
  return std::optional<double>(value.value());
}

base::Result<std::size_t, std::string> find_loaded_component(const SolverIndex& index, const std::string& id) {
  const auto found = index.find(id);
  if (found == index.end()) return base::Err("component '" + id + "' is not loaded");
  return found->second;
}

std::vector<const MateRef*> present_mate_refs(const Mate& mate) {
  std::vector<const MateRef*> out;
  // The pointers aim into the mate itself, so they hold only while it lives and its c and d stay
  // set.
  if (mate.c) out.push_back(&*mate.c);
  if (mate.d) out.push_back(&*mate.d);
  return out;
}

std::string with_prefix(std::string_view prefix, const std::string& error) {
  return std::string(prefix) + ": " + error;
}

}  // namespace vantorel::core::assembly::refs
