/*
 * Turns a body into a hollowed one, from the memo when the same request was answered before,
 * otherwise by building the inner wall. Input checks come first, then the memo, then one outer
 * mesh that serves up to two attempts, the first with spline faces extended and the second
 * without. An attempt hands out a handle only after the solid has been oriented, validated and
 * found smaller in volume than its input. Only such results are stored, so a memo hit skips those
 * tests.
 */
#include "kernel/adapter/modeling/shell_operation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/tolerance_mesh.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/modeling/model_size.hpp"
#include "kernel/adapter/modeling/modeling_frame.hpp"
#include "kernel/adapter/modeling/shell_inner_wall.hpp"
#include "kernel/adapter/modeling/shell_memo.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::kernel::adapter {
namespace {

// Accompanies failures reported by hollow_solid; the later validity and volume errors are made
// without it.
constexpr std::string_view kShellAdvice = "use a smaller thickness, or open different faces";
// Relative to the model size: for a size of 6.93, a deviation up to 6.93e-9 is reported as 0.
constexpr double kExactMoveFraction = 1e-9;

// What both attempts read; built once per call.
struct ShellContext {
  // The references and the span borrow from the running call, so a context must not outlive it;
  // the mesh is its own.
  const api::ShapeHandle& body;
  const topology::Solid& solid;
  double thickness = 0.0;
  std::span<const std::uint32_t> open_faces;
  TriangleSoup outer_mesh;
  double model_size = 1.0;
};

KernelResult<api::ShellOutcome> shell_attempt(const ShellContext& context, bool extend) {
  // Declared outside the lambda because it is filled under the guard but read after the volume
  // test.
  double fit_deviation = 0.0;
  // The inner wall's edge pass and rim traces may unwind on a cancellation; the guard turns that
  // into an error value.
  auto hollowed = guarded(kShellLabel, [&]() -> KernelResult<topology::Solid> {
    auto solid = hollow_solid(context.solid.boundaries(), context.thickness, context.open_faces,
                              context.outer_mesh, context.model_size, extend, &fit_deviation);
    if (!solid.has_value())
      return base::Err(KernelError{"shell: " + solid.error(), std::string(kShellAdvice),
                                   KernelErrorKind::Invalid});
    // The inner wall comes back closed but not necessarily facing out.
    return orient_solid_outward(std::move(solid.value()));
  });
  if (!hollowed.has_value()) return base::Err(std::move(hollowed.error()));
  api::ShapeHandle handle = make_solid_handle(std::move(hollowed.value()));

  // Validation comes after the orientation and looks at the solid inside the handle, the one that
  // will be returned.
  const api::ValidityReport report =
      validity_check(*solid_from_shape(handle).value(), check_face_wires);
  if (!report.valid)
    return base::Err(
        KernelError::invalid("shell produced an invalid solid: " + report.message.value_or("")));

  // Hollowing must remove material but not all of it. A 4-cube with a closed wall of 1 goes from
  // 64 to 56 and passes; an output of 64 or more, or of 0 or less, is refused.
  auto input = mass_properties_operation(context.body);
  if (!input.has_value()) return base::Err(std::move(input.error()));
  auto output = mass_properties_operation(handle);
  if (!output.has_value()) return base::Err(std::move(output.error()));
  const double v_in = input.value().volume;
  const double v_out = output.value().volume;
  // Strict on both sides, so a NaN volume is refused too.
  if (!(v_out > 0.0 && v_in > v_out))
    return base::Err(KernelError::invalid(
        "shell produced an implausible volume (" + base::fixed_number(v_out, 3) + " from " +
        base::fixed_number(v_in, 3) + "); the thickness is probably too large"));
  // Exact moves (circular rows scaled about their centres, profiles of
  // lines) measure within rounding of the size: they are no approximation.
  if (fit_deviation <= kExactMoveFraction * context.model_size) fit_deviation = 0.0;
  return api::ShellOutcome{std::move(handle), fit_deviation};
}

}  // namespace

