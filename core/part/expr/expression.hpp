#pragma once
// The expression language of numeric fields: "width/2 + 3", "atan2(h, w)".
// Lengths are millimetres and angles degrees, so the trigonometric functions
// take and return degrees. Messages are sentence fragments ("division by
// zero"); callers put the expression, parameter or field in front.
//
// Parsing and evaluation refuse a tree nested more than kMaxExpressionDepth
// levels (parentheses, signs, powers, or a long chain of one operator), so
// that no text can exhaust the stack.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vantorel::core::part {

// Deeper than any expression a person writes; shallow enough that parsing
// and evaluating recurse well inside a worker thread's stack.
inline constexpr int kMaxExpressionDepth = 1000;

struct ExprNode {
  enum class Kind { kNumber, kName, kNegate, kBinary, kCall };

  Kind kind = Kind::kNumber;
  double number = 0.0;     // kNumber
  std::string text;        // kName: the name; kCall: the function's name
  char op = 0;             // kBinary: one of + - * / ^
  std::vector<ExprNode> operands;  // kNegate: 1, kBinary: left and right, kCall: arguments

  bool operator==(const ExprNode&) const = default;
};

// The value of a parameter, or none when no parameter has that name.
using NameLookup = std::function<std::optional<double>(const std::string& name)>;

base::Result<ExprNode, std::string> parse_expression(std::string_view text);

// Appends to `names` every name the tree refers to that `names` does not yet
// hold, in order of first appearance, leaving out the constant pi.
void collect_expression_names(const ExprNode& tree, std::vector<std::string>& names);

// The tree's value; every intermediate result must be a finite number.
base::Result<double, std::string> call_expression_function(const ExprNode& tree,
                                                           const NameLookup& lookup);

}  // namespace vantorel::core::part
