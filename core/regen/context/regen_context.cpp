#include "core/regen/context/regen_context.hpp"

namespace vantorel::core::regen {

Placement placement_product(const Placement& a, const Placement& b) {
  Placement out{};
  for (std::size_t r = 0; r < 4; ++r)
    for (std::size_t c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (std::size_t k = 0; k < 4; ++k) sum += a[4 * r + k] * b[4 * k + c];
      out[4 * r + c] = sum;
    }
  return out;
}

kernel::api::Matrix4 placement_matrix(const Placement& placement) {
  kernel::api::Matrix4 m;
  for (std::size_t r = 0; r < 4; ++r)
    for (std::size_t c = 0; c < 4; ++c) m(r, c) = placement[4 * r + c];
  return m;
}

}  // namespace vantorel::core::regen