// The same operation for callers that do not need the deviation, which is dropped here.
KernelResult<api::ShapeHandle> shell_operation(const api::ShapeHandle& body, double thickness,
                                               std::span<const std::uint32_t> open_faces) {
  auto outcome = shell_operation_with_fit(body, thickness, open_faces);
  if (!outcome.has_value()) return base::Err(std::move(outcome.error()));
  return std::move(outcome.value().body);
}

KernelResult<api::ShellOutcome> shell_operation_with_fit(const api::ShapeHandle& body, double thickness,
                                                         std::span<const std::uint32_t> open_faces) {
  auto admitted = solid_from_shape(body);
  if (!admitted.has_value()) return base::Err(std::move(admitted.error()));
  const topology::Solid& solid = *admitted.value();
  // The negated comparison also catches NaN, for which every ordering test is false. Positive
  // infinity passes it and needs its own test.
  if (!(thickness > kSmallestLength) || thickness == std::numeric_limits<double>::infinity())
    return base::Err(KernelError::invalid("shell thickness must be positive (got " +
                                          base::plain_number(thickness) + ")"));
  // The box samples edges on the pool, which reads the cancel flag.
  auto box = guarded(kShellLabel, [&] { return shells_bounding_box(solid.boundaries()); });
  if (!box.has_value()) return base::Err(std::move(box.error()));
  // A 4-cube gets its diagonal, about 6.93. The floor of 0.001 keeps the limits scaled by this
  // size from shrinking to nothing for a tiny body, and a body without a box counts as size 1.
  const double model_size = box.value() ? std::max(box.value()->diagonal(), 0.001) : 1.0;
  // A wall thinner than the measuring steps of the kernel cannot be told
  // from its outer face: its volume and its validity would be guesses.
  if (thickness < kThinnestWallFraction * model_size)
    return base::Err(KernelError::invalid(
        "shell thickness is too small for the body (got " + base::plain_number(thickness) +
        ", at least " + base::scientific_number(kThinnestWallFraction * model_size, 1) +
        " for its size " + base::fixed_number(model_size, 3) + ")"));

  ShellMemo& memo = process_shell_memo();
  // Without a key the request is still computed, but neither looked up nor stored.
  std::optional<ShellMemoKey> key = shell_memo_key(solid, thickness, open_faces);
  if (key) {
    double stored_deviation = 0.0;
    if (std::optional<topology::Solid> stored = memo.recall(*key, &stored_deviation))
      return api::ShellOutcome{make_solid_handle(std::move(*stored)), stored_deviation};
  }

  // The mesh depends on the input alone, so both attempts can use it; a memo hit returns before
  // this cost arises.
  auto mesh = guarded(kShellLabel, [&] { return mesh_solids_at_model_tolerance(solid.boundaries()); });
  if (!mesh.has_value()) return base::Err(std::move(mesh.error()));
  const ShellContext context{body, solid, thickness, open_faces, std::move(mesh.value()),
                             model_size};

  KernelResult<api::ShellOutcome> answer = shell_attempt(context, true);
  if (!answer.has_value()) {
    // A cancelled attempt may surface as some other failure, so the flag is read as well.
    // Otherwise the second attempt would start after the user had cancelled.
    if (answer.error().kind == KernelErrorKind::Cancelled || is_cancelled())
      return base::Err(cancelled_error());
    // Any other failure leads here, including an invalid solid or an implausible volume. The first
    // error is overwritten, so the caller sees the second attempt's message.
    answer = shell_attempt(context, false);
  }
  // Failures are not stored, so a repeated request that failed is computed again.
  if (answer.has_value() && key) {
    auto result = solid_from_shape(answer.value().body);
    // Storing compresses the solid into a separate record and leaves the answer untouched; if the
    // handle cannot be read back, only the storing is skipped.
    if (result.has_value()) memo.insert(std::move(*key), *result.value(), answer.value().fit_deviation);
  }
  return answer;
}

}  // namespace vantorel::kernel::adapter
