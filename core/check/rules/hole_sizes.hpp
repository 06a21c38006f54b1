#pragma once
// Standard hole sizes: the metric clearance, tap-drill and counterbore
// diameters of M2 to M12, the label of a hole feature's size, the matching
// of measured diameters, and the hole_standard_size rule.
#include <optional>
#include <string>
#include <vector>

#include "core/check/findings/issue.hpp"
#include "core/check/findings/params.hpp"
#include "core/check/model/check_model.hpp"

namespace vantorel::core::check {

struct StandardSize {
  std::string label;
  double diameter = 0.0;
  bool operator==(const StandardSize&) const = default;
};

enum class HoleMatchKind : std::uint8_t { kDrill, kCounterbore, kCounterdrill };

// Ascending by diameter, equal ones by label; with "M3 heat-set insert" for prints.
std::vector<StandardSize> standard_hole_sizes(bool print);
std::string feature_size_label(const FeatureHole& record, HoleMatchKind match);
// Labels of the standard sizes a measured diameter d matches; n is the
// narrowest diameter of its coaxial stack.
std::vector<std::string> diameter_candidates(double d, double n, ProcessKind process);
bool is_standard_drill_size(double d);
std::vector<StandardSize> nearest_standard_sizes(double d, ProcessKind process);

// The hole_standard_size finding for a hole without standard label or
// candidates, or none. `base` carries the common hole-finding values.
std::optional<CheckIssue> hole_standard_size_issue(double d, ProcessKind process, const CheckLimits& params,
                                                   const std::string& hole_phrase, CheckIssue base);

}  // namespace vantorel::core::check
