/*
 * Skins a row of planar sections into a solid, with optional conditions at the two ends. The
 * sections become a plan, each end becomes an optional LoftEnd, and the skin function turns these
 * into a solid that finished wraps and checks. Each stage answers with an error that ends the
 * operation at once, so the order of the stages decides which error a caller sees. Sampling and
 * skinning run under guarded, as does the preparation. The skin function is a parameter of the two
 * _with functions; the plain entry points pass loft::skin_solid.
 */
#include "kernel/adapter/modeling/loft.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/modeling/skinning.hpp"
#include "kernel/api/skin/loft_sections.hpp"

namespace vantorel::kernel::adapter {

using api::ShapeHandle;
using loft::LoftEnd;

namespace {

// The finishing steps after the guarded skin: wrap the solid and refuse it
// unless it passes the validity check.
KernelResult<ShapeHandle> finished(KernelResult<topology::Solid> skinned,
                                   std::string_view invalid_prefix, std::string_view hint) {
  // An error from the skin goes on unchanged; the prefix and the hint belong only to a solid that
  // was built and then failed the check.
  if (!skinned.has_value()) return base::Err(std::move(skinned.error()));
  ShapeHandle handle = make_solid_handle(std::move(skinned.value()));
  // The check reads the solid back out of the handle, since the solid itself was moved into it.
  const api::ValidityReport report =
      validity_check(*solid_from_shape(handle).value(), check_face_wires);
  if (!report.valid)
    return base::Err(KernelError::invalid(std::string(invalid_prefix) + report.message.value_or(""))
                         .with_message(hint));
  return handle;
}

KernelError sections_refused(const std::string& text) {
  return KernelError::invalid("loft: " + text);
}

// The sections prepared into a plan under the guard: whatever the numbers of
// the sections, a stop in the preparation answers as a crash of the loft,
// never as an exception through the interface. The preparation is an
// argument check: its answer stands even while the cancel flag is raised.
KernelResult<api::skin::SkinPlan> prepared_sections(
    const std::vector<api::skin::PlanarProfile>& sections, bool ruled) {
  // Lives outside the guarded call, so a plan or a refusal stored by the callback outlasts
  // whatever guarded answers.
  std::optional<KernelResult<api::skin::SkinPlan>> prepared;
  auto stopped = guarded(kLoftLabel, [&] {
    auto plan = api::skin::skin_sections(sections, ruled);
    if (plan.has_value()) prepared.emplace(std::move(plan.value()));
    else prepared.emplace(base::Err(sections_refused(plan.error())));
    // The value carries nothing; the outcome is already in prepared, even when the sections were
    // refused.
    return true;
  });
  // A stored outcome wins. The error of guarded is read only when the callback stopped before
  // storing one.
  if (prepared) return std::move(*prepared);
  return base::Err(std::move(stopped.error()));
}

}  // namespace

KernelResult<std::optional<LoftEnd>> loft_end_condition(double weight, std::uint8_t type,
                                                        std::span<const ShapeHandle> bodies,
                                                        std::string_view label) {
  const std::string prefix = "loft " + std::string(label) + " condition: ";
  // The weight is judged before the type, so a weight of 0, NaN or infinity is refused even for an
  // end without a condition. Writing it as a negation catches NaN, which fails every comparison.
  if (!(std::isfinite(weight) && weight > 0.0))
    return base::Err(KernelError::invalid(prefix + "weight must be a positive number (got " +
                                          base::plain_number(weight) + ")"));
  // An empty optional is a success: this end has no condition.
  if (type == kLoftConditionNone) return std::optional<LoftEnd>{};
  // Relies on the curvature type having the highest number of the known types.
  if (type > kLoftConditionCurvature)
    return base::Err(
        KernelError::invalid(prefix + "unknown condition type " + std::to_string(type)));
  LoftEnd end;
  end.label = std::string(label);
  end.weight = weight;
  end.curvature = type == kLoftConditionCurvature;
  // A normal condition needs nothing from the other bodies, so its context stays as constructed
  // and the bodies are not looked at.
  if (type != kLoftConditionNormal) {
    // Sampling other bodies is kernel work: a stop in it must not escape.
    KernelResult<loft::AdjacentFaceContext> context =
        guarded(kLoftLabel, [&] { return loft::adjacent_face_context(bodies, label); });
    if (!context.has_value()) return base::Err(std::move(context.error()));
    end.context = std::move(context.value());
  }
  return std::optional<LoftEnd>{std::move(end)};
}

KernelResult<ShapeHandle> loft_sweep_operation_with(const SkinFunction& skin,
                                                    const api::skin::SkinPlan& plan) {
  // Stands for both ends: a sweep plan is skinned without conditions.
  const std::optional<LoftEnd> none;
  return finished(guarded(kLoftSweepLabel, [&] { return skin(plan, none, none); }),
                  kLoftSweepInvalidPrefix, kLoftSweepInvalidHint);
}

KernelResult<ShapeHandle> loft_operation_with(const SkinFunction& skin,
                                              const std::vector<api::skin::PlanarProfile>& sections,
                                              bool ruled, double start_weight,
                                              std::uint8_t start_type, double end_weight,
                                              std::uint8_t end_type,
                                              std::span<const ShapeHandle> bodies) {
  // Without conditions the loft is the sweep of its plan and answers with the sweep's label,
  // prefix and hint. The weights are not read on this path; with a condition at just one end, both
  // weights are checked.
  if (start_type == kLoftConditionNone && end_type == kLoftConditionNone) {
    auto plan = prepared_sections(sections, ruled);
    if (!plan.has_value()) return base::Err(std::move(plan.error()));
    return loft_sweep_operation_with(skin, plan.value());
  }
  // Refused before the sections are prepared, so this message comes first even when the sections
  // are bad too. Past this point ruled is false, hence the literal below.
  if (ruled) return base::Err(KernelError::invalid(std::string(kRuledConditionMessage)));
  auto plan = prepared_sections(sections, false);
  if (!plan.has_value()) return base::Err(std::move(plan.error()));
  // The start is settled before the end, so when both are bad the caller hears about the start.
  KernelResult<std::optional<LoftEnd>> start =
      loft_end_condition(start_weight, start_type, bodies, "start");
  if (!start.has_value()) return base::Err(std::move(start.error()));
  KernelResult<std::optional<LoftEnd>> end =
      loft_end_condition(end_weight, end_type, bodies, "end");
  if (!end.has_value()) return base::Err(std::move(end.error()));
  // Only here do the conditions reach the skin; an end of type none arrives as an empty optional.
  return finished(
      guarded(kLoftLabel, [&] { return skin(plan.value(), start.value(), end.value()); }),
      kLoftInvalidPrefix, kLoftInvalidHint);
}

KernelResult<ShapeHandle> loft_sweep_operation(const api::skin::SkinPlan& plan) {
  return loft_sweep_operation_with(loft::skin_solid, plan);
}

KernelResult<ShapeHandle> loft_operation(const std::vector<api::skin::PlanarProfile>& sections,
                                         bool ruled, double start_weight, std::uint8_t start_type,
                                         double end_weight, std::uint8_t end_type,
                                         std::span<const ShapeHandle> bodies) {
  return loft_operation_with(loft::skin_solid, sections, ruled, start_weight, start_type,
                             end_weight, end_type, bodies);
}

}  // namespace vantorel::kernel::adapter
