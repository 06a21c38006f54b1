#pragma once
// The tolerances of the modelling operations.
namespace vantorel::kernel::modeling {

// A Newton iteration on a curve parameter has converged once its step is at
// most this (parameter units).
inline constexpr double kStepTolerance = 1e-6;

}  // namespace vantorel::kernel::modeling
