// Parameter resolution on random reference graphs.
//
// Each input decodes to up to 48 parameters named from a small alphabet (so
// names repeat and references hit), each a number or an expression over other
// names: sums of references, a division that may be by zero, an unparsable
// text now and then. Checks:
//   * every parameter ends in exactly one of values and errors, with a
//     finite value or a non-empty sentence;
//   * the outcome equals a direct recursive reading of the ordering steps
//     (the graphs are small enough to recurse over);
//   * a value's references all have values.
#include <cmath>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/part/expr/parameters.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"

namespace {

namespace part = vantorel::core::part;

// Folds any number onto the 24 names p0 to p23, so byte 25 gives p1, the same name as byte 1. A
// list of more than 24 parameters therefore holds at least one repeated name.
std::string name_of(std::size_t k) { return "p" + std::to_string(k % 24); }

std::vector<part::Parameter> decode(vantorel::fuzz::Input& in) {
  std::vector<part::Parameter> out;
  const std::size_t count = in.below(49);
  for (std::size_t i = 0; i < count; ++i) {
    part::Parameter p;
    p.name = name_of(in.byte());
    // Of the 256 byte values, 40 give a plain number, 10 a text that does not parse, and the other
    // 206 an expression.
    const std::uint8_t kind = in.byte();
    if (kind < 40) {
      p.value = in.coordinate();
    } else if (kind < 50) {
      p.value = std::string(in.flag() ? "2 +" : "(p1");
    } else {
      // An expression starts with a name and takes up to three more terms, as in "p3 / 0 + p7".
      // Literals are only 0, 1 or 2, so division by a literal zero can come up.
      std::string text = name_of(in.byte());
      const std::size_t terms = in.below(4);
      for (std::size_t t = 0; t < terms; ++t) {
        const std::uint8_t op = in.byte() % 4;
        text += op == 0 ? " + " : op == 1 ? " - " : op == 2 ? " * " : " / ";
        text += in.flag() ? name_of(in.byte()) : std::to_string(in.byte() % 3);
      }
      p.value = std::move(text);
    }
    out.push_back(std::move(p));
  }
  return out;
}

// The ordering steps read directly, recursion and all.
struct Reference {
  // Held by reference, so the parsed map must outlive this object.
  const part::ParsedParameters& parsed;
  part::ParameterMarks marks;
  // The names being visited, outermost first. A name is on it for as long as its mark is
  // kVisiting.
  std::vector<std::string> path;
  part::ParameterScope scope;

