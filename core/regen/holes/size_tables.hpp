#pragma once
// The standard sizes that hole and thread features name: ISO metric M1 to
// M64 and Unified inch #0 to 1 inch, with their major diameters, pitches,
// clearance holes, inch tap drills and standard counterbores and
// countersinks. Constant data built into the program.
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "core/part/features/hole.hpp"
#include "core/regen/holes/thread_spec.hpp"

namespace vantorel::core::regen {


struct MetricSize {
  std::string_view name;
  double major = 0.0;         // mm
  double coarse_pitch = 0.0;  // mm
  std::span<const double> fine_pitches;  // in the order the sizes list them
  std::array<double, 3> clearance{};     // close, normal, loose (ISO 273 fine, medium, coarse)
};

// Inch rows: lengths in inches; 0 for a series or recess the size lacks.
struct InchSize {
  std::string_view name;
  double major = 0.0;
  double unc_tpi = 0.0;
  double unf_tpi = 0.0;
  double unc_tap_drill = 0.0;
  double unf_tap_drill = 0.0;
  double counterbore_diameter = 0.0;
  double counterbore_depth = 0.0;
  double countersink_diameter = 0.0;
};

std::span<const MetricSize> metric_sizes();  // 28 rows
std::span<const InchSize> inch_sizes();      // 20 rows

// ASCII case-insensitive on the whole name ("m6" finds M6).
const MetricSize* find_metric_size(std::string_view name);
// Exact ("#10", "5/16", "1").
const InchSize* find_inch_size(std::string_view name);

// Millimetres and degrees.
struct StandardCounterbore {
  double diameter = 0.0;
  double depth = 0.0;
};
struct StandardCountersink {
  double diameter = 0.0;
  double angle = 0.0;  // full cone angle: 90 for metric, 82 for inch screws
};

double clearance_diameter(const ThreadSpec& size, part::HoleFit fit);
std::optional<StandardCounterbore> standard_counterbore(const ThreadSpec& size);
std::optional<StandardCountersink> standard_countersink(const ThreadSpec& size);

// v to the nearest multiple of `step` (halves away from zero), then to six
// decimals the same way, so that table arithmetic prints as written.
double round_to_step(double v, double step);

}  // namespace vantorel::core::regen
