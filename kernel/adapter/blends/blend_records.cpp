/*
 * Scales the blend tolerances with the model, with a floor at size 1.
 */
#include "kernel/adapter/blends/blend_records.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/adapter/blends/tolerances.hpp"

namespace vantorel::kernel::adapter::blend {

BlendTolerances blend_tolerances(double model_size) {
  // NaN needs its own test, because std::max(NaN, 1.0) returns NaN.
  const double size = std::isnan(model_size) ? 1.0 : std::max(model_size, 1.0);
  const double tol = size * kBlendToleranceShare;
  return {tol, 10.0 * tol, 100.0 * tol};
}

}  // namespace vantorel::kernel::adapter::blend
