#include "core/part/material/library.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/json/json.hpp"

namespace vantorel::core::part {
namespace {

const Material& entry(const std::string& id) {
  for (const Material& m : material_library()) {
    if (m.id == id) return m;
  }
  ADD_FAILURE() << "no library entry " << id;
  static const Material none;
  return none;
}

TEST(MaterialLibrary, HoldsTheTwentyTwoEntriesInOrder) {
  const std::vector<std::string> ids = {
      "aluminium_6061", "aluminium_7075", "steel_1018",    "steel_4140",    "stainless_304",
      "stainless_316",  "brass",          "copper",        "titanium_ti6al4v", "abs",
      "pla",            "petg",           "nylon_pa12",    "polycarbonate", "pom",
      "polypropylene",  "pvc",            "peek",          "wood_oak",      "rubber",
      "glass",          "carbon_fibre"};
  std::vector<std::string> got;
  std::map<std::string, int> categories;
  for (const Material& m : material_library()) {
    got.push_back(m.id);
    ASSERT_TRUE(m.category);
    ++categories[*m.category];
    ASSERT_TRUE(m.appearance) << m.id;
    EXPECT_TRUE(m.appearance->color && m.appearance->metalness && m.appearance->roughness) << m.id;
    EXPECT_FALSE(m.appearance->name || m.appearance->clearcoat_roughness) << m.id;
  }
  EXPECT_EQ(got, ids);
  EXPECT_EQ(categories, (std::map<std::string, int>{{"metal", 9}, {"other", 4}, {"plastic", 9}}));
}

TEST(MaterialLibrary, EntriesReadAsWritten) {
  const Material& al = entry("aluminium_6061");
  EXPECT_EQ(al.name, "Aluminium 6061-T6");
  EXPECT_EQ(al.aliases,
            (std::vector<std::string>{"aluminum 6061", "al6061", "6061", "aluminium", "aluminum",
                                      "anodised aluminium", "anodized aluminum"}));
  EXPECT_EQ(al.density, 2.70);
  EXPECT_EQ(al.youngs_modulus, 68.9);
  EXPECT_EQ(al.poisson_ratio, 0.33);
  EXPECT_EQ(al.yield_strength, 276.0);
  EXPECT_EQ(al.tensile_strength, 310.0);
  EXPECT_EQ(al.appearance->color, "#c8ccd2");
  EXPECT_EQ(al.appearance->finish, Finish::kBrushed);
  EXPECT_EQ(al.appearance->roughness, 0.32);

  EXPECT_EQ(entry("polypropylene").density, 0.905);
  EXPECT_EQ(entry("steel_4140").name, "Steel AISI 4140 (quenched & tempered)");
  const Material& glass = entry("glass");
  EXPECT_EQ(glass.appearance->opacity, 0.3);
  EXPECT_EQ(glass.appearance->clearcoat, 1.0);
  EXPECT_EQ(entry("carbon_fibre").appearance->metalness, 0.2);
}

TEST(MaterialLibrary, AbsentPropertiesStayAbsent) {
  const Material& rubber = entry("rubber");
  EXPECT_FALSE(rubber.youngs_modulus || rubber.yield_strength || rubber.tensile_strength);
  EXPECT_EQ(rubber.poisson_ratio, 0.49);
  const Material& oak = entry("wood_oak");
  EXPECT_FALSE(oak.yield_strength || oak.tensile_strength);
  EXPECT_FALSE(entry("glass").yield_strength);
  int with_opacity = 0;
  std::vector<std::string> without_finish;
  for (const Material& m : material_library()) {
    if (m.appearance->opacity) ++with_opacity;
    if (!m.appearance->finish) without_finish.push_back(m.id);
  }
  EXPECT_EQ(with_opacity, 1);
  EXPECT_EQ(without_finish,
            (std::vector<std::string>{"steel_1018", "steel_4140", "stainless_304", "stainless_316",
                                      "brass", "copper", "titanium_ti6al4v", "pvc", "glass"}));
}

TEST(MaterialLibrary, AMaterialWithoutOptionalMembersReadsEmpty) {
  auto m = base::json::from_text<Material>(R"({"name": "Foam", "density": 0.05})");
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(m.value().id, "");
  EXPECT_FALSE(m.value().category);
  EXPECT_TRUE(m.value().aliases.empty());
}

TEST(MaterialLibrary, ACopyIsIndependentOfTheLibrary) {
  Material copy = entry("brass");
  copy.aliases.push_back("yellow metal");
  copy.appearance->color = "#000000";
  EXPECT_EQ(entry("brass").aliases.size(), 3u);
  EXPECT_EQ(entry("brass").appearance->color, "#d6b25e");
}

TEST(MaterialLibrary, ThreadsShareOneParsedList) {
  std::vector<const std::vector<Material>*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &material_library(); });
  }
  for (std::thread& t : threads) t.join();
  for (const auto* list : seen) EXPECT_EQ(list, &material_library());
}

}  // namespace
}  // namespace vantorel::core::part
