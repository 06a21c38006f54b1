/*
 * Pins the built-in library to lists written out here: its entries, their order and their
 * properties, so a change to the library's data needs a matching change in these tests. Most tests
 * walk the shared list that material_library returns or look an id up in it through entry. The
 * others cover a record read without its optional members, copies of an entry, and calls from
 * several threads.
 */
#include "core/part/material/library.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/json/json.hpp"
#include "base/number_text.hpp"

namespace vantorel::core::part {
namespace {

// Returns a reference into the shared library. An unknown id records a failure without ending the
// test, since a fatal ASSERT needs a function returning void; the static record gives the
// reference something that outlives the call.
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
    // Asserted before the dereference on the next line: an entry without a category ends the test
    // here.
    ASSERT_TRUE(m.category);
    ++categories[*m.category];
    ASSERT_TRUE(m.appearance) << m.id;
    // The optionals are tested for presence, not value, so a metalness of 0, as the plastics have,
    // still counts.
    EXPECT_TRUE(m.appearance->color && m.appearance->metalness && m.appearance->roughness) << m.id;
    EXPECT_FALSE(m.appearance->name || m.appearance->clearcoat_roughness) << m.id;
  }
  EXPECT_EQ(got, ids);
  // 9 + 4 + 9 makes the twenty-two entries; an entry moved to another category fails here even if
  // the ids still match.
  EXPECT_EQ(categories, (std::map<std::string, int>{{"metal", 9}, {"other", 4}, {"plastic", 9}}));
}

