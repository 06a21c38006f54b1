/*
 * Resolves a unit id to a scale by walking from a conversion-based unit to its measure and on to
 * that measure's unit, until an SI unit ends the chain. Length and plane angle share this walk and
 * differ in the table searched and in the factor from SI base unit to result. The context
 * functions run it over the listed units until one resolves.
 */
#include "kernel/io/load/step_units.hpp"

#include <cmath>

namespace vantorel::kernel::io::load {

namespace {

using UnitTable = std::unordered_map<std::uint64_t, UnitDefinition>;

std::optional<double> unit_scale(const LoadedStepModel& model, const UnitTable& units,
                                 double si_to_result, std::uint64_t unit, std::uint32_t depth) {
  // Depth counts the conversions already followed. No visited set is kept, so this limit is also
  // what ends a cycle.
  if (depth > kMaxUnitConversionDepth) return std::nullopt;
  const auto found = units.find(unit);
  if (found == units.end()) return std::nullopt;
  double x = 0.0;
  if (const auto* si = std::get_if<UnitDefinition::Si>(&found->second.kind)) {
    x = si->factor * si_to_result;
  } else {
    const auto& conversion = std::get<UnitDefinition::ConversionBased>(found->second.kind);
    const auto measure = model.measures.find(conversion.measure);
    if (measure == model.measures.end()) return std::nullopt;
    const auto s = unit_scale(model, units, si_to_result, measure->second.unit, depth + 1);
    if (!s) return std::nullopt;
    // For an inch, the millimetre below gives 0.001 * 1000 = 1, and 1 * 25.4 = 25.4.
    x = *s * measure->second.value;
  }
  // Tested at each level of the chain; NaN fails the first comparison, infinity the second.
  if (x > 0.0 && std::isfinite(x)) return x;
  return std::nullopt;
}

template <class Scale>
std::optional<double> first_in_context(const LoadedStepModel& model, std::uint64_t context,
                                       Scale scale) {
  const auto units = model.context_units.find(context);
  if (units == model.context_units.end()) return std::nullopt;
  for (const std::uint64_t unit : units->second) {
    // A default argument does not carry through `scale`, so depth 0 is passed explicitly.
    if (const auto s = scale(model, unit, 0)) return s;
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> length_unit_scale(const LoadedStepModel& model, std::uint64_t unit,
                                        std::uint32_t depth) {
  return unit_scale(model, model.units, 1000.0, unit, depth);
}

std::optional<double> plane_angle_unit_scale(const LoadedStepModel& model, std::uint64_t unit,
                                             std::uint32_t depth) {
  return unit_scale(model, model.plane_angle_units, 1.0, unit, depth);
}

std::optional<double> context_length_scale(const LoadedStepModel& model, std::uint64_t context) {
  return first_in_context(model, context, length_unit_scale);
}

std::optional<double> context_plane_angle_scale(const LoadedStepModel& model,
                                                std::uint64_t context) {
  return first_in_context(model, context, plane_angle_unit_scale);
}

}  // namespace vantorel::kernel::io::load
