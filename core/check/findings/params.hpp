#pragma once
// The thresholds of a design check: the per-process defaults, the request's
// three-state overrides ("params"), and the build and setup directions.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "kernel/core/vector_math.hpp"

namespace vantorel::core::check {

enum class ProcessKind : std::uint8_t { kCnc, kPrintFdm, kPrintSla, kInjection, kSheetMetal, kGeneral };

std::string_view process_word(ProcessKind process);
std::string_view process_label(ProcessKind process);
std::optional<ProcessKind> process_from_word(std::string_view word);

enum class HeatmapKind : std::uint8_t { kThickness, kOverhang, kNone };

// Absent (nullopt), null (an empty inner optional), or a value.
template <class T>
using Override = std::optional<std::optional<T>>;

// Three numbers [x, y, z], or an axis word such as "+Z" or "-x".
using DirectionSpec = std::variant<std::array<double, 3>, std::string>;

struct CheckParams {
  Override<double> min_wall;
  Override<double> max_wall;
  Override<double> min_hole_diameter;
  Override<double> max_hole_depth_ratio;
  Override<double> min_edge_distance_ratio;
  Override<double> min_hole_spacing_ratio;
  Override<double> tool_radius;
  Override<double> max_pocket_depth_ratio;
  Override<double> overhang_angle;
  Override<double> max_bridge;
  Override<double> min_draft;
  Override<double> sheet_tolerance;
  Override<double> min_bend_radius_ratio;
  // Any length: only three positive numbers are accepted.
  Override<std::vector<double>> build_volume;
  std::optional<double> min_feature;  // absent and null both keep the default
  std::optional<bool> undercuts;
  std::optional<bool> standard_holes;
  std::optional<std::vector<DirectionSpec>> setups;
};

struct CheckLimits {
  std::optional<double> min_wall;
  std::optional<double> max_wall;
  std::optional<double> min_hole_diameter;
  std::optional<double> max_hole_depth_ratio;
  std::optional<double> min_edge_distance_ratio;
  std::optional<double> min_hole_spacing_ratio;
  std::optional<double> tool_radius;
  std::optional<double> max_pocket_depth_ratio;
  std::optional<double> overhang_angle;
  std::optional<double> max_bridge;
  std::optional<double> min_draft;
  std::optional<double> sheet_tolerance;
  std::optional<double> min_bend_radius_ratio;
  std::optional<std::array<double, 3>> build_volume;
  double min_feature = 0.1;
  bool undercuts = false;
  bool standard_holes = false;

  bool operator==(const CheckLimits&) const = default;
};

// The numeric thresholds in declared order with their request keys, for the
// readers, the report writer and the tests.
struct NumericLimit {
  std::string_view key;
  Override<double> CheckParams::*param;
  std::optional<double> CheckLimits::*limit;
};
const std::array<NumericLimit, 13>& numeric_limits();

struct CheckRequest {
  std::string model_id;
  ProcessKind process = ProcessKind::kGeneral;
  CheckParams params;
  std::optional<DirectionSpec> build_direction;
  std::optional<std::string> body_id;
  std::optional<HeatmapKind> heatmap;
};

struct ResolvedParams {
  CheckLimits limits;
  kernel::core::Vector3 build_direction;
};

CheckLimits default_limits(ProcessKind process);

// The effective thresholds and the unit build direction, or the sentence
// that refuses the request. Pure: the same request gives the same answer.
base::Result<ResolvedParams, std::string> resolve_check_params(const CheckRequest& request);

// The unit vector of one direction specification, or why it has none.
base::Result<kernel::core::Vector3, std::string> parse_direction(const DirectionSpec& spec);

}  // namespace vantorel::core::check
