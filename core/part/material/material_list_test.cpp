/*
 * Compares material_list with a direct call of suggest_materials, so the tests hold whatever the
 * library contains. The finishes and units are compared with fixed values, for a full answer and
 * for an empty one.
 */
#include "core/part/material/material_list.hpp"

#include <gtest/gtest.h>

#include "core/part/material/lookup.hpp"

namespace vantorel::core::part {
namespace {

// The finishes are compared in order; the units sit in a map, so their order in the source does
// not matter.
void expect_fixed_members(const MaterialList& list) {
  EXPECT_EQ(list.finishes, (std::vector<Finish>{Finish::kPolished, Finish::kBrushed, Finish::kSatin, Finish::kMatte,
                                                Finish::kGlossy, Finish::kTextured}));
  EXPECT_EQ(list.units, (std::map<std::string, std::string>{{"density", "g/cm\xC2\xB3"},
                                                            {"youngsModulus", "GPa"},
                                                            {"yieldStrength", "MPa"},
                                                            {"tensileStrength", "MPa"}}));
}

TEST(MaterialListTest, CopiesTheSearchInOrderWithFixedFinishesAndUnits) {
  const MaterialList all = material_list(std::nullopt, std::nullopt);
  const auto expected = suggest_materials("", std::nullopt);
  // The sizes must agree before the loop indexes both lists.
  ASSERT_EQ(all.materials.size(), expected.size());
  ASSERT_FALSE(expected.empty());
  // Compares whole materials, not just ids, so a member lost in copying would show.
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(all.materials[i], *expected[i]);
  expect_fixed_members(all);

  const MaterialList metals = material_list("steel", "metal");
  const auto steels = suggest_materials("steel", "metal");
  ASSERT_EQ(metals.materials.size(), steels.size());
  for (std::size_t i = 0; i < steels.size(); ++i) EXPECT_EQ(metals.materials[i].id, steels[i]->id);

  // A search without hits still carries the finishes and units.
  const MaterialList none = material_list("zzzz-nothing", std::nullopt);
  EXPECT_TRUE(none.materials.empty());
  expect_fixed_members(none);
}

}  // namespace
}  // namespace vantorel::core::part
