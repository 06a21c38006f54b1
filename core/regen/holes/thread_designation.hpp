#pragma once
// Thread size designations as documents write them ("M6", "M8x1",
// "1/4-20 UNC", "#10-32") turned into ThreadSpecs, the designations the
// system knows, the standard thread nearest to a measured cylinder, and tap
// drill diameters. Pure computation on the size tables.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/regen/holes/thread_spec.hpp"

namespace vantorel::core::regen {

// `unified` chooses the standard: Unified inch when true, ISO metric else.
base::Result<ThreadSpec, std::string> parse_thread_designation(std::string_view text, bool unified);

// For a size without a standard: inch unless the trimmed text starts with
// "M" or "m" (an empty text counts as inch).
bool is_unified_designation(std::string_view text);

// The coarse (UNC) thread within 8 % of `diameter`: compared with the major
// diameter for an external thread, with the tap drill for an internal one.
std::optional<ThreadSpec> nearest_standard_thread(double diameter, bool internal, bool unified);

double tap_drill(const ThreadSpec& spec);  // mm

// Size names in table order (20 inch or 28 metric).
std::vector<std::string> standard_thread_sizes(bool unified);
// "#1-64 UNC", "#1-72 UNF", ...: 39 texts.
std::vector<std::string> unified_thread_designations();
// "M8", "M8x1.0", "M8x0.75", ...: 93 texts.
std::vector<std::string> metric_thread_designations();

// Shortest digits that read back as p, with ".0" on a whole number: "1.0",
// "0.75".
std::string format_pitch(double p);

}  // namespace vantorel::core::regen
