/*
 * Derives from the limits and the process which rules a report lists as performed or skipped,
 * counts their findings, and writes the result as JSON. A static table pairs each group of rule
 * ids with a predicate; build_check_coverage walks it in table order, which becomes the order of
 * both lists, and appends the fixed limitations last. No geometry is examined here: a rule is
 * listed as performed because its predicate holds, even when a kernel query behind it failed for
 * some body.
 */
#include "core/check/design/coverage.hpp"

#include <array>
#include <functional>

#include "base/json/writer.hpp"

namespace vantorel::core::check {
namespace {

// The first id names the row in the report, and the others just add to its findings. param is the
// limit's name as a request spells it; an empty one means no single limit switches the row on,
// which selects the other skip reason.
struct CatalogueEntry {
  std::vector<std::string_view> ids;
  std::string_view what;
  std::function<bool(const CheckLimits&, ProcessKind)> applies;
  std::string_view param;
};

const std::vector<CatalogueEntry>& catalogue() {
  using P = ProcessKind;
  // Built on the first call and shared afterwards. The string views point at literals, so they
  // stay valid for the whole run. Inserting a row shifts the positions of those after it in the
  // report.
  static const std::vector<CatalogueEntry> entries = {
      {{"invalid_solid"}, "kernel validity of the solid", [](auto&, P) { return true; }, ""},
      {{"disconnected_pieces"}, "a body made of several disconnected pieces", [](auto&, P) { return true; }, ""},
      {{"tiny_face", "tiny_edge"}, "faces and edges smaller than minFeature", [](auto&, P) { return true; }, ""},
      {{"min_wall"}, "minimum wall thickness", [](auto& l, P) { return l.min_wall.has_value(); }, "minWall"},
      {{"max_wall"}, "maximum section thickness", [](auto& l, P) { return l.max_wall.has_value(); }, "maxWall"},
      {{"small_hole"}, "minimum hole diameter", [](auto& l, P) { return l.min_hole_diameter.has_value(); },
       "minHoleDiameter"},
      {{"hole_depth_ratio"}, "hole depth to diameter ratio",
       [](auto& l, P) { return l.max_hole_depth_ratio.has_value(); }, "maxHoleDepthRatio"},
      {{"hole_edge_distance"}, "hole edge distance (generic plate-edge rule, not boss/insert specific)",
       [](auto& l, P) { return l.min_edge_distance_ratio.has_value(); }, "minEdgeDistanceRatio"},
      {{"hole_spacing"}, "hole to hole spacing", [](auto& l, P) { return l.min_hole_spacing_ratio.has_value(); },
       "minHoleSpacingRatio"},
      {{"hole_standard_size"}, "holes against ISO clearance, tap-drill and counterbore sizes",
       [](auto& l, P) { return l.standard_holes; }, "standardHoles"},
      {{"hole_setup"}, "hole access in the setups", [](auto&, P p) { return p == P::kCnc; }, ""},
      {{"sharp_internal_corner", "internal_corner_radius"}, "inside corner radius against the tool",
       [](auto& l, P p) { return p == P::kCnc && l.tool_radius.has_value(); }, "toolRadius"},
      {{"narrow_pocket", "deep_pocket"}, "pocket depth to width ratio",
       [](auto& l, P p) { return p == P::kCnc && l.max_pocket_depth_ratio.has_value(); }, "maxPocketDepthRatio"},
      {{"undercut"}, "undercuts along the setup directions", [](auto& l, P) { return l.undercuts; }, "undercuts"},
      {{"overhang", "bridge"}, "overhangs and bridges against the build direction",
       [](auto& l, P) { return l.overhang_angle.has_value(); }, "overhangAngle"},
      {{"draft"}, "draft angle along the pull direction",
       [](auto& l, P p) { return p == P::kInjection && l.min_draft.has_value(); }, "minDraft"},
      {{"sheet_thickness"}, "uniform sheet thickness",
       [](auto& l, P p) { return p == P::kSheetMetal && l.sheet_tolerance.has_value(); }, "sheetTolerance"},
      {{"bend_radius"}, "bend radius against the sheet thickness",
       [](auto& l, P p) { return p == P::kSheetMetal && l.min_bend_radius_ratio.has_value(); }, "minBendRadiusRatio"},
      {{"build_volume"}, "fit in the build volume", [](auto& l, P) { return l.build_volume.has_value(); },
       "buildVolume"},
  };
  return entries;
}

// Appended to every report, whatever the process or limits. The array size must follow the number
// of rows: with too few rows the rest would be empty pairs and show up as blank entries.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kLimitations = {{
    {"material_profile",
     "no material, nozzle or layer-height profile: limits are generic per process (set params to match your "
     "machine)"},
    {"boss_and_insert_rules",
     "insert and boss walls are only covered by the generic hole edge-distance rule, not manufacturer "
     "recommendations"},
    {"strength", "no structural, fatigue or warpage analysis"},
    {"assembly_fit", "no fit or tolerance analysis between parts (use check_interference on assemblies)"},
    {"build_orientation_search", "only the given build direction is evaluated; no orientation optimisation"},
}};

}  // namespace

