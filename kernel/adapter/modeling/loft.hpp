#pragma once
// The two operations that turn sections into a solid:
//   loft        sections prepared here, with a condition at the start and
//               at the end (none, normal, tangent, curvature); the bodies
//               are the part's other bodies, read by tangent and curvature
//               conditions only;
//   loft/sweep  a skin plan somebody else prepared (the loft without
//               conditions, the loft through sections, sweeps along a path
//               and the drafted extrusion), skinned without conditions.
// Both skin under the adapter's guard: a raised cancel flag answers "the
// operation was cancelled" whatever the skin produced, a stop inside
// "kernel crashed during <label>: <text>", and a finished solid must pass
// the validity check ("the lofted solid is invalid: …" or "the
// swept/lofted solid is invalid: …", kind 5, with advice).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/modeling/loft_conditions.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/api/skin/profile_loops.hpp"
#include "kernel/api/skin/skin_plan.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

inline constexpr std::string_view kLoftLabel = "loft";
inline constexpr std::string_view kLoftSweepLabel = "loft/sweep";

inline constexpr std::string_view kLoftInvalidPrefix = "the lofted solid is invalid: ";
inline constexpr std::string_view kLoftInvalidHint =
    "lower the start/end condition weight or move the sections further apart";
inline constexpr std::string_view kLoftSweepInvalidPrefix = "the swept/lofted solid is invalid: ";
inline constexpr std::string_view kLoftSweepInvalidHint =
    "check that the sections do not intersect each other and the path does not fold back onto "
    "itself";
inline constexpr std::string_view kRuledConditionMessage =
    "loft: start/end conditions need a smooth loft (ruled is off)";

// The codes of a condition's type byte.
inline constexpr std::uint8_t kLoftConditionNone = 0;
inline constexpr std::uint8_t kLoftConditionNormal = 1;
inline constexpr std::uint8_t kLoftConditionTangent = 2;
inline constexpr std::uint8_t kLoftConditionCurvature = 3;

// One condition checked and prepared: none for type 0. The weight must be
// positive and finite whatever the type ("loft <label> condition: weight
// must be a positive number (got <weight>)"); tangent and curvature
// conditions gather the faces of `bodies` (under the guard, labelled
// "loft"); a type byte above 3 is refused ("loft <label> condition: unknown
// condition type <n>").
KernelResult<std::optional<loft::LoftEnd>> loft_end_condition(
    double weight, std::uint8_t type, std::span<const api::ShapeHandle> bodies,
    std::string_view label);

// Slot 24. Both types 0: the sections are prepared with `ruled` and handed
// to loft/sweep, whose answer is returned as it is. Otherwise a ruled loft
// is refused, the sections are prepared smooth, the conditions built
// (start, then end) and the skin made with them.
KernelResult<api::ShapeHandle> loft_operation(const std::vector<api::skin::PlanarProfile>& sections,
                                              bool ruled, double start_weight,
                                              std::uint8_t start_type, double end_weight,
                                              std::uint8_t end_type,
                                              std::span<const api::ShapeHandle> bodies);

// Slot 22.
KernelResult<api::ShapeHandle> loft_sweep_operation(const api::skin::SkinPlan& plan);

// The same two with the skin given, for callers that check the frame
// around another skin.
using SkinFunction = std::function<KernelResult<topology::Solid>(
    const api::skin::SkinPlan&, const std::optional<loft::LoftEnd>&,
    const std::optional<loft::LoftEnd>&)>;

KernelResult<api::ShapeHandle> loft_operation_with(
    const SkinFunction& skin, const std::vector<api::skin::PlanarProfile>& sections, bool ruled,
    double start_weight, std::uint8_t start_type, double end_weight, std::uint8_t end_type,
    std::span<const api::ShapeHandle> bodies);
KernelResult<api::ShapeHandle> loft_sweep_operation_with(const SkinFunction& skin,
                                                         const api::skin::SkinPlan& plan);

}  // namespace vantorel::kernel::adapter
