/*
 * Picks the index of the body an operation acts on, and turns kernel errors into text. A named
 * target is searched by id; without a name, the last body that is not mesh-only is taken. Both
 * paths then meet one mesh-only check, so an index is returned only for an exact body.
 */
#include "core/regen/targets/target_body.hpp"

#include <vector>

namespace vantorel::core::regen {

namespace {

std::string body_id_list(const std::vector<BodyEntry>& bodies) {
  if (bodies.empty()) return "none";
  std::string out;
  for (const BodyEntry& body : bodies) {
    if (!out.empty()) out += ", ";
    out += body.id;
  }
  return out;
}

}  // namespace

base::Result<std::size_t, std::string> resolve_target_body(const RegenContext& context,
                                                           const std::optional<std::string>& target,
                                                           std::string_view label) {
  const auto& bodies = context.bodies;
  std::size_t chosen = 0;
  if (target) {
    std::size_t i = 0;
    while (i < bodies.size() && bodies[i].id != *target) ++i;
    if (i == bodies.size())
      return base::Err("unknown target body '" + *target + "' (bodies: " + body_id_list(bodies) +
                       ")");
    chosen = i;
  } else {
    if (bodies.empty())
      return base::Err(std::string(label) +
                       " needs an existing body; create one first (operation \"new\")");
    chosen = bodies.size() - 1;
    // The unsigned index is tested before it is decremented, so the loop sees size - 1 down to 0
    // and ends without wrapping. For exact, exact, mesh-only it picks 1.
    for (std::size_t i = bodies.size(); i-- > 0;) {
      if (!context.kernel.mesh_only_reason(bodies[i].body)) {
        chosen = i;
        break;
      }
    }
  }
  // Catches a named mesh-only body, and the fallback when no body is exact.
  if (auto reason = context.kernel.mesh_only_reason(bodies[chosen].body))
    return base::Err("body " + bodies[chosen].id +
                     " is mesh-only (could not be converted to an exact solid: " + *reason + "); " +
                     std::string(label) + " needs an exact body");
  return chosen;
}

std::string kernel_error_text(const kernel::api::KernelError& error) {
  if (!error.hint) return error.message;
  return error.message + " (" + *error.hint + ")";
}

}  // namespace vantorel::core::regen
