// Parameter ordering with an explicit stack.
//
// The walk is the depth-first recursion "resolve every parameter a name
// refers to, then the name itself", unrolled: a Frame is one parameter whose
// dependencies are being resolved (its name, the names its tree refers to in
// first-appearance order, and how many of them have been visited). `path`
// holds the frames' names, outermost first, which is what a loop's message
// lists. Marks: kVisiting while a name has a frame, kDone once finished.
//
// A loop found gives its message to every name of the path from the
// repeated name on that has none yet. So that many loops through one long
// path stay linear, `position_` maps each name on the path to its index and
// `unerrored_` lists, ascending, the path indices without a message: the
// names a loop reaches are always a tail of that list.
#include "core/part/expr/parameters.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/number_text.hpp"
#include "base/utf8.hpp"

namespace vantorel::core::part {

namespace {

// A loop's message lists at most this many names before eliding the rest:
// every member of the loop carries the message, so a loop through all the
// parameters of a large document would otherwise cost the square of its size.
constexpr std::size_t kMaxCycleNamesShown = 100;

struct Frame {
  std::string name;
  std::vector<std::string> names;
  std::size_t next = 0;
};

std::string cycle_message(const std::vector<std::string>& path, std::size_t first) {
  const std::size_t count = path.size() - first;
  std::string text = "cycle: ";
  const std::size_t shown = std::min(count, kMaxCycleNamesShown);
  for (std::size_t i = 0; i < shown; ++i) {
    text += path[first + i];
    text += " -> ";
  }
  if (shown < count) text += "... (" + std::to_string(count - shown) + " more) -> ";
  text += path[first];
  return text;
}

class Walk {
 public:
  Walk(const ParsedParameters& parsed, ParameterMarks& marks, std::vector<std::string>& path,
       ParameterScope& scope)
      : parsed_(parsed), marks_(marks), path_(path), scope_(scope) {}

  void run(const std::string& name) {
    enter(name);
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.next < top.names.size()) {
        // A copy: entering may push a frame and move `top`.
        const std::string next = top.names[top.next++];
        if (parsed_.contains(next)) enter(next);
      } else {
        finish();
      }
    }
  }

 private:
  // Steps up to the point where the name's dependencies are walked.
  void enter(const std::string& name) {
    if (const auto mark = marks_.find(name); mark != marks_.end()) {
      if (mark->second == ParameterMark::kVisiting) report_cycle(name);
      return;
    }
    if (scope_.errors.contains(name)) {
      marks_[name] = ParameterMark::kDone;
      return;
    }
    const auto entry = parsed_.find(name);
    if (entry == parsed_.end()) return;  // reported by whoever names it
    if (const auto* message = std::get_if<std::string>(&entry->second)) {
      scope_.errors[name] = *message;
      marks_[name] = ParameterMark::kDone;
      return;
    }
    marks_[name] = ParameterMark::kVisiting;
    position_[name] = path_.size();
    unerrored_.push_back(path_.size());
    path_.push_back(name);
    Frame frame;
    frame.name = name;
    collect_expression_names(std::get<ExprNode>(entry->second), frame.names);
    stack_.push_back(std::move(frame));
  }

  void report_cycle(const std::string& name) {
    const auto at = position_.find(name);
    if (at == position_.end()) return;  // a visiting name is always on the path
    const std::size_t first = at->second;
    auto reached = std::lower_bound(unerrored_.begin(), unerrored_.end(), first);
    if (reached == unerrored_.end()) return;
    const std::string message = cycle_message(path_, first);
    for (auto i = reached; i != unerrored_.end(); ++i) scope_.errors.try_emplace(path_[*i], message);
    unerrored_.erase(reached, unerrored_.end());
  }