TEST(MaterialLibrary, EntriesReadAsWritten) {
  const Material& al = entry("aluminium_6061");
  EXPECT_EQ(al.name, "Aluminium 6061-T6");
  EXPECT_EQ(al.aliases,
            (std::vector<std::string>{"aluminum 6061", "al6061", "6061", "aluminium", "aluminum",
                                      "anodised aluminium", "anodized aluminum"}));
  // An exact comparison of doubles: it holds only if the JSON reader gives the same double as the
  // compiler does for this literal.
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

// id, density, youngsModulus, poissonRatio, yieldStrength, tensileStrength
// ("-" when absent) and the appearance, as the library lists them.
TEST(MaterialLibrary, PropertiesMatchTheListedTable) {
  // Numbers stand as plain_number gives them, without trailing zeros: a density of 2.70 is 2.7 and
  // a clearcoat of 1.0 is 1.
  const std::vector<std::string> expected = {
      "aluminium_6061 2.7 68.9 0.33 276 310 | color=#c8ccd2 metalness=1 roughness=0.32 finish=brushed",
      "aluminium_7075 2.81 71.7 0.33 503 572 | color=#c2c6cc metalness=1 roughness=0.3 finish=brushed",
      "steel_1018 7.87 205 0.29 370 440 | color=#8c9096 metalness=1 roughness=0.42",
      "steel_4140 7.85 205 0.29 655 1020 | color=#7d8187 metalness=1 roughness=0.4",
      "stainless_304 8 193 0.29 215 505 | color=#babdc1 metalness=1 roughness=0.22",
      "stainless_316 8 193 0.3 205 515 | color=#b6b9bd metalness=1 roughness=0.22",
      "brass 8.5 97 0.31 310 385 | color=#d6b25e metalness=1 roughness=0.28",
      "copper 8.89 115 0.31 69 220 | color=#c8805a metalness=1 roughness=0.3",
      "titanium_ti6al4v 4.43 113.8 0.34 880 950 | color=#9b9a96 metalness=1 roughness=0.38",
      "abs 1.04 2.3 0.35 40 44 | color=#e9e6de metalness=0 roughness=0.5 finish=satin",
      "pla 1.24 3.5 0.36 60 65 | color=#f2f2ef metalness=0 roughness=0.45 finish=satin",
      "petg 1.27 2.1 0.38 50 53 | color=#dfe7ea metalness=0 roughness=0.3 finish=glossy",
      "nylon_pa12 1.01 1.7 0.4 50 50 | color=#ecebe6 metalness=0 roughness=0.85 finish=matte",
      "polycarbonate 1.2 2.4 0.37 62 65 | color=#dde4ea metalness=0 roughness=0.15 finish=glossy",
      "pom 1.41 2.9 0.35 70 70 | color=#f4f3ee metalness=0 roughness=0.4 finish=satin",
      "polypropylene 0.905 1.5 0.42 33 35 | color=#eeeeea metalness=0 roughness=0.55 finish=satin",
      "pvc 1.38 3 0.38 50 52 | color=#9aa1a8 metalness=0 roughness=0.5",
      "peek 1.3 3.6 0.4 100 100 | color=#c9b48e metalness=0 roughness=0.45 finish=satin",
      "wood_oak 0.75 11 0.35 - - | color=#a87b4f metalness=0 roughness=0.75 finish=textured",
      "rubber 0.93 - 0.49 - - | color=#2b2b2d metalness=0 roughness=0.9 finish=matte",
      "glass 2.5 72 0.22 - 40 | color=#d8e6ec metalness=0 roughness=0.04 opacity=0.3 clearcoat=1",
      "carbon_fibre 1.55 60 0.3 - 600 | color=#222326 metalness=0.2 roughness=0.3 finish=glossy",
  };
  auto number = [](const std::optional<double>& v) { return v ? base::plain_number(*v) : "-"; };
  // Indexed by the enum's numeric value, so the names must stand in the order of those values; a
  // value above 5 would read past the end.
  const char* const kFinishes[] = {"polished", "brushed", "satin", "matte", "glossy", "textured"};
  std::vector<std::string> got;
  for (const Material& m : material_library()) {
    std::string row = m.id + " " + base::plain_number(m.density) + " " + number(m.youngs_modulus) +
                      " " + number(m.poisson_ratio) + " " + number(m.yield_strength) + " " +
                      number(m.tensile_strength) + " |";
    const Appearance& a = *m.appearance;
    row += " color=" + a.color.value_or("?") + " metalness=" + number(a.metalness) +
           " roughness=" + number(a.roughness);
    // These members are appended only when set and in this order, so glass ends with opacity=0.3
    // clearcoat=1 and shows no finish.
    if (a.opacity) row += " opacity=" + number(a.opacity);
    if (a.clearcoat) row += " clearcoat=" + number(a.clearcoat);
    if (a.finish) row += std::string(" finish=") + kFinishes[static_cast<int>(*a.finish)];
    got.push_back(row);
  }
  EXPECT_EQ(got, expected);
}

TEST(MaterialLibrary, AbsentPropertiesStayAbsent) {
  const Material& rubber = entry("rubber");
  // The conversion to bool asks only whether a value is present, so a 0 written in place of a
  // missing property would fail.
  EXPECT_FALSE(rubber.youngs_modulus || rubber.yield_strength || rubber.tensile_strength);
  EXPECT_EQ(rubber.poisson_ratio, 0.49);
  const Material& oak = entry("wood_oak");
  EXPECT_FALSE(oak.yield_strength || oak.tensile_strength);
  EXPECT_FALSE(entry("glass").yield_strength);
  // Gathered over the whole library, so another entry that gains an opacity or loses its finish is
  // noticed too.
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

// Reads a single record without the library: the two keys given here are enough, and the absent
// category and aliases become an empty optional and an empty list.
TEST(MaterialLibrary, AMaterialWithoutOptionalMembersReadsEmpty) {
  auto m = base::json::from_text<Material>(R"({"name": "Foam", "density": 0.05})");
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(m.value().id, "");
  EXPECT_FALSE(m.value().category);
  EXPECT_TRUE(m.value().aliases.empty());
}

TEST(MaterialLibrary, ACopyIsIndependentOfTheLibrary) {
  // entry returns a reference, so the declared type matters: it makes a copy that includes the
  // alias list and the nested appearance. If either were shared, the checks below would find four
  // aliases or the changed colour.
  Material copy = entry("brass");
  copy.aliases.push_back("yellow metal");
  copy.appearance->color = "#000000";
  EXPECT_EQ(entry("brass").aliases.size(), 3u);
  EXPECT_EQ(entry("brass").appearance->color, "#d6b25e");
}

TEST(MaterialLibrary, ThreadsShareOneParsedList) {
  // Sized before the threads start, so the vector never reallocates and each thread writes only
  // its own slot; no lock is needed.
  std::vector<const std::vector<Material>*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value because i changes while the threads run.
    threads.emplace_back([&seen, i] { seen[i] = &material_library(); });
  }
  for (std::thread& t : threads) t.join();
  // Compares addresses: a second list with equal contents would fail.
  for (const auto* list : seen) EXPECT_EQ(list, &material_library());
}

}  // namespace
}  // namespace vantorel::core::part
