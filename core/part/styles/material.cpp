/*
 * Ties the members of the material and style types to their JSON keys; the same tables serve
 * reading and writing. Each table is a function-local static, built on the first call and returned
 * by reference from then on. The order of the field calls is part of the format: it sets the slots
 * of the array form, the order of written members and the names listed in error texts. A body
 * style reaches MaterialSpec, which holds either a text or, through DeepBox, a whole Material
 * record.
 */
#include "core/part/styles/material.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::base::json {

using core::part::kPlainRule;
using core::part::kUnlessDefault;
using core::part::kWhenNotEmpty;
using core::part::kWhenSet;

using core::part::Appearance;
using core::part::BodyStyle;
using core::part::FaceStyle;
using core::part::Finish;
using core::part::Material;
using core::part::MaterialSpec;

// Names are matched exactly, so "Matte" is refused while "matte" is read. The order here is the
// order in which the error text lists them.
const UnitEnum<Finish>& Mapping<Finish>::description() {
  static const UnitEnum<Finish> e("Finish", {{"polished", Finish::kPolished},
                                             {"brushed", Finish::kBrushed},
                                             {"satin", Finish::kSatin},
                                             {"matte", Finish::kMatte},
                                             {"glossy", Finish::kGlossy},
                                             {"textured", Finish::kTextured}});
  return e;
}

const Record<Appearance>& Mapping<Appearance>::record() {
  // For optional numbers: left out when unset, otherwise written by the plain rule, under which 1
  // becomes 1.0 and 1e16 becomes 1e+16.
  constexpr unsigned kNumber = kWhenSet | kPlainRule;
  // Moving a field changes what existing arrays mean: in ["Anodised blue","#2a5db0","satin",0.8]
  // the 0.8 is the metalness because that is the fourth field.
  static const auto r = Record<Appearance>("Appearance")
                            .field("name", &Appearance::name, kWhenSet)
                            .field("color", &Appearance::color, kWhenSet)
                            .field("finish", &Appearance::finish, kWhenSet)
                            .field("metalness", &Appearance::metalness, kNumber)
                            .field("roughness", &Appearance::roughness, kNumber)
                            .field("clearcoat", &Appearance::clearcoat, kNumber)
                            .field("clearcoatRoughness", &Appearance::clearcoat_roughness, kNumber)
                            .field("opacity", &Appearance::opacity, kNumber)
                            .deny_unknown();
  return r;
}

const Record<Material>& Mapping<Material>::record() {
  constexpr unsigned kNumber = kWhenSet | kPlainRule;
  // Name and density have no flag that allows their absence, so both are required, and density is
  // written even at 0. The id and aliases may be absent but refuse null, whereas the optional
  // members take null as unset.
  static const auto r = Record<Material>("Material")
                            .field("id", &Material::id, kWhenNotEmpty)
                            .field("name", &Material::name)
                            .field("category", &Material::category, kWhenSet)
                            .field("aliases", &Material::aliases, kWhenNotEmpty)
                            .field("density", &Material::density, kPlainRule)
                            .field("youngsModulus", &Material::youngs_modulus, kNumber)
                            .field("poissonRatio", &Material::poisson_ratio, kNumber)
                            .field("yieldStrength", &Material::yield_strength, kNumber)
                            .field("tensileStrength", &Material::tensile_strength, kNumber)
                            .field("appearance", &Material::appearance, kWhenSet)
                            .deny_unknown();
  return r;
}

// A string is always the library text; anything else must read whole as an
// inline material, and every refusal of that attempt gives the one
// untagged-enum sentence.
const Enum<MaterialSpec>& Mapping<MaterialSpec>::description() {
  // The variants stand in the order of the std::variant alternatives: index 0 is the string, index
  // 1 the boxed material. Being untagged, neither name appears in the document.
  static const Enum<MaterialSpec> e("MaterialSpec", untagged(),
                                    {newtype_variant("Text"), newtype_variant("Inline")});
  return e;
}

const Record<FaceStyle>& Mapping<FaceStyle>::record() {
  // Both members are required and both are written. A look that sets nothing must be given as {},
  // since null is refused.
  static const auto r = Record<FaceStyle>("FaceStyle")
                            .field("faces", &FaceStyle::faces)
                            .field("appearance", &FaceStyle::appearance)
                            .deny_unknown();
  return r;
}

const Record<BodyStyle>& Mapping<BodyStyle>::record() {
  // An absent faces list reads as empty and an empty one is not written, so
  // {"faces":[],"material":null} comes back as {}.
  static const auto r = Record<BodyStyle>("BodyStyle")
                            .field("material", &BodyStyle::material, kWhenSet)
                            .field("appearance", &BodyStyle::appearance, kWhenSet)
                            .field("faces", &BodyStyle::faces, kWhenNotEmpty)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
