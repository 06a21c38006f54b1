/*
 * Runs the style choice for part, STEP and assembly sources against a body that has an aluminium
 * style of its own, while the component offers steel. As both sides have something to give, the
 * resulting names and colours show which one was taken.
 */
#include "core/assembly/styles/component_body_style.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace vantorel::core::assembly {
namespace {

// The steel's look sets only a finish and a colour, which leaves room to see which numbers of the
// base look survive underneath.
regen::ComponentState component_of(ComponentSourceKind kind, bool with_material) {
  auto source = std::make_shared<regen::LoadedSource>();
  source->kind = kind;
  regen::ComponentState c;
  c.source = source;
  if (with_material) {
    part::ResolvedMaterial steel;
    steel.material.id = "steel";
    steel.material.name = "Steel";
    steel.material.density = 7.85;
    part::Appearance look;
    look.finish = part::Finish::kPolished;
    look.color = "#102030";
    steel.material.appearance = look;
    c.material = steel;
  }
  return c;
}

TEST(ComponentBodyStyleTest, PartsKeepTheirBodyStylesOthersTakeTheComponentMaterial) {
  regen::SourceBody body;
  core::regen::BodyAppearance own;
  own.material = operation::BodyMaterial{"al", "Aluminium", 2.7};
  operation::ResolvedAppearance white;
  white.color = "#ffffff";
  own.appearance = white;
  body.appearance = own;

  const ComponentBodyStyle part = component_body_style(component_of(ComponentSourceKind::kPart, true), body);
  EXPECT_EQ(part.material->name, "Aluminium");
  EXPECT_EQ(part.appearance->color, "#ffffff");
  // A part's body with no record of its own stays without a material, although the component has
  // steel.
  EXPECT_FALSE(component_body_style(component_of(ComponentSourceKind::kPart, true), regen::SourceBody{}).material);

  for (const ComponentSourceKind kind : {ComponentSourceKind::kStep, ComponentSourceKind::kAssembly}) {
    const ComponentBodyStyle s = component_body_style(component_of(kind, true), body);
    ASSERT_TRUE(s.material);
    EXPECT_EQ(s.material->name, "Steel");
    EXPECT_EQ(s.material->density, 7.85);
    EXPECT_EQ(s.material->source, operation::MaterialSource::kComponent);
    ASSERT_TRUE(s.appearance);
    EXPECT_EQ(s.appearance->color, "#102030");
    EXPECT_EQ(s.appearance->roughness, 0.06);  // the polished preset
    // The finish replaced the base roughness of 0.55 but leaves metalness alone, so the base 0.15
    // comes through.
    EXPECT_EQ(s.appearance->metalness, 0.15);
    EXPECT_EQ(s.appearance->finish, part::Finish::kPolished);
    // Without a component material nothing is borrowed from the body, even though it carries both
    // a material and a look.
    const ComponentBodyStyle bare = component_body_style(component_of(kind, false), body);
    EXPECT_FALSE(bare.material);
    EXPECT_FALSE(bare.appearance);
  }
}

}  // namespace
}  // namespace vantorel::core::assembly
