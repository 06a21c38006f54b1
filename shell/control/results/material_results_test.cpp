/*
 * Pins the exact text of the material reply, once for a listing that matches nothing and once for
 * single rows built by hand. Both tests compare whole strings, so a renamed key, an extra member
 * or a changed number form fails them.
 */
#include "shell/control/results/material_results.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "base/json/json.hpp"

namespace vantorel::shell::control {
namespace {

namespace part = core::part;
using base::json::to_text;

// The filter narrows only the materials. Finishes and units must come back in full even when no
// row matches.
TEST(MaterialListResult, ANoMatchStillListsEveryFinishAndUnit) {
  EXPECT_EQ(to_text(material_list_json(part::material_list(std::string_view("no such thing"), std::nullopt))),
            R"({"finishes":["polished","brushed","satin","matte","glossy","textured"],"materials":[],)"
            R"("units":{"density":"g/cm³","tensileStrength":"MPa","yieldStrength":"MPa","youngsModulus":"GPa"}})");
}

TEST(MaterialListResult, RowsLeaveOutUnsetMembersAndWriteFloats) {
  part::Material custom;
  custom.name = "Custom";
  custom.density = 8.0;
  EXPECT_EQ(to_text(material_json(custom)), R"({"density":8.0,"name":"Custom"})");
  custom.id = "c1";
  // NaN has no JSON spelling, so the expected text holds null under "density".
  custom.density = std::numeric_limits<double>::quiet_NaN();
  custom.aliases = {"cu"};
  // Filled by position: no name, then color, finish and metalness, then four unset members that
  // must not show up.
  custom.appearance = part::Appearance{std::nullopt, std::string("#aa0000"), part::Finish::kSatin, 1.0,
                                       std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(to_text(material_json(custom)),
            R"({"aliases":["cu"],"appearance":{"color":"#aa0000","finish":"satin","metalness":1.0},)"
            R"("density":null,"id":"c1","name":"Custom"})");
}

}  // namespace
}  // namespace vantorel::shell::control
