#pragma once
// The extrusion of a sketch's closed profiles along the sketch normal: by a
// distance (normal, reverse or symmetric), or "through" the target body,
// optionally tapered by a draft angle. Exact spline profiles are tried first
// and replaced by their line-and-arc form, with a note, when the kernel
// refuses them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/part/features/extrude.hpp"
#include "core/regen/features/tool_solid.hpp"

namespace vantorel::core::regen {

// The profile solids of one extrusion, placed by the instance placement.
SolidsResult evaluate_extrude(RegenContext& context, const part::Extrude& extrude,
                              const Placement& placement);

// A length that takes an extrusion from `point` past the far side of the
// target body (its box centre distance plus its box diagonal, plus 1 mm).
base::Result<double, std::string> extrude_through_distance(const RegenContext& context,
                                                           const std::optional<std::string>& target,
                                                           const Point3& point,
                                                           std::string_view label);

// One solid per profile: each planar face moved by `start` along the normal,
// then extruded by `length` along it.
SolidsResult extrude_profiles(const KernelOperations& kernel, const SketchFrame& frame,
                              const std::vector<sketch::SketchProfile>& profiles, double start,
                              double length);

// One kernel call turning a sketch profile into a solid.
using ProfileStep = std::function<SolidsResult(const std::vector<sketch::SketchProfile>&)>;

// The exact profiles through `step` when the sketch has them; on their
// refusal the line-and-arc profiles, adding the warning note.
SolidsResult with_spline_fallback(RegenContext& context, const SolvedSketch& sketch,
                                  const ProfileStep& step);

SolidsResult extrude_with_spline_fallback(RegenContext& context, const SolvedSketch& sketch,
                                          double start, double length);

}  // namespace vantorel::core::regen
