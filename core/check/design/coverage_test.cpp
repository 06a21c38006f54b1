/*
 * Checks the coverage lists for the default limits of several processes, the counting of findings,
 * and the exact JSON text. Expected lists are spelled out in table order, so adding, moving or
 * rewording a catalogue row shows up as a failure here. The helpers rebuild the skip reasons and
 * append the fixed limitations, which leaves each test to name just the rows its process skips.
 */
#include "core/check/design/coverage.hpp"

#include <gtest/gtest.h>

#include "base/json/writer.hpp"

namespace vantorel::core::check {
namespace {

// Reduces the performed list to its rule names, so order and membership can be compared without
// the descriptions and counts.
std::vector<std::string> rules(const std::vector<PerformedCheck>& list) {
  std::vector<std::string> out;
  for (const auto& p : list) out.push_back(p.rule);
  return out;
}

// A second copy of the texts in coverage.cpp. The two must be changed together; sharing one table
// would let a change of wording or order pass unnoticed.
const std::vector<SkippedCheck> kLimitations = {
    {"material_profile",
     "no material, nozzle or layer-height profile: limits are generic per process (set params to match your "
     "machine)"},
    {"boss_and_insert_rules",
     "insert and boss walls are only covered by the generic hole edge-distance rule, not manufacturer "
     "recommendations"},
    {"strength", "no structural, fatigue or warpage analysis"},
    {"assembly_fit", "no fit or tolerance analysis between parts (use check_interference on assemblies)"},
    {"build_orientation_search", "only the given build direction is evaluated; no orientation optimisation"},
};

// Takes the list by value and extends that copy, matching build_check_coverage, which puts the
// limitations after all skipped rules.
std::vector<SkippedCheck> with_limitations(std::vector<SkippedCheck> list) {
  list.insert(list.end(), kLimitations.begin(), kLimitations.end());
  return list;
}

std::string not_enabled(const std::string& label, const std::string& param) {
  return "not enabled for " + label + " (limit params." + param + " unset or not applicable)";
}

TEST(CheckCoverageTest, CncDefaults) {
  const CheckCoverage c = build_check_coverage(default_limits(ProcessKind::kCnc), ProcessKind::kCnc, {}, {});
  // Rows with two ids appear under their first one: tiny_face stands for tiny_edge too, and
  // narrow_pocket for deep_pocket. The 14 rows here and the 5 skipped ones below make up the whole
  // catalogue of 19.
  EXPECT_EQ(rules(c.performed),
            (std::vector<std::string>{"invalid_solid", "disconnected_pieces", "tiny_face", "min_wall", "small_hole",
                                      "hole_depth_ratio", "hole_edge_distance", "hole_spacing",
                                      "hole_standard_size", "hole_setup", "sharp_internal_corner", "narrow_pocket",
                                      "undercut", "build_volume"}));
  const std::string cnc = "CNC machining";
  EXPECT_EQ(c.not_performed, with_limitations({{"max_wall", not_enabled(cnc, "maxWall")},
                                                {"overhang", not_enabled(cnc, "overhangAngle")},
                                                {"draft", not_enabled(cnc, "minDraft")},
                                                {"sheet_thickness", not_enabled(cnc, "sheetTolerance")},
                                                {"bend_radius", not_enabled(cnc, "minBendRadiusRatio")}}));
  EXPECT_EQ(c.performed[0].what, "kernel validity of the solid");
}

TEST(CheckCoverageTest, PrintFdmAndInjection) {
  const std::string fdm = "3D printing (FDM)";
  const CheckCoverage f =
      build_check_coverage(default_limits(ProcessKind::kPrintFdm), ProcessKind::kPrintFdm, {}, {});
  // hole_setup is the one row with the other wording, since it depends on the process and has no
  // limit to name.
  EXPECT_EQ(f.not_performed,
            with_limitations({{"max_wall", not_enabled(fdm, "maxWall")},
                              {"hole_depth_ratio", not_enabled(fdm, "maxHoleDepthRatio")},
                              {"hole_spacing", not_enabled(fdm, "minHoleSpacingRatio")},
                              {"hole_setup", "does not apply to 3D printing (FDM)"},
                              {"sharp_internal_corner", not_enabled(fdm, "toolRadius")},
                              {"narrow_pocket", not_enabled(fdm, "maxPocketDepthRatio")},
                              {"undercut", not_enabled(fdm, "undercuts")},
                              {"draft", not_enabled(fdm, "minDraft")},
                              {"sheet_thickness", not_enabled(fdm, "sheetTolerance")},
                              {"bend_radius", not_enabled(fdm, "minBendRadiusRatio")}}));
  CheckLimits injection = default_limits(ProcessKind::kInjection);
  // The limit is set although the process is not CNC. The corner rule needs both, so it must stay
  // in the skipped list below.
  injection.tool_radius = 2.0;
  const CheckCoverage i = build_check_coverage(injection, ProcessKind::kInjection, {}, {});
  EXPECT_EQ(rules(i.performed),
            (std::vector<std::string>{"invalid_solid", "disconnected_pieces", "tiny_face", "min_wall", "max_wall",
                                      "hole_edge_distance", "hole_spacing", "undercut", "draft"}));
  const std::string inj = "Injection molding";
  EXPECT_EQ(i.not_performed[0], (SkippedCheck{"small_hole", not_enabled(inj, "minHoleDiameter")}));
  // The skipped rows in table order are small_hole, hole_depth_ratio, hole_standard_size,
  // hole_setup and then this one, hence index 4.
  EXPECT_EQ(i.not_performed[4], (SkippedCheck{"sharp_internal_corner", not_enabled(inj, "toolRadius")}));
}

TEST(CheckCoverageTest, EntryCountsAllItsIdsAndOmittedOnes) {
  std::vector<CheckIssue> kept(5);
  // Two tiny_face and three tiny_edge issues; with the four omitted ones the row must report 9.
  for (int k = 0; k < 5; ++k) kept[k].rule = k < 2 ? "tiny_face" : "tiny_edge";
  kept.push_back({});
  kept.back().rule = "self_intersecting_boundary";  // counted in no entry
  const CheckCoverage c = build_check_coverage(default_limits(ProcessKind::kGeneral), ProcessKind::kGeneral, kept,
                                               {{"tiny_edge", 4}});
  // The first three rows apply to every process, so the row for tiny faces and edges has index 2
  // for any limits.
  EXPECT_EQ(c.performed[2], (PerformedCheck{"tiny_face", "faces and edges smaller than minFeature", 9}));
  EXPECT_EQ(c.performed[0].findings, 0u);
  base::json::Writer w;
  // A small coverage assembled by hand, with one entry in each list, keeps the expected text
  // short. The last skipped entry is the last limitation.
  write_coverage(w, {{c.performed[0]}, {c.not_performed.back()}});
  // The whole text is compared, which also fixes the key order and the absence of whitespace.
  EXPECT_EQ(w.text(),
            R"({"performed":[{"rule":"invalid_solid","what":"kernel validity of the solid","findings":0}],)"
            R"("notPerformed":[{"rule":"build_orientation_search","reason":"only the given build direction is evaluated; no orientation optimisation"}]})");
}

}  // namespace
}  // namespace vantorel::core::check
