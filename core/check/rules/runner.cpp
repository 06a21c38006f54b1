/*
 * Runs the checks over a set of bodies and gathers findings, statistics and an optional heatmap in
 * one output. The bed level comes first, from all bodies together, because the later plate tests
 * compare against it. Then each body passes through validity, size, wall, hole and process rules,
 * in that order, since the hole rules need the sheet thickness found with the walls. Extents and
 * build volume follow for the set as a whole. Rounding comes last, so the comparisons between
 * bodies use the full values.
 */
#include "core/check/rules/runner.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/total_order.hpp"
#include "core/check/rules/process_rules.hpp"
#include "core/check/rules/sheet_metal.hpp"
#include "core/check/rules/validity.hpp"
#include "core/check/rules/walls.hpp"

namespace vantorel::core::check {
namespace {

using kernel::core::cross;
using kernel::core::dot;
using kernel::core::magnitude;

constexpr double kInf = std::numeric_limits<double>::infinity();
// The part fits the build volume with this slack (mm).
constexpr double kBuildVolumeTolerance = 1e-9;

// The lowest point along the build direction over all bodies, so that they share one plate.
// Without any points the level stays infinite.
double bed_level(const std::vector<CheckModel>& models, const Vector3& d) {
  double level = kInf;
  for (const CheckModel& m : models)
    for (const Point3& p : m.points) {
      const double h = dot(p.to_vec(), d);
      if (h < level) level = h;  // a NaN never replaces the running minimum
    }
  return level;
}

// Called once per body on the same stats, so the extremes run across bodies. The minimum uses the
// sample's distance and the maximum its thickness, the latter only for samples that stand for some
// area. Of equal minima the first keeps its location.
void update_wall_stats(const std::vector<WallSample>& samples, CheckStats& stats) {
  for (const WallSample& s : samples) {
    if (!stats.min_wall || *stats.min_wall > s.distance) {
      stats.min_wall = s.distance;
      stats.min_wall_at = s.origin;
    }
    if (s.area > 0 && (!stats.max_wall || s.thickness > *stats.max_wall)) stats.max_wall = s.thickness;
  }
}

std::string size_text(const std::array<double, 3>& e) {
  return format_mm(e[0]) + " × " + format_mm(e[1]) + " × " + format_mm(e[2]) + " mm";
}

// Measures two boxes: build_extent in a frame turned to the build direction, and size along the
// model's own axes.
void measure_extents(const std::vector<CheckModel>& models, const Vector3& d, CheckStats& stats) {
  const auto [u, w] = build_frame(d);
  std::array<double, 3> lo{kInf, kInf, kInf}, hi{-kInf, -kInf, -kInf};
  bool any = false;
  for (const CheckModel& m : models)
    for (const Point3& p : m.points) {
      any = true;
      // The build direction must stay in third place, because build_volume_rule takes element 2 as
      // the height.
      const double c[3] = {dot(p.to_vec(), u), dot(p.to_vec(), w), dot(p.to_vec(), d)};
      for (std::size_t i = 0; i < 3; ++i) {
        // fmin and fmax ignore a NaN operand, so a bad coordinate does not spoil the range.
        lo[i] = std::fmin(lo[i], c[i]);
        hi[i] = std::fmax(hi[i], c[i]);
      }
    }
  // Leaves the stats untouched instead of writing infinite differences.
  if (!any) return;
  std::array<double, 3> blo{kInf, kInf, kInf}, bhi{-kInf, -kInf, -kInf};
  for (const CheckModel& m : models) {
    // An inverted box marks a body without points.
    if (m.bbox_min.x > m.bbox_max.x) continue;
    for (std::size_t i = 0; i < 3; ++i) {
      blo[i] = std::fmin(blo[i], m.bbox_min[i]);
      bhi[i] = std::fmax(bhi[i], m.bbox_max[i]);
    }
  }
  for (std::size_t i = 0; i < 3; ++i) {
    stats.build_extent[i] = round_micro(hi[i] - lo[i]);
    stats.size[i] = round_micro(bhi[i] - blo[i]);
  }
}

// Needs at least one model, which the caller ensures by asking for points first. A part that fits
// as placed gives no finding, one that fits after turning a warning, and one that fits in no
// axis-parallel position an error.
void build_volume_rule(const std::vector<CheckModel>& models, ProcessKind process, const std::array<double, 3>& b,
                       const std::array<double, 3>& e, std::vector<CheckIssue>& issues) {
  const double t = kBuildVolumeTolerance;
  // The height must fit as it is, but the footprint may be turned by 90°. A part of 200 × 100 × 50
  // fits a volume of 150 × 250 × 100 this way: 100 ≤ 150 and 200 ≤ 250.
  const bool upright = e[2] <= b[2] + t && ((e[0] <= b[0] + t && e[1] <= b[1] + t) || (e[1] <= b[0] + t && e[0] <= b[1] + t));
  if (upright) return;
  auto sorted = [](std::array<double, 3> v) {
    // A plain < would break the ordering std::sort requires if a value were NaN; the total order
    // does not.
    std::sort(v.begin(), v.end(), [](double x, double y) { return base::total_order_less(x, y); });
    return v;
  };
  const auto se = sorted(e), sb = sorted(b);
  bool turned = true;
  // Comparing smallest with smallest up to largest with largest covers all six ways to assign the
  // sides.
  for (std::size_t i = 0; i < 3; ++i) turned = turned && se[i] <= sb[i] + t;
  const CheckModel& first = models.front();
  CheckIssue issue;
  issue.rule = "build_volume";
  // The finding concerns all bodies together but is attached to the first one.
  issue.body_id = first.body_id;
  issue.point = body_centre(first);
  const std::string label(process_label(process));
  if (turned) {
    issue.severity = IssueSeverity::kWarning;
    issue.message = "The part (" + size_text(e) + ") only fits the typical " + label + " build volume (" +
                    size_text(b) + ") when re-oriented";
    issue.suggestion = "Choose another build direction / setup, or set params.buildVolume to your machine's size.";
  } else {
    issue.severity = IssueSeverity::kError;
    issue.message = "The part (" + size_text(e) + ") is larger than the typical " + label + " build volume (" +
                    size_text(b) + ")";
    issue.suggestion =
        "Split the part into pieces that are joined later, scale it down, or set params.buildVolume to your "
        "machine's size.";
  }
  issue.value = std::fmax(std::fmax(std::fmax(e[0], e[1]), e[2]), 0.0);
  issue.limit = std::fmax(std::fmax(std::fmax(b[0], b[1]), b[2]), 0.0);
  issue.size = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  issues.push_back(std::move(issue));
}

constexpr double kPi = 3.14159265358979323846;

// Per point: its angle from vertical against b, 0 on faces resting on the
// plate; the first triangle that reaches a point decides.
std::vector<std::optional<double>> overhang_values(const CheckModel& m, const Vector3& b, double bed_level) {
  std::vector<bool> resting(m.faces.size());
  for (std::size_t f = 0; f < m.faces.size(); ++f) resting[f] = face_rests_on_plate(m, m.faces[f], b, bed_level);
  std::vector<std::optional<double>> values(m.points.size());
  for (std::size_t t = 0; t < m.triangles.size(); ++t) {
    const bool rest = resting.at(m.triangle_faces.at(t));
    for (const std::uint32_t v : m.triangles[t]) {
      if (values.at(v)) continue;
      // The clamp keeps asin within its domain and gives 0 for normals that look sideways or up. A
      // normal straight down gives 90°, one tilted 45° downwards gives 45°. Points used by no
      // triangle stay empty.
      values[v] = rest ? 0.0 : std::asin(std::fmin(1.0, std::fmax(0.0, -dot(m.normals.at(v), b)))) * 180 / kPi;
    }
  }
  return values;
}

// Missing values are stored as empty entries, so that the list stays aligned with the mesh points.
// NaN values are kept out of the map's range, which would otherwise not be comparable between
// bodies.
void add_heatmap_body(Heatmap& map, const CheckModel& m, const std::vector<std::optional<double>>& values) {
  HeatmapBody body{m.body_id, m.mesh_path, {}};
  body.values.reserve(values.size());
  for (const auto& v : values) {
    if (!v) {
      body.values.emplace_back();
      continue;
    }
    if (!std::isnan(*v)) {
      map.min = std::fmin(map.min, *v);
      map.max = std::fmax(map.max, *v);
    }
    body.values.push_back(static_cast<float>(std::round(*v * 1000) / 1000));
  }
  map.bodies.push_back(std::move(body));
}

std::optional<double> rounded(std::optional<double> v) {
  if (v) *v = round_micro(*v);
  return v;
}

}  // namespace

// Returns two unit vectors that, with s, form a right-handed frame; s must have unit length for
// the projection to hold. The X axis is the starting vector unless s lies within about 26° of it,
// where the remainder would become too short, and then Y is used. For s = (0, 0, 1) the result is
// (1, 0, 0) and (0, 1, 0).
std::pair<Vector3, Vector3> build_frame(const Vector3& s) {
  const Vector3 a = std::abs(s.x) < 0.9 ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
  Vector3 u = a - s * dot(a, s);
  const double len = magnitude(u);
  u = len > 1e-300 && std::isfinite(len) ? u / len : Vector3{0, 0, 1};
  return {u, cross(s, u)};
}

RuleRunOutput run_check_rules(const std::vector<CheckModel>& models, ProcessKind process, const CheckLimits& params,
                              const Vector3& build_direction, const std::vector<Vector3>& setups,
                              HeatmapKind heatmap, unsigned processors) {
  RuleRunOutput out;
  out.bed_level = bed_level(models, build_direction);
  // Wall sampling is left out when neither a limit nor a thickness map needs it; the wall
  // statistics then stay empty.
  const bool skip_walls = heatmap != HeatmapKind::kThickness && !params.min_wall && !params.max_wall &&
                          !params.sheet_tolerance;
  if (heatmap != HeatmapKind::kNone) {
    out.heatmap = Heatmap{};
    out.heatmap->kind = heatmap;
    out.heatmap->unit = heatmap == HeatmapKind::kThickness ? "mm" : "deg";
    // Starts as an inverted range that the first finite value replaces.
    out.heatmap->min = kInf;
    out.heatmap->max = -kInf;
  }
  for (const CheckModel& m : models) {
    solid_validity_rule(m, out.issues);
    disconnected_pieces_rule(m, out.issues);
    if (params.min_feature > 0) {
      tiny_edge_rule(m, params.min_feature, out.issues);
      tiny_face_rule(m, params.min_feature, out.issues);
    }
    std::optional<double> sheet_thickness;
    if (skip_walls) {
      // An empty entry keeps vertex_thickness in step with the models.
      out.vertex_thickness.emplace_back();
    } else {
      BodyWalls walls = sample_body_walls(m, processors);
      update_wall_stats(walls.samples, out.stats);
      if (params.min_wall) min_wall_rule(m, walls.samples, process, *params.min_wall, out.issues);
      if (params.max_wall) max_wall_rule(m, walls.samples, *params.max_wall, out.issues);
      if (process == ProcessKind::kSheetMetal) {
        sheet_thickness = sheet_metal_rules(m, walls.samples, params, out.issues);
        if (sheet_thickness) out.stats.sheet_thickness = round_micro(*sheet_thickness);
      }
      // Moved out last, after the wall rules have read the samples.
      out.vertex_thickness.push_back(std::move(walls.vertex_thickness));
    }
    run_hole_rules(out.issues, params, process, setups, m, sheet_thickness, out.holes);
    // Holds references to this body and to the common issue list, so it is made anew for each body
    // and must not outlive the loop pass.
    const ProcessRun run{m, params, process, build_direction, setups, out.bed_level, out.issues};
    if (process == ProcessKind::kInjection) {
      // These tests guard the rules that dereference their limit unchecked. The sharp-corner rule
      // has its own fallback and needs none.
      if (params.min_draft) draft_rule(run);
      molding_corner_summary(run);
    } else if (process == ProcessKind::kCnc) {
      sharp_internal_corner_rule(run);
      if (params.tool_radius) internal_corner_radius_rule(run);
      if (params.max_pocket_depth_ratio) pocket_rules(run);
    }
    if (params.undercuts) undercut_rule(run);
    if (params.overhang_angle) overhang_rules(run, out.stats.overhang_area);
    // back() is the entry added for this body above; a thickness map rules out skipped walls, so
    // it comes from real sampling.
    if (heatmap == HeatmapKind::kThickness) add_heatmap_body(*out.heatmap, m, out.vertex_thickness.back());
    if (heatmap == HeatmapKind::kOverhang)
      add_heatmap_body(*out.heatmap, m, overhang_values(m, build_direction, out.bed_level));
  }
  out.stats.bodies = models.size();
  // Must precede the build volume rule, which reads build_extent.
  measure_extents(models, build_direction, out.stats);
  const bool has_points = std::any_of(models.begin(), models.end(), [](const CheckModel& m) { return !m.points.empty(); });
  if (params.build_volume && has_points)
    build_volume_rule(models, process, *params.build_volume, out.stats.build_extent, out.issues);
  if (out.heatmap) {
    Heatmap& map = *out.heatmap;
    // A map that received no values still has an infinite range and gets 0 instead.
    map.min = std::isfinite(map.min) ? round_micro(map.min) : 0.0;
    map.max = std::isfinite(map.max) ? round_micro(map.max) : 0.0;
    if (heatmap == HeatmapKind::kOverhang) map.limit = params.overhang_angle.value_or(45.0);
    if (heatmap == HeatmapKind::kThickness) map.limit = params.min_wall;
  }
  out.stats.min_wall = rounded(out.stats.min_wall);
  if (out.stats.min_wall_at)
    for (std::size_t i = 0; i < 3; ++i) (*out.stats.min_wall_at)[i] = round_micro((*out.stats.min_wall_at)[i]);
  out.stats.max_wall = rounded(out.stats.max_wall);
  out.stats.overhang_area = rounded(out.stats.overhang_area);
  return out;
}

}  // namespace vantorel::core::check
