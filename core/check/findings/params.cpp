/*
 * Turns a check request into effective thresholds and a unit build direction. Resolution starts
 * from the defaults of the chosen process, lays the request's overrides on top, and then tests the
 * merged result, so an override can also clash with a default it did not touch. The first violated
 * rule ends the work with a sentence for the user, which makes the order of the checks part of the
 * behaviour. Directions come last and share one parser for axis words and number triples.
 */
#include "core/check/findings/params.hpp"

#include <cmath>

namespace vantorel::core::check {
namespace {

using kernel::core::Vector3;

struct ProcessNames {
  std::string_view word;
  std::string_view label;
};

// Indexed by the enumerator value of ProcessKind, so the rows must stay in the order of that enum.
// process_from_word turns a row index back into an enumerator in the same way.
constexpr std::array<ProcessNames, 6> kProcessNames = {{
    {"cnc", "CNC machining"},
    {"print_fdm", "3D printing (FDM)"},
    {"print_sla", "3D printing (SLA/resin)"},
    {"injection", "Injection molding"},
    {"sheet_metal", "Sheet metal"},
    {"general", "General"},
}};

// The smallest direction length taken as a direction at all.
constexpr double kMinDirectionLength = 1e-300;

// The finiteness test comes in addition to the sign test because infinity is also greater than
// zero; NaN fails both.
bool is_positive(double v) { return std::isfinite(v) && v > 0.0; }

std::string trim_ascii_space(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t a = 0, b = text.size();
  while (a < b && space(text[a])) ++a;
  while (b > a && space(text[b - 1])) --b;
  return std::string(text.substr(a, b - a));
}

// Accepts one axis letter with an optional single sign, in either case and with surrounding white
// space. Any other shape leaves the letter at 0 and falls through to the refusal: "+-Z" has three
// characters, so neither length branch takes it.
base::Result<Vector3, std::string> parse_axis_word(const std::string& given) {
  std::string t = trim_ascii_space(given);
  for (char& c : t)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  double sign = 1.0;
  char letter = 0;
  if (t.size() == 1) {
    letter = t[0];
  } else if (t.size() == 2 && (t[0] == '+' || t[0] == '-')) {
    sign = t[0] == '-' ? -1.0 : 1.0;
    letter = t[1];
  }
  switch (letter) {
    case 'X': return Vector3{sign, 0, 0};
    case 'Y': return Vector3{0, sign, 0};
    case 'Z': return Vector3{0, 0, sign};
    default: break;
  }
  // Quotes the word as the user gave it, before trimming and upper-casing.
  return base::Err("unknown direction '" + given + "' (use \"+Z\", \"-X\", ... or [x, y, z])");
}

}  // namespace

// The checked access throws std::out_of_range for a value cast from outside the enum instead of
// reading past the table.
std::string_view process_word(ProcessKind process) { return kProcessNames.at(static_cast<std::size_t>(process)).word; }
std::string_view process_label(ProcessKind process) {
  return kProcessNames.at(static_cast<std::size_t>(process)).label;
}
// The match is exact and case-sensitive, so "CNC" gives nullopt although "cnc" is known.
std::optional<ProcessKind> process_from_word(std::string_view word) {
  for (std::size_t i = 0; i < kProcessNames.size(); ++i)
    if (kProcessNames[i].word == word) return static_cast<ProcessKind>(i);
  return std::nullopt;
}

// Each row ties a request key to the matching override and limit members, which lets one loop
// resolve all thirteen thresholds. The row order also decides which bad number is reported first.
const std::array<NumericLimit, 13>& numeric_limits() {
  static const std::array<NumericLimit, 13> table = {{
      {"minWall", &CheckParams::min_wall, &CheckLimits::min_wall},
      {"maxWall", &CheckParams::max_wall, &CheckLimits::max_wall},
      {"minHoleDiameter", &CheckParams::min_hole_diameter, &CheckLimits::min_hole_diameter},
      {"maxHoleDepthRatio", &CheckParams::max_hole_depth_ratio, &CheckLimits::max_hole_depth_ratio},
      {"minEdgeDistanceRatio", &CheckParams::min_edge_distance_ratio, &CheckLimits::min_edge_distance_ratio},
      {"minHoleSpacingRatio", &CheckParams::min_hole_spacing_ratio, &CheckLimits::min_hole_spacing_ratio},
      {"toolRadius", &CheckParams::tool_radius, &CheckLimits::tool_radius},
      {"maxPocketDepthRatio", &CheckParams::max_pocket_depth_ratio, &CheckLimits::max_pocket_depth_ratio},
      {"overhangAngle", &CheckParams::overhang_angle, &CheckLimits::overhang_angle},
      {"maxBridge", &CheckParams::max_bridge, &CheckLimits::max_bridge},
      {"minDraft", &CheckParams::min_draft, &CheckLimits::min_draft},
      {"sheetTolerance", &CheckParams::sheet_tolerance, &CheckLimits::sheet_tolerance},
      {"minBendRadiusRatio", &CheckParams::min_bend_radius_ratio, &CheckLimits::min_bend_radius_ratio},
  }};
  return table;
}

// A limit that is not set here stays empty, meaning that threshold is off for the process unless
// the request supplies one. The three values before the switch apply to each process, except that
// injection turns standard holes off again.
CheckLimits default_limits(ProcessKind process) {
  CheckLimits l;
  l.min_edge_distance_ratio = 1.5;
  l.min_feature = 0.1;
  l.standard_holes = true;
  switch (process) {
    case ProcessKind::kCnc:
      l.min_wall = 0.8;
      l.min_hole_diameter = 1.0;
      l.max_hole_depth_ratio = 4.0;
      l.min_hole_spacing_ratio = 2.0;
      l.tool_radius = 1.0;
      l.max_pocket_depth_ratio = 4.0;
      l.build_volume = {{500, 400, 300}};
      l.undercuts = true;
      break;
    case ProcessKind::kPrintFdm:
      l.min_wall = 0.8;
      l.min_hole_diameter = 2.0;
      l.overhang_angle = 45.0;
      l.max_bridge = 10.0;
      l.build_volume = {{250, 210, 210}};
      break;
    case ProcessKind::kPrintSla:
      l.min_wall = 0.6;
      l.min_hole_diameter = 0.5;
      l.overhang_angle = 45.0;
      l.build_volume = {{145, 145, 175}};
      break;
    case ProcessKind::kInjection:
      l.min_wall = 1.2;
      l.max_wall = 3.5;
      l.min_hole_spacing_ratio = 2.0;
      l.min_draft = 1.0;
      l.undercuts = true;
      l.standard_holes = false;
      break;
    case ProcessKind::kSheetMetal:
      l.sheet_tolerance = 0.05;
      l.min_bend_radius_ratio = 1.0;
      l.build_volume = {{3000, 1500, 500}};
      break;
    case ProcessKind::kGeneral:
      l.min_wall = 0.5;
      l.max_hole_depth_ratio = 10.0;
      l.min_hole_spacing_ratio = 2.0;
      break;
  }
  return l;
}

base::Result<Vector3, std::string> parse_direction(const DirectionSpec& spec) {
  if (const auto* text = std::get_if<std::string>(&spec)) return parse_axis_word(*text);
  const auto& v = std::get<std::array<double, 3>>(spec);
  const double x = v[0], y = v[1], z = v[2];
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
    return base::Err(std::string("direction components must be finite numbers"));
  const double n = std::sqrt(z * z + (y * y + x * x));
  // Squaring can leave the range of a double at either end: 1e-301 squares to 0 and 1e300 squares
  // to infinity. Neither length can be used to normalise, so both get this refusal.
  if (n <= kMinDirectionLength || n == INFINITY) return base::Err(std::string("direction must not be the zero vector"));
  const double r = 1.0 / n;
  return Vector3{x * r, y * r, z * r};
}

base::Result<ResolvedParams, std::string> resolve_check_params(const CheckRequest& request) {
  const CheckParams& p = request.params;
  CheckLimits l = default_limits(request.process);
  for (const NumericLimit& entry : numeric_limits()) {
    const Override<double>& given = p.*entry.param;
    // The outer optional tells absent from given. Absent keeps the process default, given but null
    // clears the limit, and a number replaces it.
    if (!given) continue;
    if (!*given) {
      (l.*entry.limit).reset();
      continue;
    }
    if (!is_positive(**given))
      return base::Err("params." + std::string(entry.key) + " must be a positive number (or null to disable)");
    l.*entry.limit = **given;
  }
  // Tested on the merged limits, after the loop. The 90 degrees themselves are refused: 89.9
  // passes, 90 does not.
  if (l.overhang_angle && *l.overhang_angle >= 90)
    return base::Err(std::string("params.overhangAngle must be below 90 degrees"));
  if (l.min_draft && *l.min_draft >= 45) return base::Err(std::string("params.minDraft must be below 45 degrees"));
  if (p.build_volume) {
    if (!*p.build_volume) {
      l.build_volume.reset();
    } else {
      const std::vector<double>& v = **p.build_volume;
      // The length is tested first, since the short-circuit keeps v[0] to v[2] from being read in
      // a shorter list.
      if (v.size() != 3 || !is_positive(v[0]) || !is_positive(v[1]) || !is_positive(v[2]))
        return base::Err(std::string("params.buildVolume must be three positive numbers [x, y, z] (mm)"));
      l.build_volume = {{v[0], v[1], v[2]}};
    }
  }
  if (p.min_feature) {
    const double f = *p.min_feature;
    // Zero is allowed here, unlike in the table of limits, so is_positive does not fit.
    if (!std::isfinite(f) || !(f >= 0)) return base::Err(std::string("params.minFeature must be a number ≥ 0"));
    // -0.0 equals 0 and is stored as +0, so no negative zero reaches the resolved limits.
    l.min_feature = f == 0 ? 0.0 : f;
  }
  if (p.undercuts) l.undercuts = *p.undercuts;
  if (p.standard_holes) l.standard_holes = *p.standard_holes;
  // Either wall limit may come from the defaults. Injection starts with a minimum of 1.2, so a
  // request that gives just maxWall 1.0 is refused. With one of the two disabled there is nothing
  // to compare.
  if (l.min_wall && l.max_wall && *l.min_wall >= *l.max_wall)
    return base::Err(std::string("params.minWall must be smaller than maxWall"));
  // +Z is the build direction when the request names none.
  Vector3 build{0, 0, 1};
  if (request.build_direction) {
    auto parsed = parse_direction(*request.build_direction);
    if (!parsed) return base::Err("buildDirection: " + parsed.error());
    build = *parsed;
  }
  if (p.setups) {
    if (p.setups->empty()) return base::Err(std::string("params.setups must list at least one direction"));
    // The setups are parsed just to refuse bad ones early; the vectors are dropped, as
    // ResolvedParams has no field for them.
    for (const DirectionSpec& s : *p.setups) {
      auto parsed = parse_direction(s);
      if (!parsed) return base::Err("params.setups: " + parsed.error());
    }
  }
  return ResolvedParams{l, build};
}

}  // namespace vantorel::core::check
