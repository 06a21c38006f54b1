#pragma once
// The three primitives made from numbers alone: an axis-aligned box placed
// by its minimum corner or its centre, a cylinder standing on its base
// centre along a world axis, and a sphere.
#include <span>
#include <string>

#include "core/part/features/primitives.hpp"
#include "core/regen/features/tool_solid.hpp"

namespace vantorel::core::regen {

SolidsResult evaluate_box(RegenContext& context, const part::BoxFeature& box,
                          const Placement& placement);
SolidsResult evaluate_cylinder(RegenContext& context, const part::Cylinder& cylinder,
                               const Placement& placement);
SolidsResult evaluate_sphere(RegenContext& context, const part::Sphere& sphere,
                             const Placement& placement);

// "[10.0, 0.0, 5.0]": the numbers in their debug form.
std::string format_number_list(std::span<const double> numbers);

}  // namespace vantorel::core::regen
