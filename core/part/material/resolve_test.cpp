/*
 * Covers the three outcomes of resolve_material: a library entry, a refusal with a hint, and an
 * inline material that is validated first. Expected materials and validation messages come from
 * the lookup functions, but the unknown-name messages are spelled out in full.
 */
#include "core/part/material/resolve.hpp"

#include <gtest/gtest.h>

#include "core/part/material/lookup.hpp"

namespace vantorel::core::part {
namespace {

TEST(ResolveMaterial, LibraryMaterialsByAnySpellingCarryTheLibraryId) {
  for (const char* text : {"aluminum_6061", "aluminium_6061", "Aluminium 6061"}) {
    auto r = resolve_material(MaterialSpec(std::string(text)));
    // Stops the test on a refusal, since the lines below read the value.
    ASSERT_TRUE(r) << text << ": " << r.error();
    EXPECT_EQ(r.value().material.id, "aluminium_6061") << text;
    EXPECT_FALSE(r.value().custom);
    EXPECT_EQ(r.value().material, *find_material("aluminium_6061"));
  }
}

// "unobtainium" has no partial match and gets the fixed examples; "alumin" has two and gets their
// ids.
TEST(ResolveMaterial, UnknownNamesGiveTheCloseIdsOrExamples) {
  EXPECT_EQ(resolve_material(MaterialSpec(std::string("unobtainium"))).error(),
            "unknown material 'unobtainium': e.g. aluminium_6061, steel_1018, stainless_304, abs, pla (list_materials "
            "lists all); or give a custom material {name, density}");
  EXPECT_EQ(resolve_material(MaterialSpec(std::string("alumin"))).error(),
            "unknown material 'alumin': did you mean aluminium_6061, aluminium_7075?; or give a custom material "
            "{name, density}");
}

TEST(ResolveMaterial, InlineMaterialsAreValidatedAndMarkedCustom) {
  Material m;
  m.name = "Foam";
  m.density = 0.05;
  auto r = resolve_material(MaterialSpec(DeepBox<Material>(m)));
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r.value().custom);
  EXPECT_EQ(r.value().material, m);

  m.density = -1;
  // Makes sure there is a message before the next line dereferences it.
  ASSERT_TRUE(validate_material(m));
  EXPECT_EQ(resolve_material(MaterialSpec(DeepBox<Material>(m))).error(), *validate_material(m));
}

}  // namespace
}  // namespace vantorel::core::part
