#include "core/assembly/checks/assembly_validation.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "core/assembly/checks/assembly_ids.hpp"
#include "core/part/checks/document_checks.hpp"
#include "core/part/material/resolve.hpp"
#include "core/part/part_document.hpp"

namespace vantorel::core::assembly::checks {
namespace {

// The ids one walk fills in: what next_component_id / next_mate_id of the
// list at that moment gives, kept up to date as ids are given rather than
// asked of the whole list again for each missing one (a long list without
// ids would otherwise be quadratic). The addition wraps as theirs does.
class MissingIds {
 public:
  template <class Items>
  MissingIds(char prefix, const Items& items) : prefix_(prefix) {
    for (const auto& item : items) note(parse_numbered_id(prefix_, item.id));
  }
  std::string take() {
    const std::uint64_t n = seen_ ? largest_ + 1 : 1;
    note(n);
    return std::string(1, prefix_) + std::to_string(n);
  }

 private:
  // The largest number met, with a flag rather than as an optional: g++ 12
  // takes the optional's value for uninitialised once inlined.
  void note(std::optional<std::uint64_t> n) {
    if (n && (!seen_ || *n > largest_)) {
      largest_ = *n;
      seen_ = true;
    }
  }
  char prefix_;
  bool seen_ = false;
  std::uint64_t largest_ = 0;
};

base::Result<void, std::string> check_parameter_names(const AssemblyDocument& document) {
  std::set<std::string_view> seen;
  for (const part::Parameter& parameter : document.parameters) {
    if (!part::is_valid_parameter_name(parameter.name) || part::is_reserved_expression_name(parameter.name)) {
      return base::Err("invalid parameter name '" + parameter.name + "'");
    }
    if (!seen.insert(parameter.name).second) return base::Err("duplicate parameter '" + parameter.name + "'");
  }
  return {};
}

base::Result<void, std::string> resolves(const part::MaterialSpec& spec) {
  auto material = part::resolve_material(spec);
  if (!material) return base::Err(std::move(material).error());
  return {};
}

}  // namespace

std::string describe_component_error(const std::vector<Component>& components, std::size_t index,
                                     std::string_view message) {
  return "component " + components.at(index).id + ": embedded part: " + std::string(message);
}

base::Result<void, std::string> validate_assembly_document(AssemblyDocument& document) {
  if (document.schema != kAssemblySchema) {
    return base::Err("unsupported schema '" + document.schema + "' (expected 'vantorel.assembly/1')");
  }
  if (document.units != "mm") return base::Err("unsupported units '" + document.units + "' (only \"mm\")");

  MissingIds component_ids('c', document.components);
  for (std::size_t i = 0; i < document.components.size(); ++i) {
    Component& component = document.components[i];
    if (component.id.empty()) component.id = component_ids.take();
    if (auto* part = std::get_if<part::PartDocument>(&component.source.form)) {
      if (auto valid = part::PartDocument::validate(*part); !valid) {
        return base::Err(describe_component_error(document.components, i, valid.error()));
      }
    }
  }
  MissingIds mate_ids('m', document.mates);
  for (Mate& mate : document.mates) {
    if (mate.id.empty()) mate.id = mate_ids.take();
  }
  if (auto names = check_parameter_names(document); !names) return names;
  if (auto ids = check_assembly_ids(document, &resolves); !ids) return base::Err(std::move(ids.error().message));
  return {};
}

}  // namespace vantorel::core::assembly::checks
