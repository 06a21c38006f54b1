#pragma once
// Small lookups around a mate's references and numbers during constraint
// building: a mate's optional numbers evaluated against the assembly's
// parameters, components found by id, and the references beyond a and b.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/assembly/records/mate.hpp"
#include "core/part/expr/parameters.hpp"

namespace vantorel::core::assembly::refs {

// None for an absent field; an evaluation error e becomes "<field>: <e>".
base::Result<std::optional<double>, std::string> evaluate_mate_field(const part::ParameterScope& parameters,
                                                                     const std::optional<part::Expr>& expr,
                                                                     std::string_view field);

// Component id → index in the solver's component list.
using SolverIndex = std::map<std::string, std::size_t>;

// The index, or "component '<id>' is not loaded".
base::Result<std::size_t, std::string> find_loaded_component(const SolverIndex& index, const std::string& id);

// c and then d, where present (symmetric and width mates handle a and b on
// their own).
std::vector<const MateRef*> present_mate_refs(const Mate& mate);

// "<letter>: <e>", the prefix a reference's failure carries.
std::string with_prefix(std::string_view prefix, const std::string& error);

}  // namespace vantorel::core::assembly::refs
