/*
 * Makes two passes over the shells, closedness first and validity second, and returns at the first
 * defect, so an open shell is reported even if an earlier one is invalid in another way.
 */
#include "kernel/adapter/edits/checked_solid.hpp"

#include <optional>
#include <string>
#include <utility>

#include "kernel/topology/open_shell_diagnosis.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::adapter {

KernelResult<topology::Solid> solid_from_shells_checked(std::string_view label,
                                                        std::vector<topology::Shell> shells) {
  for (std::size_t i = 0; i < shells.size(); ++i) {
    const topology::ShellCondition condition = topology::shell_condition_of_faces(shells[i].faces);
    if (condition != topology::ShellCondition::Closed)
      return base::Err(KernelError::invalid(std::string(label) +
                                            " could not close the body it built: " +
                                            topology::open_shell_diagnosis(shells[i].faces)));
  }
  // A shell without faces gets through the first pass and is refused here as empty.
  for (const topology::Shell& shell : shells) {
    if (const std::optional<topology::TopologyError> error = topology::check_solid_shell(shell.faces))
      return base::Err(KernelError::invalid(std::string(label) + " produced an invalid solid: " +
                                            std::string(topology::to_string(*error))));
  }
  // The unchecked constructor is enough after both passes. An empty list passes them too and gives
  // a solid without shells.
  return topology::Solid::new_unchecked(std::move(shells));
}

}  // namespace vantorel::kernel::adapter