CheckCoverage build_check_coverage(const CheckLimits& limits, ProcessKind process, const std::vector<CheckIssue>& kept,
                                   const std::map<std::string, std::uint64_t>& omitted) {
  CheckCoverage coverage;
  const std::string label(process_label(process));
  for (const CatalogueEntry& entry : catalogue()) {
    if (entry.applies(limits, process)) {
      // Kept issues count one each, while omitted holds the number dropped per rule. Two tiny_face
      // and three tiny_edge kept, with four tiny_edge omitted, give 2 + 3 + 4 = 9. An issue whose
      // rule is in no row is not counted.
      std::uint64_t findings = 0;
      for (const std::string_view id : entry.ids) {
        for (const CheckIssue& issue : kept) findings += issue.rule == id ? 1 : 0;
        // The map is keyed by std::string with the default comparison, so the view has to be
        // converted for the lookup.
        if (const auto it = omitted.find(std::string(id)); it != omitted.end()) findings += it->second;
      }
      coverage.performed.push_back({std::string(entry.ids.front()), std::string(entry.what), findings});
    } else if (!entry.param.empty()) {
      // The text names both causes because a predicate may test the process and the limit
      // together: a tool radius set for injection molding still ends up here.
      coverage.not_performed.push_back({std::string(entry.ids.front()), "not enabled for " + label + " (limit params." +
                                                                            std::string(entry.param) +
                                                                            " unset or not applicable)"});
    } else {
      // Reached by hole_setup when the process is not CNC; the other rows without a param apply to
      // every process.
      coverage.not_performed.push_back({std::string(entry.ids.front()), "does not apply to " + label});
    }
  }
  for (const auto& [rule, reason] : kLimitations) coverage.not_performed.push_back({std::string(rule), std::string(reason)});
  return coverage;
}

// Writes one complete object, so the writer must stand where a value is allowed. Both arrays are
// written even when empty, and the key order is fixed.
void write_coverage(base::json::Writer& w, const CheckCoverage& coverage) {
  w.begin_object();
  w.key("performed");
  w.begin_array();
  for (const PerformedCheck& p : coverage.performed) {
    w.begin_object();
    w.key("rule");
    w.string(p.rule);
    w.key("what");
    w.string(p.what);
    w.key("findings");
    w.u64(p.findings);
    w.end_object();
  }
  w.end_array();
  w.key("notPerformed");
  w.begin_array();
  for (const SkippedCheck& s : coverage.not_performed) {
    w.begin_object();
    w.key("rule");
    w.string(s.rule);
    w.key("reason");
    w.string(s.reason);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

}  // namespace vantorel::core::check