  // The name's dependencies are resolved: its own value or error.
  void finish() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    path_.pop_back();
    position_.erase(frame.name);
    if (!unerrored_.empty() && unerrored_.back() == path_.size()) unerrored_.pop_back();
    marks_[frame.name] = ParameterMark::kDone;
    if (scope_.errors.contains(frame.name)) return;
    for (const std::string& referenced : frame.names) {
      if (scope_.errors.contains(referenced)) {
        scope_.errors[frame.name] = "depends on invalid parameter '" + referenced + "'";
        return;
      }
    }
    const ExprNode& tree = std::get<ExprNode>(parsed_.at(frame.name));
    auto value = call_expression_function(tree, [this](const std::string& n) -> std::optional<double> {
      const auto found = scope_.values.find(n);
      if (found == scope_.values.end()) return std::nullopt;
      return found->second;
    });
    if (value) {
      scope_.values[frame.name] = value.value();
    } else {
      scope_.errors[frame.name] = value.error();
    }
  }

  const ParsedParameters& parsed_;
  ParameterMarks& marks_;
  std::vector<std::string>& path_;
  ParameterScope& scope_;
  std::vector<Frame> stack_;
  std::unordered_map<std::string, std::size_t> position_;
  std::vector<std::size_t> unerrored_;
};

std::optional<double> scope_value(const ParameterScope& scope, const std::string& name) {
  const auto found = scope.values.find(name);
  if (found == scope.values.end()) return std::nullopt;
  return found->second;
}

}  // namespace

void order_parameters(const std::string& name, const ParsedParameters& parsed,
                      ParameterMarks& marks, std::vector<std::string>& path,
                      ParameterScope& scope) {
  Walk(parsed, marks, path, scope).run(name);
}

ParameterScope resolve_parameters(const std::vector<Parameter>& parameters) {
  ParameterScope scope;
  ParsedParameters parsed;
  parsed.reserve(parameters.size());
  for (const Parameter& parameter : parameters) {
    if (parsed.contains(parameter.name) || scope.errors.contains(parameter.name)) {
      scope.errors[parameter.name] = "duplicate parameter name";
      continue;
    }
    if (parameter.value.is_number()) {
      ExprNode number;
      number.number = parameter.value.number();
      parsed.emplace(parameter.name, std::move(number));
      continue;
    }
    const std::string& text = parameter.value.text();
    auto tree = parse_expression(text);
    if (tree) {
      parsed.emplace(parameter.name, std::move(tree).value());
    } else {
      parsed.emplace(parameter.name, "syntax error in \"" + text + "\": " + tree.error());
    }
  }
  ParameterMarks marks;
  marks.reserve(parameters.size());
  scope.values.reserve(parameters.size());
  for (const Parameter& parameter : parameters) {
    std::vector<std::string> path;
    order_parameters(parameter.name, parsed, marks, path, scope);
  }
  return scope;
}

base::Result<double, std::string> evaluate_expr(const ParameterScope& scope, const Expr& expr) {
  if (expr.is_number()) {
    const double number = expr.number();
    if (!std::isfinite(number)) return base::Err(base::plain_number(number) + " is not a finite number");
    return number;
  }
  const std::string& text = expr.text();
  auto tree = parse_expression(text);
  if (!tree) return base::Err("in expression \"" + base::quoted_head(text) + "\": " + tree.error());
  if (!scope.errors.empty()) {  // without errors no name can be invalid
    std::vector<std::string> names;
    collect_expression_names(tree.value(), names);
    for (const std::string& name : names) {
      if (const auto error = scope.errors.find(name); error != scope.errors.end()) {
        return base::Err("parameter '" + base::quoted_head(name) +
                         "' is invalid: " + error->second);
      }
    }
  }
  auto value = call_expression_function(
      tree.value(), [&scope](const std::string& name) { return scope_value(scope, name); });
  if (!value)
    return base::Err("in expression \"" + base::quoted_head(text) + "\": " + value.error());
  return value.value();
}

base::Result<double, std::string> evaluate_feature_expr(const ParameterScope& scope,
                                                        const Expr& expr, std::string_view field) {
  auto value = evaluate_expr(scope, expr);
  if (!value) return base::Err(std::string(field) + ": " + value.error());
  return value.value();
}

base::Result<std::array<double, 2>, std::string> evaluate_feature_pair(
    const ParameterScope& scope, const std::array<Expr, 2>& pair, std::string_view field) {
  std::array<double, 2> out{};
  for (std::size_t i = 0; i < 2; ++i) {
    auto value = evaluate_expr(scope, pair[i]);
    if (!value) {
      return base::Err(std::string(field) + "[" + std::to_string(i) + "]: " + value.error());
    }
    out[i] = value.value();
  }
  return out;
}

}  // namespace vantorel::core::part
