/*
 * Checks the material library's text folding, lookup, search and validation, mostly with tables of
 * rows that are run through one call in a loop. Lookup expects the whole text of an id, name or
 * alias, while the search is content with a part of it. The tests over the whole library take
 * their entries from an empty search without a category, so new entries are covered without edits
 * there. The fixed counts and id lists have to be adjusted when the library changes.
 */
#include "core/part/material/lookup.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace vantorel::core::part {
namespace {

// Letters and digits outside ASCII count too, given here as UTF-8 bytes. The Roman numeral three
// goes from U+2162 to its small form U+2172, and U+0130 grows from one code point to two, so
// folded text need not line up with its source by position.
TEST(MaterialLookup, FoldsToLowerCaseLettersAndDigits) {
  struct Case {
    const char* text;
    const char* folded;
  };
  const Case cases[] = {
      {"Aluminium 6061-T6", "aluminium6061t6"},
      {"stainless_304", "stainless304"},
      {"PET-G", "petg"},
      {"  Brass  ", "brass"},
      {"(quenched & tempered)", "quenchedtempered"},
      {"\xC3\x84RGER \xCE\xA3", "\xC3\xA4rger\xCF\x83"},       // ÄRGER Σ -> ärgerσ
      {"\xC4\xB0", "i\xCC\x87"},                                 // İ -> i + combining dot
      {"\xC2\xBD \xE2\x85\xA2 \xD9\xA3", "\xC2\xBD\xE2\x85\xB2\xD9\xA3"},  // ½ Ⅲ ٣: numbers
      {"\xE2\x80\x94\xC2\xA0", ""},                              // em dash, no-break space
  };
  for (const Case& c : cases) EXPECT_EQ(fold_material_text(c.text), c.folded) << c.text;
}

// A partial text is not enough here: "alu 6061" and "Carbon fiber composite" expect no entry.
// Blank input and lone dashes, with no letter or digit left after folding, also expect none.
TEST(MaterialLookup, FindsByIdNameOrAlias) {
  struct Case {
    const char* name;
    const char* id;  // "" for none
  };
  const Case cases[] = {
      {"Aluminum", "aluminium_6061"},
      {"aluminium", "aluminium_6061"},
      {"Aluminium 6061-T6", "aluminium_6061"},
      {"CARBON FIBER", "carbon_fibre"},
      {"carbon_fibre", "carbon_fibre"},
      {"Carbon fiber composite", ""},
      {"Stainless Steel", "stainless_304"},
      {"304", "stainless_304"},
      {"a2", "stainless_304"},
      {"SS316", "stainless_316"},
      {"steel", "steel_1018"},
      {"PA 12", "nylon_pa12"},
      {"nylon", "nylon_pa12"},
      {"PET-G", "petg"},
      {"Ti-6Al-4V", "titanium_ti6al4v"},
      {"Delrin", "pom"},
      {"pc", "polycarbonate"},
      {"cu", "copper"},
      {"  Brass  ", "brass"},
      {"", ""},
      {"   ", ""},
      {"---", ""},
      {"unobtainium", ""},
      {"alu 6061", ""},
  };
  for (const Case& c : cases) {
    const Material* m = find_material(c.name);
    // A null result becomes the empty text, so one comparison covers both hits and misses.
    EXPECT_EQ(m ? m->id : "", c.id) << c.name;
  }
}

// Keeps the order of the list, so comparing the result checks the sequence of the entries as well
// as their presence.
std::vector<std::string> ids(const std::vector<const Material*>& list) {
  std::vector<std::string> out;
  for (const Material* m : list) out.push_back(m->id);
  return out;
}

// "aluminum" expects both alloys here, although find_material settles on aluminium_6061 for it. An
// empty category is still a filter and expects nothing, unlike std::nullopt, and "Plastic" with a
// capital expects no nylon.
TEST(MaterialLookup, SuggestsEntriesContainingTheQuery) {
  struct Case {
    const char* query;
    std::optional<std::string_view> category;
    std::vector<std::string> ids;
  };
  const std::vector<std::string> aluminium = {"aluminium_6061", "aluminium_7075"};
  const std::vector<std::string> steels = {"steel_1018", "steel_4140", "stainless_304",
                                           "stainless_316"};
  const Case cases[] = {
      {"alu", std::nullopt, aluminium},
      {"aluminum", std::nullopt, aluminium},
      {"steel", std::nullopt, steels},
      {"6", std::nullopt,
       {"aluminium_6061", "aluminium_7075", "stainless_316", "brass", "titanium_ti6al4v"}},
      {"fiber", std::nullopt, {"carbon_fibre"}},
      {"fibre", std::nullopt, {"carbon_fibre"}},
      {"carbon fiber composite", std::nullopt, {}},
      {"steel", "metal", steels},
      {"nylon", "Plastic", {}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(suggest_materials(c.query, c.category)), c.ids) << c.query;
  }
  // These counts are tied to the library's present content. "metal" and "plastic" are passed as
  // the query here, not as the category.
  EXPECT_EQ(suggest_materials("", std::nullopt).size(), 22u);
  EXPECT_EQ(suggest_materials("metal", std::nullopt).size(), 9u);
  EXPECT_EQ(suggest_materials("plastic", std::nullopt).size(), 9u);
  const auto plastics = suggest_materials("", "plastic");
  ASSERT_EQ(plastics.size(), 9u);
  EXPECT_EQ(plastics.front()->id, "abs");
  EXPECT_EQ(plastics.back()->id, "peek");
}

Material custom(double density) {
  Material m;
  m.name = "Foam";
  m.density = density;
  return m;
}

// The rows fix which bounds are included: density must be above 0 but may be exactly 30, while a
// modulus of 0 or 2000 and a ratio of 0.5 pass. A name of space, tab and U+3000 counts as blank
// and is reported ahead of the bad density.
TEST(MaterialLookup, ValidatesCustomMaterials) {
  struct Case {
    const char* what;
    Material material;
    std::string message;  // "" acceptable, "*" any refusal
  };
  // Starts from a material that passes, so a refusal can only come from what the row changes.
  auto with = [](auto change) {
    Material m = custom(1);
    change(m);
    return m;
  };
  // The start of the density message, up to the number; it is turned into a std::string before the
  // rest is appended, since two C strings cannot be added.
  const char* kDensity = "material 'Foam': density must be between 0 and 30 g/cm\xC2\xB3 (got ";
  const Case cases[] = {
      {"name and density", custom(1), ""},
      {"blank name", with([](Material& m) { m.name = " \t\xE3\x80\x80"; m.density = -1; }),
       "a custom material needs a non-empty `name`"},
      {"density 0", custom(0), std::string(kDensity) + "0)"},
      {"density 30", custom(30), ""},
      {"density 30.5", custom(30.5), "*"},
      {"density NaN", custom(std::nan("")), "*"},
      {"modulus 0", with([](Material& m) { m.youngs_modulus = 0; }), ""},
      {"modulus 2000", with([](Material& m) { m.youngs_modulus = 2000; }), ""},
      {"modulus 2000.5", with([](Material& m) { m.youngs_modulus = 2000.5; }),
       "material 'Foam': youngsModulus must be between 0 and 2000 (got 2000.5)"},
      {"negative zero strength", with([](Material& m) { m.yield_strength = -0.0; }), ""},
      {"ratio 0.5", with([](Material& m) { m.poisson_ratio = 0.5; }), ""},
      {"ratio 0.51", with([](Material& m) { m.poisson_ratio = 0.51; }),
       "material 'Foam': poissonRatio must be between 0 and 0.5 (got 0.51)"},
      {"ratio -0.1", with([](Material& m) { m.poisson_ratio = -0.1; }),
       "material 'Foam': poissonRatio must be between 0 and 0.5 (got -0.1)"},
      {"first failure wins",
       with([](Material& m) {
         // Three values are out of range, and the yield strength is the one reported although it
         // is set last, so the order of the checks decides and not the order of assignment.
         m.poisson_ratio = 9;
         m.tensile_strength = 1e300;
         m.yield_strength = -5;
       }),
       "material 'Foam': yieldStrength must be between 0 and 20000 (got -5)"},
      {"tensile", with([](Material& m) { m.tensile_strength = 1e300; }), "*"},
      {"appearance last",
       with([](Material& m) {
         // The appearance is absent by default and must be given a value before its opacity can be
         // set.
         m.appearance = Appearance{};
         m.appearance->opacity = 0;
       }),
       "material 'Foam': appearance opacity 0 makes the body invisible; use 0.05 or more (or hide "
       "the body)"},
      {"name as stored", with([](Material& m) { m.name = " Foam "; m.density = 31; }),
       "material ' Foam ': density must be between 0 and 30 g/cm\xC2\xB3 (got 31)"},
  };
  for (const Case& c : cases) {
    const auto message = validate_material(c.material);
    // Such rows only ask for a refusal; the exact text for density 30.5 and for the huge tensile
    // strength is compared after the loop.
    if (c.message == "*") {
      EXPECT_TRUE(message) << c.what;
    } else if (c.message.empty()) {
      EXPECT_FALSE(message) << c.what << ": " << message.value_or("");
    } else {
      EXPECT_EQ(message.value_or("(accepted)"), c.message) << c.what;
    }
  }
  EXPECT_EQ(validate_material(custom(30.5)).value_or(""), std::string(kDensity) + "30.5)");
  // The number is expected without an exponent, as 1 and 300 zeros. The double nearest to 1e300 is
  // not exactly that value, so printing it with "%f" would give other digits.
  EXPECT_EQ(validate_material(with([](Material& m) { m.tensile_strength = 1e300; })).value_or(""),
            "material 'Foam': tensileStrength must be between 0 and 20000 (got 1" +
                std::string(300, '0') + ")");
}

TEST(MaterialLookup, LibraryEntriesPassValidation) {
  // An empty query without a category yields the whole library.
  for (const Material* m : suggest_materials("", std::nullopt)) {
    EXPECT_FALSE(validate_material(*m)) << m->id;
  }
}

}  // namespace
}  // namespace vantorel::core::part

namespace vantorel::core::part {
namespace {

// Every id, name and alias finds its own entry, which needs them distinct
// after folding.
TEST(MaterialLookup, EveryLibraryTextFindsItsOwnEntry) {
  std::map<std::string, std::string> owner;  // folded text -> entry id
  for (const Material* m : suggest_materials("", std::nullopt)) {
    // Copied because the id and the name are added to it, and the library's entry must stay as it
    // is.
    std::vector<std::string> own = m->aliases;
    own.push_back(m->id);
    own.push_back(m->name);
    for (const std::string& text : own) {
      // emplace leaves an existing key alone, so `at` points to the first owner of the text. An
      // entry may repeat its own text, as when id and name fold alike; only a second owner is an
      // error.
      const auto [at, fresh] = owner.emplace(fold_material_text(text), m->id);
      EXPECT_TRUE(fresh || at->second == m->id) << text << " is shared with " << at->second;
      const Material* found = find_material(text);
      EXPECT_EQ(found ? found->id : "", m->id) << text;
    }
  }
}

}  // namespace
}  // namespace vantorel::core::part
