#pragma once
// The hole stage of the rule runner: every hole of a body attributed to the
// hole feature that made it, named by its standard size, recorded, and
// checked for size, standard size, depth, edge distance, setup access and
// spacing.
#include <optional>
#include <string>
#include <vector>

#include "core/check/findings/issue.hpp"
#include "core/check/findings/params.hpp"
#include "core/check/model/check_model.hpp"

namespace vantorel::base::json {
class Writer;
}

namespace vantorel::core::check {

struct CheckHole {
  std::string body_id;
  std::vector<std::uint32_t> face_ids;
  std::vector<std::string> standard_candidates;
  std::optional<std::string> feature;
  std::optional<std::string> standard;
  std::string identity;  // "feature" or "diameter"
  double diameter = 0.0;
  double depth = 0.0;
  Vector3 axis;
  Point3 center;
  bool through = false;
};

void run_hole_rules(std::vector<CheckIssue>& findings, const CheckLimits& params, ProcessKind process,
                    const std::vector<Vector3>& setups, const CheckModel& model,
                    std::optional<double> sheet_thickness, std::vector<CheckHole>& holes_out);

void write_hole(base::json::Writer& w, const CheckHole& hole);

}  // namespace vantorel::core::check
