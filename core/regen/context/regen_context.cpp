#include "core/regen/context/regen_context.hpp"

namespace vantorel::core::regen {

kernel::api::Matrix4 placement_matrix(const Placement& placement) {
  kernel::api::Matrix4 m;
  for (std::size_t r = 0; r < 4; ++r)
    for (std::size_t c = 0; c < 4; ++c) m(r, c) = placement[4 * r + c];
  return m;
}

}  // namespace vantorel::core::regen
