/*
 * Sets and deletes the parameters of a part document and finds the items that still depend on one.
 * Deletion asks parameter_users first and refuses while another parameter, a feature or a
 * reference plane names the parameter in an expression. Setting checks the name, the unit and the
 * number before it touches the list, then changes the parameter found by name or appends a new
 * one. Expression texts are stored without being parsed; parsing happens in the search for users.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/part/checks/document_checks.hpp"
#include "core/part/expr/expression.hpp"
#include "core/regen/cache/signature.hpp"
#include "core/regen/ops/ops_impl.hpp"
#include "core/regen/ops/part_ops.hpp"

namespace vantorel::core::regen {

namespace {

// Compares whole names taken from the parsed expression instead of searching the characters, so
// "w" is not found in "width / 2".
bool text_names(std::string_view text, std::string_view name) {
  auto tree = part::parse_expression(text);
  if (!tree) return false;
  std::vector<std::string> names;
  part::collect_expression_names(tree.value(), names);
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether one of the expression texts of the record names the parameter;
// texts that do not parse mention nothing.
template <class T>
bool record_names(const T& record, std::string_view name) {
  const std::vector<std::string> texts = expression_texts(record);
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return text_names(t, name); });
}

}  // namespace

std::vector<std::string> parameter_users(const part::PartDocument& document, std::string_view name) {
  std::vector<std::string> labels;
  for (const part::Parameter& p : document.parameters) {
    // The parameter's own expression does not count as a use, so a parameter that names itself can
    // still be deleted. A plain number names nothing.
    if (p.name == name || !p.value.is_text()) continue;
    if (text_names(p.value.text(), name)) labels.push_back("parameter '" + p.name + "'");
  }
  for (const part::Feature& f : document.features)
    if (record_names(f, name)) labels.push_back("feature '" + f.id + "'");
  for (const part::Reference& r : document.references)
    if (record_names(r.plane, name)) labels.push_back("reference '" + r.id + "'");
  return labels;
}

namespace ops_impl {

PartOpResult set_parameter(part::PartDocument& document, const SetParameter& op) {
  if (!part::is_valid_parameter_name(op.name)) {
    return base::Err("invalid parameter name '" + op.name + "' (use letters, digits and _; start with a letter or _)");
  }
  if (part::is_reserved_expression_name(op.name)) {
    return base::Err("'" + op.name + "' is a reserved name (constant or function)");
  }
  // An empty unit is accepted and stored as such, while an absent one leaves a known parameter's
  // unit alone. The comparison is exact: "MM" is refused.
  if (op.unit && !op.unit->empty() && *op.unit != "mm" && *op.unit != "deg") {
    return base::Err("unit must be \"mm\", \"deg\" or \"\" (got \"" + *op.unit + "\")");
  }
  if (op.value && op.value->is_number() && !std::isfinite(op.value->number())) {
    return base::Err(std::string("parameter value must be finite"));
  }

  auto& parameters = document.parameters;
  auto found = std::find_if(parameters.begin(), parameters.end(),
                            [&](const part::Parameter& p) { return p.name == op.name; });
  // An absent field keeps what is stored, so this operation can replace a limit or a description
  // but not reset it to none.
  if (found != parameters.end()) {
    if (op.value) found->value = *op.value;
    if (op.min) found->min = op.min;
    if (op.max) found->max = op.max;
    if (op.unit) found->unit = op.unit;
    if (op.description) found->description = op.description;
    return std::optional<std::string>();
  }
  if (!op.value) return base::Err("new parameter '" + op.name + "' needs a value");
  parameters.push_back(part::Parameter{op.name, *op.value, op.unit, op.min, op.max, op.description});
  return std::optional<std::string>();
}

PartOpResult delete_parameter(part::PartDocument& document, const NameBody& op) {
  auto& parameters = document.parameters;
  auto found = std::find_if(parameters.begin(), parameters.end(),
                            [&](const part::Parameter& p) { return p.name == op.name; });
  if (found == parameters.end()) return base::Err("no parameter named '" + op.name + "'");
  const std::vector<std::string> users = parameter_users(document, op.name);
  if (!users.empty()) {
    std::string labels;
    for (const std::string& label : users) labels += (labels.empty() ? "" : ", ") + label;
    return base::Err("parameter '" + op.name + "' is still used by " + labels + "; change those first");
  }
  // The iterator is still valid here because parameter_users reads the document without changing
  // it.
  parameters.erase(found);
  return std::optional<std::string>();
}

}  // namespace ops_impl
}  // namespace vantorel::core::regen
