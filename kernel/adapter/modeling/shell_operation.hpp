#pragma once
// Hollowing a solid body: the named faces of its single shell become
// openings and every other face gets an inner wall `thickness` inside the
// material. With no open faces the result is the closed body with an inner
// void. The input body is never changed.
//
// In order: admission of the body (its refusal unchanged); the thickness
// check, "shell thickness must be positive (got <thickness>)" (kind 5) for a
// thickness not above 1e-6, NaN or +inf; "shell thickness is too small for
// the body (got <t>, at least <m> for its size <d>)" (kind 5) for a wall
// thinner than the thinnest-wall fraction of the body's diagonal
// (model_size.hpp), which the kernel could not measure; a repeated request is answered from
// the shell memo (shell_memo.hpp) with an equal body and the same stable ids,
// computing nothing; otherwise, under the guard as "shell", the body is
// meshed once and the inner wall is built, first with spline faces extended
// past open ends and, when that fails for any reason but cancellation, once
// more without. Only the last attempt's error is reported:
//   "shell: <why>" (kind 5, hint "use a smaller thickness, or open different
//     faces") when the inner wall cannot be built;
//   "shell produced an invalid solid: <problem>" (kind 5);
//   "shell produced an implausible volume (<out> from <in>); the thickness is
//     probably too large" (kind 5, volumes with three decimals) unless
//     0 < result volume < input volume;
//   the mass properties' own errors unchanged;
//   "the operation was cancelled" (kind 7), with no second attempt.
// A computed result is stored in the memo when its request had a key.
#include <cstdint>
#include <span>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/api/operation_records.hpp"

namespace vantorel::kernel::adapter {

KernelResult<api::ShapeHandle> shell_operation(const api::ShapeHandle& body, double thickness,
                                               std::span<const std::uint32_t> open_faces);

// The same, with the largest distance measured between a moved face and the
// exact offset of its face (kept in the memo with the body).
KernelResult<api::ShellOutcome> shell_operation_with_fit(const api::ShapeHandle& body, double thickness,
                                                         std::span<const std::uint32_t> open_faces);

}  // namespace vantorel::kernel::adapter
