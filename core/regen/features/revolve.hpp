#pragma once
// The revolution of a sketch's closed profiles about an axis drawn in the
// sketch plane, by an angle in (0, 360] degrees of either sense (a full turn
// when absent).
#include "core/part/features/revolve.hpp"
#include "core/regen/features/tool_solid.hpp"

namespace vantorel::core::regen {

SolidsResult evaluate_revolve(RegenContext& context, const part::Revolve& revolve,
                              const Placement& placement);

// One solid per profile about the model-space axis; `degrees` is clamped
// into [-360, 360]. With `whole_flat_sides` a full turn's flat sides are one
// face each (the document's face numbering decides, whole_flat_sides).
SolidsResult revolve_profiles(const KernelOperations& kernel, const SketchFrame& frame,
                              const std::vector<sketch::SketchProfile>& profiles,
                              const Point3& axis_origin, const Vector3& axis_direction,
                              double degrees, bool whole_flat_sides = false);

SolidsResult revolve_with_spline_fallback(RegenContext& context, const SolvedSketch& sketch,
                                          const Point3& axis_origin,
                                          const Vector3& axis_direction, double degrees);

}  // namespace vantorel::core::regen