  // Goes depth first: the names an expression refers to are settled before the expression itself
  // is evaluated.
  void order(const std::string& name) {
    if (auto m = marks.find(name); m != marks.end()) {
      if (m->second == part::ParameterMark::kVisiting) {
        std::size_t first = 0;
        while (path[first] != name) ++first;
        std::string text = "cycle: ";
        for (std::size_t i = first; i < path.size(); ++i) text += path[i] + " -> ";
        text += name;
        // Only names on the loop get this text; p1, which merely leads into it, is refused later
        // as depending on p2. try_emplace keeps the earlier message of a name that lies on two
        // loops.
        for (std::size_t i = first; i < path.size(); ++i) scope.errors.try_emplace(path[i], text);
      }
      return;
    }
    // Before its first visit a name can only have the duplicate error from parse_all, so a
    // repeated name is never evaluated, not even from its first entry.
    if (scope.errors.contains(name)) {
      marks[name] = part::ParameterMark::kDone;
      return;
    }
    auto entry = parsed.find(name);
    if (entry == parsed.end()) return;
    if (auto* message = std::get_if<std::string>(&entry->second)) {
      scope.errors[name] = *message;
      marks[name] = part::ParameterMark::kDone;
      return;
    }
    marks[name] = part::ParameterMark::kVisiting;
    path.push_back(name);
    std::vector<std::string> names;
    part::collect_expression_names(std::get<part::ExprNode>(entry->second), names);
    for (const std::string& n : names) {
      // Undeclared names are passed over here and left to the evaluation below, whose lookup finds
      // no value for them.
      if (parsed.contains(n)) order(n);
    }
    path.pop_back();
    marks[name] = part::ParameterMark::kDone;
    // A loop found while ordering the references may have put its cycle text on this name, and
    // that text must not be replaced by the dependency message.
    if (scope.errors.contains(name)) return;
    for (const std::string& n : names) {
      if (scope.errors.contains(n)) {
        scope.errors[name] = "depends on invalid parameter '" + n + "'";
        return;
      }
    }
    auto value = part::call_expression_function(
        std::get<part::ExprNode>(entry->second), [this](const std::string& n) -> std::optional<double> {
          auto f = scope.values.find(n);
          if (f == scope.values.end()) return std::nullopt;
          return f->second;
        });
    if (value) {
      scope.values[name] = value.value();
    } else {
      scope.errors[name] = value.error();
    }
  }
};

// The first entry of a repeated name stays in the map, so references to it still count as
// declared, while its error in scope keeps it from being evaluated. A text that does not parse is
// stored as its message in place of a tree.
part::ParsedParameters parse_all(const std::vector<part::Parameter>& parameters,
                                 part::ParameterScope& scope) {
  part::ParsedParameters parsed;
  for (const part::Parameter& p : parameters) {
    if (parsed.contains(p.name)) {
      scope.errors[p.name] = "duplicate parameter name";
      continue;
    }
    if (p.value.is_number()) {
      part::ExprNode n;
      n.number = p.value.number();
      parsed.emplace(p.name, n);
      continue;
    }
    auto tree = part::parse_expression(p.value.text());
    if (tree) {
      parsed.emplace(p.name, tree.value());
    } else {
      parsed.emplace(p.name, "syntax error in \"" + p.value.text() + "\": " + tree.error());
    }
  }
  return parsed;
}

void one(std::span<const std::uint8_t> data) {
  vantorel::fuzz::Input in(data);
  const std::vector<part::Parameter> parameters = decode(in);
  const part::ParameterScope scope = part::resolve_parameters(parameters);

  part::ParameterScope seed;
  const part::ParsedParameters parsed = parse_all(parameters, seed);
  // The scope starts as a copy of seed, duplicate errors included. Marks and scope carry over
  // between the calls of order, so each name is settled once, whichever parameter reaches it
  // first.
  Reference reference{parsed, {}, {}, seed};
  for (const part::Parameter& p : parameters) {
    reference.path.clear();
    reference.order(p.name);
  }
  if (reference.scope.errors != scope.errors) vantorel::fuzz::fail("errors differ from the steps", data);
  if (reference.scope.values.size() != scope.values.size()) vantorel::fuzz::fail("values differ", data);
  for (const auto& [name, value] : scope.values) {
    auto r = reference.scope.values.find(name);
    // NaN is unequal to itself, so two NaNs are matched explicitly; the finiteness check further
    // down is the one that reports them.
    if (r == reference.scope.values.end() || !(r->second == value || (std::isnan(value) && std::isnan(r->second)))) {
      vantorel::fuzz::fail("value of " + name + " differs", data);
    }
  }

  for (const part::Parameter& p : parameters) {
    const bool has_value = scope.values.contains(p.name);
    const auto error = scope.errors.find(p.name);
    // The two sides are equal when the name is in both maps or in neither.
    if (has_value == (error != scope.errors.end())) vantorel::fuzz::fail(p.name + " is not in exactly one map", data);
    if (has_value && !std::isfinite(scope.values.at(p.name))) vantorel::fuzz::fail("non-finite value", data);
    if (!has_value && error->second.empty()) vantorel::fuzz::fail("empty message", data);
    if (has_value && p.value.is_text()) {
      std::vector<std::string> names;
      // A name with a value is not a repeated one, so the entry found under it is this parameter's
      // own, and it holds a tree rather than a message.
      part::collect_expression_names(std::get<part::ExprNode>(parsed.at(p.name)), names);
      for (const std::string& n : names) {
        if (!scope.values.contains(n)) vantorel::fuzz::fail(p.name + " has a value without " + n, data);
      }
    }
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(parameter_order) { return vantorel::fuzz::run(argc, argv, "parameter_order", one); }
