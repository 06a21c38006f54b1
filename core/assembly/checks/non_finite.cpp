#include "core/assembly/checks/non_finite.hpp"

#include "core/part/non_finite.hpp"

namespace vantorel::core::assembly::checks {

// The record text holds null only where a number was not finite (absent
// members are left out), so the one writer of the records is asked rather
// than a walk of every field that could drift from it.
std::optional<std::string> find_non_finite_number(const AssemblyDocument& document) {
  return part::find_null_path(AssemblyDocument::to_text(document));
}

}  // namespace vantorel::core::assembly::checks
