#pragma once
// The rule runner: every rule family over every body in a fixed order, the
// findings appended to one list, and the statistics of the whole run.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/check/findings/issue.hpp"
#include "core/check/findings/params.hpp"
#include "core/check/model/check_model.hpp"
#include "core/check/rules/hole_rules.hpp"

namespace vantorel::core::check {

struct CheckStats {
  std::optional<double> min_wall;
  std::optional<Point3> min_wall_at;
  std::optional<double> max_wall;
  std::optional<double> overhang_area;
  std::optional<double> sheet_thickness;
  std::uint64_t bodies = 0;
  std::array<double, 3> size{0, 0, 0};
  std::array<double, 3> build_extent{0, 0, 0};
};

struct HeatmapBody {
  std::string body_id;
  std::string mesh_path;
  std::vector<std::optional<float>> values;  // one per point, rounded to 0.001
};

struct Heatmap {
  HeatmapKind kind = HeatmapKind::kThickness;
  std::string unit;  // "mm" or "deg"
  double min = 0.0;
  double max = 0.0;
  std::optional<double> limit;
  std::vector<HeatmapBody> bodies;
};

struct RuleRunOutput {
  CheckStats stats;
  std::optional<Heatmap> heatmap;
  std::vector<CheckIssue> issues;  // in emitted order
  std::vector<CheckHole> holes;
  // Per model: the distance of each point's vertex sample; empty when the
  // walls were not sampled.
  std::vector<std::vector<std::optional<double>>> vertex_thickness;
  double bed_level = 0.0;
};

// The unit pair (u, w) across a unit direction s: u from x (or y when s is
// nearly x) with its s part removed, w = s × u.
std::pair<Vector3, Vector3> build_frame(const Vector3& s);

// `processors` is the worker budget of the wall passes (the logical
// processor count in a real run; 1 keeps everything on the calling thread).
// Throws CheckRunAborted when a wall worker fails.
RuleRunOutput run_check_rules(const std::vector<CheckModel>& models, ProcessKind process, const CheckLimits& params,
                              const Vector3& build_direction, const std::vector<Vector3>& setups,
                              HeatmapKind heatmap, unsigned processors);

}  // namespace vantorel::core::check
