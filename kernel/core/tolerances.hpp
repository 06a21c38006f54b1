#pragma once
// The tolerances of the vector math and quadrature rules.
namespace vantorel::kernel::core {
// Newton's iteration on a Legendre root in [-1, 1] stops once its step is
// below this, under half the spacing of doubles near 1 (1.1e-16): the step no
// longer moves the root.
inline constexpr double kLegendreRootStep = 1e-16;
}  // namespace vantorel::kernel::core
