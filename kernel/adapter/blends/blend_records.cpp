#include "kernel/adapter/blends/blend_records.hpp"

#include <algorithm>
#include <cmath>

namespace vantorel::kernel::adapter::blend {

BlendTolerances blend_tolerances(double model_size) {
  const double size = std::isnan(model_size) ? 1.0 : std::max(model_size, 1.0);
  const double tol = size * 1e-7;
  return {tol, 10.0 * tol, 100.0 * tol};
}

}  // namespace vantorel::kernel::adapter::blend
