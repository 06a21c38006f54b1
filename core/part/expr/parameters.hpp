#pragma once
// A document's parameters resolved into values, and the evaluation of the
// numeric fields that may name them.
//
// Parameters may refer to each other in any order; each is evaluated after
// the parameters it names, depth first, and ends up either with a value or
// with the sentence that says why it has none ("cycle: a -> b -> a",
// "depends on invalid parameter 'w'", "division by zero", ...).
#include <array>
#include <map>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "core/part/expr/expression.hpp"
#include "core/part/values/expr.hpp"

namespace vantorel::core::part {

// The resolved parameters of one document. A name is in at most one map.
struct ParameterScope {
  std::unordered_map<std::string, double> values;
  std::map<std::string, std::string> errors;  // in byte order of the names
};

// A parameter's tree, or the sentence that replaced it when its text did
// not parse.
using ParsedParameter = std::variant<ExprNode, std::string>;
using ParsedParameters = std::unordered_map<std::string, ParsedParameter>;

enum class ParameterMark { kVisiting, kDone };
using ParameterMarks = std::unordered_map<std::string, ParameterMark>;

// Resolves `name` and, first, every parameter it names. `path` is empty at
// each call; the walk keeps its own stack, so a chain of any length resolves.
void order_parameters(const std::string& name, const ParsedParameters& parsed,
                      ParameterMarks& marks, std::vector<std::string>& path,
                      ParameterScope& scope);

// Every parameter of a document, in document order; never fails as a whole.
ParameterScope resolve_parameters(const std::vector<Parameter>& parameters);

// One field's Expr against the scope. Callers put the field's name in front.
base::Result<double, std::string> evaluate_expr(const ParameterScope& scope, const Expr& expr);

// evaluate_expr with the field's name in front: "radius: division by zero".
base::Result<double, std::string> evaluate_feature_expr(const ParameterScope& scope,
                                                        const Expr& expr, std::string_view field);

// Both members of a [u, v] field; a failure names the member: "axis.origin[1]: ...".
base::Result<std::array<double, 2>, std::string> evaluate_feature_pair(
    const ParameterScope& scope, const std::array<Expr, 2>& pair, std::string_view field);

}  // namespace vantorel::core::part
