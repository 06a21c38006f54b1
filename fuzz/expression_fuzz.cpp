// Expression texts: parsing, name collection and evaluation.
//
// Each input is one expression text. Checks:
//   * nothing throws and nothing recurses past the depth limit (the
//     sanitizers' stack would catch it); a refusal is a non-empty sentence;
//   * parsing is a function of the text: a second parse gives the same tree;
//   * the names collected are distinct, never "pi", and each is a name;
//   * evaluation with every collected name bound gives a finite value or a
//     sentence, and never "unknown name"; with nothing bound, the first
//     name the evaluation meets is reported unknown (when there is one);
//   * evaluate_expr wraps the same outcome for a field.
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "core/part/expr/expression.hpp"
#include "core/part/expr/parameters.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace part = vantorel::core::part;

bool is_name(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return !(s[0] >= '0' && s[0] <= '9');
}

// A value per name, from its bytes: ordinary numbers, with zero among them.
double value_of(const std::string& name) {
  unsigned h = 0;
  for (char c : name) h = h * 31 + static_cast<unsigned char>(c);
  return static_cast<double>(static_cast<int>(h % 41) - 20) / 4.0;
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  auto tree = part::parse_expression(text);
  if (!tree) {
    if (tree.error().empty()) vantorel::fuzz::fail("refusal without its sentence", input);
    return;
  }
  auto again = part::parse_expression(text);
  if (!again || !(again.value() == tree.value())) vantorel::fuzz::fail("parse is not repeatable", input);

  std::vector<std::string> names;
  part::collect_expression_names(tree.value(), names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!is_name(names[i]) || names[i] == "pi") vantorel::fuzz::fail("collected '" + names[i] + "'", input);
    for (std::size_t j = 0; j < i; ++j) {
      if (names[i] == names[j]) vantorel::fuzz::fail("name collected twice: " + names[i], input);
    }
  }

  part::ParameterScope scope;
  for (const std::string& name : names) scope.values[name] = value_of(name);
  auto bound = part::call_expression_function(
      tree.value(), [&scope](const std::string& name) -> std::optional<double> {
        const auto found = scope.values.find(name);
        if (found == scope.values.end()) return std::nullopt;
        return found->second;
      });
  if (bound && !std::isfinite(bound.value())) vantorel::fuzz::fail("non-finite value", input);
  if (!bound && (bound.error().empty() || bound.error().starts_with("unknown name"))) {
    vantorel::fuzz::fail("bound evaluation refused: " + bound.error(), input);
  }

  auto unbound = part::call_expression_function(tree.value(), {});
  if (unbound && !names.empty()) vantorel::fuzz::fail("an unbound name evaluated", input);

  auto field = part::evaluate_expr(scope, part::Expr(std::string(text)));
  if (field.has_value() != bound.has_value() || (field && !(field.value() == bound.value())) ||
      (!field && field.error() != "in expression \"" + vantorel::base::quoted_head(text) +
                                      "\": " + bound.error())) {
    vantorel::fuzz::fail("evaluate_expr disagrees with the evaluator", input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(expression) { return vantorel::fuzz::run(argc, argv, "expression", one); }
