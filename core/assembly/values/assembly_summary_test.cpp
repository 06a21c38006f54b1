/*
 * Passes one hand-made state through describe_assembly and checks the warnings, the box and the
 * dirty flag, then a few members of the JSON form. The components differ in failure, error text
 * and loading, so that the conditions for a warning and for the box can be told apart.
 */
#include "core/assembly/values/assembly_summary.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::core::assembly {
namespace {

namespace json = base::json;
using refs::MateStatus;

TEST(AssemblySummaryTest, WarningsBoxAndDirtyState) {
  const AssemblyDocument doc{std::string(kAssemblySchema), "Frame", "mm", {}, {}, {}, std::nullopt};
  // The state keeps a reference to doc, which therefore has to outlive it. The closing 4, 4 are
  // the revision and the saved revision, equal and so not dirty.
  AssemblyState state{doc, {}, {}, {}, 12.5, {}, std::nullopt, 4, 4};
  state.components = {
      {"c1", true, std::nullopt, false, {}},                                  // failed without text
      {"c2", false, "material 'x' not found", true, {{0, 0, 0}, {1, 1, 1}}},  // loaded, with a text
      {"c3", false, std::nullopt, true, {{-2, 0, 0}, {0, 3, 1}}},
      {"c4", true, "file missing", true, {{-50, -50, -50}, {50, 50, 50}}},  // failed: not in the box
  };
  // The redundant mate has a text but must give no warning: the status decides, not the text.
  state.mates = {{"m1", MateStatus::kRedundant, "already fixed"},
                 {"m2", MateStatus::kConflicting, std::nullopt},
                 {"m3", MateStatus::kError, "no face 'f9'"}};
  state.parameter_errors = {{"w", "unknown name 'q'"}};
  const core::regen::ModelInfo info = describe_assembly("a1", state);
  EXPECT_EQ(info.warnings,
            (std::vector<std::string>{"component c1: error", "component c2: material 'x' not found",
                                      "component c4: file missing", "mate m2: error", "mate m3: no face 'f9'",
                                      "parameter w: unknown name 'q'"}));
  // Only c2 and c3 are united: x runs from -2 to 1, y from 0 to 3 and z from 0 to 1. The failed c4
  // would have stretched every side to 50.
  EXPECT_EQ(info.bbox, (operation::BodyBox{{-2, 0, 0}, {1, 3, 1}}));
  const json::Value v = core::regen::to_json_value(info);
  EXPECT_EQ(json::to_text(*v.find("kind")), R"("assembly")");
  EXPECT_EQ(json::to_text(*v.find("dirty")), "false");
  EXPECT_EQ(json::to_text(*v.find("sourcePath")), R"("")");
  EXPECT_EQ(json::to_text(*v.find("loadMs")), "12.5");
  EXPECT_EQ(v.find("originPath"), nullptr);
  // With revision 5 against the saved 4 the same state becomes dirty.
  state.revision = 5;
  EXPECT_TRUE(describe_assembly("a1", state).dirty.value());
}

}  // namespace
}  // namespace vantorel::core::assembly
