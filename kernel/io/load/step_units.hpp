#pragma once
// The size of a unit of a loaded STEP file, followed through conversion-based
// units and their measures: millimetres per length unit, radians per
// plane-angle unit. A unit that is missing, reached through more than eight
// conversions (a cycle among them, for one), or whose size is not a finite
// number above zero has no size.
#include <cstdint>
#include <optional>

#include "kernel/io/load/entity_tables.hpp"

namespace vantorel::kernel::io::load {

inline constexpr std::uint32_t kMaxUnitConversionDepth = 8;

// Millimetres per unit; callers pass depth 0.
std::optional<double> length_unit_scale(const LoadedStepModel& model, std::uint64_t unit,
                                        std::uint32_t depth = 0);

// Radians per unit; callers pass depth 0.
std::optional<double> plane_angle_unit_scale(const LoadedStepModel& model, std::uint64_t unit,
                                             std::uint32_t depth = 0);

// The first unit of a representation context that `scale` sizes, in the
// order the context lists them.
std::optional<double> context_length_scale(const LoadedStepModel& model, std::uint64_t context);
std::optional<double> context_plane_angle_scale(const LoadedStepModel& model,
                                                std::uint64_t context);

}  // namespace vantorel::kernel::io::load
