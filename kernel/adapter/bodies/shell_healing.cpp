/*
 * The vertices give a length, robust_split receives the shell together with that length, and a
 * topology error it returns leaves here as a KernelError.
 */
#include "kernel/adapter/bodies/shell_healing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "kernel/healing/robust_split.hpp"

namespace vantorel::kernel::adapter {

KernelError topology_kernel_error(topology::TopologyError error) {
  std::string message = "topology: ";
  message.append(topology::to_string(error));
  return KernelError::invalid(std::move(message));
}

double healing_size(const topology::CompressedShell& shell) {
  if (shell.vertices.empty()) return 1.0;
  constexpr double inf = std::numeric_limits<double>::infinity();
  double lo[3] = {inf, inf, inf};
  double hi[3] = {-inf, -inf, -inf};
  for (const core::Point3& p : shell.vertices) {
    const double c[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      // Tested per coordinate because std::min and std::max keep the old bound when the new value
      // is NaN, so a NaN vertex would otherwise drop out of the box unnoticed.
      if (!std::isfinite(c[k])) return 1.0;
      lo[k] = std::min(lo[k], c[k]);
      hi[k] = std::max(hi[k], c[k]);
    }
  }
  const double size = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  return std::isnormal(size) && size > 0.0 ? size : 1.0;
}

KernelResult<topology::Shell> heal_converted_shell(topology::CompressedShell shell) {
  // Measured first, since the next line moves the shell away.
  const double size = healing_size(shell);
  auto healed = healing::robust_split(std::move(shell), size);
  if (!healed) return base::Err(topology_kernel_error(healed.error()));
  return std::move(*healed);
}

}  // namespace vantorel::kernel::adapter
