#pragma once
// A sketch record turned into the system the solver works on: one variable
// per free coordinate or size, one equation per condition, grouped by the
// constraint, dimension or geometry they come from. The build validates the
// sketch on the way and stops at the first problem with a sentence.
#include <functional>
#include <map>
#include <string>

#include "base/result.hpp"
#include "core/part/sketch/sketch.hpp"
#include "core/sketch/solver/system.hpp"

namespace vantorel::core::sketch {

// The value of a dimension's Expr against the part's resolved parameters
// (the caller binds its expression evaluator); an error text is the
// dimension's failure.
using DimensionValueFn = std::function<base::Result<double, std::string>(const part::Expr&)>;

// Numbers as they stand; an expression text is refused, there being no
// parameters to read it against.
DimensionValueFn literal_dimension_values();

// The part's resolved parameter values by name.
using ParameterValues = std::map<std::string, double, std::less<>>;
// Numbers as they stand, and a text (white space around it ignored) that
// names a parameter as that parameter's value; any other text is refused.
// Callers with an expression evaluator pass their own function instead.
DimensionValueFn parameter_values(ParameterValues values);

base::Result<SketchSystem, std::string> build_sketch_system(const part::Sketch& sketch,
                                                            const DimensionValueFn& value_of);

// The name of a constraint or dimension in messages: its id in single
// quotes, or "constraints[2]" / "dimensions[2]" without one.
std::string relation_name(const std::optional<std::string>& id, std::string_view list,
                          std::size_t position);

}  // namespace vantorel::core::sketch
