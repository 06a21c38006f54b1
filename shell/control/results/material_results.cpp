/*
 * Builds the reply tree for a material listing from the inside out. material_list_json turns each
 * row over to material_json, which calls appearance_json when the row has an appearance, and
 * finish_word gives a row's finish and the list of finishes the same spelling. Unset optional
 * members get no key, while a material's name and density are written for every row. The functions
 * share no state and can be called on their own.
 */
#include "shell/control/results/material_results.hpp"
#include "shell/control/results/value_rows.hpp"

namespace vantorel::shell::control {

namespace json = base::json;
namespace part = core::part;

namespace {

using results::put_if;

}  // namespace

// kTextured leaves the switch and meets the final return, so a value outside the enumerators also
// yields "textured" instead of running off the end. The views point at string literals and stay
// valid for the whole run.
std::string_view finish_word(part::Finish finish) {
  switch (finish) {
    case part::Finish::kPolished: return "polished";
    case part::Finish::kBrushed: return "brushed";
    case part::Finish::kSatin: return "satin";
    case part::Finish::kMatte: return "matte";
    case part::Finish::kGlossy: return "glossy";
    case part::Finish::kTextured: break;
  }
  return "textured";
}

json::Value appearance_json(const part::Appearance& a) {
  json::Map out;
  put_if(out, "name", a.name);
  put_if(out, "color", a.color);
  // Tests for presence, then writes the word rather than the enum's number: kSatin becomes
  // "satin".
  if (a.finish) out.insert_or_assign("finish", json::Value(finish_word(*a.finish)));
  put_if(out, "metalness", a.metalness);
  put_if(out, "roughness", a.roughness);
  put_if(out, "clearcoat", a.clearcoat);
  put_if(out, "clearcoatRoughness", a.clearcoat_roughness);
  put_if(out, "opacity", a.opacity);
  return json::Value(std::move(out));
}

json::Value material_json(const part::Material& m) {
  json::Map out;
  // An empty id means the material has none, so the key is dropped instead of sent as "".
  if (!m.id.empty()) out.insert_or_assign("id", json::Value(m.id));
  out.insert_or_assign("name", json::Value(m.name));
  put_if(out, "category", m.category);
  if (!m.aliases.empty()) out.insert_or_assign("aliases", json::Value(json::Value::Array(m.aliases.begin(), m.aliases.end())));
  // Written without a check: a NaN density still keeps its key and prints as null.
  out.insert_or_assign("density", json::Value(m.density));
  put_if(out, "youngsModulus", m.youngs_modulus);
  put_if(out, "poissonRatio", m.poisson_ratio);
  put_if(out, "yieldStrength", m.yield_strength);
  put_if(out, "tensileStrength", m.tensile_strength);
  if (m.appearance) out.insert_or_assign("appearance", appearance_json(*m.appearance));
  return json::Value(std::move(out));
}

json::Value material_list_json(const part::MaterialList& list) {
  json::Value::Array materials;
  materials.reserve(list.materials.size());
  for (const part::Material& m : list.materials) materials.push_back(material_json(m));
  json::Value::Array finishes;
  for (const part::Finish f : list.finishes) finishes.emplace_back(finish_word(f));
  json::Map units;
  for (const auto& [property, unit] : list.units) units.insert_or_assign(property, json::Value(unit));
  json::Map out;
  out.insert_or_assign("materials", json::Value(std::move(materials)));
  out.insert_or_assign("finishes", json::Value(std::move(finishes)));
  out.insert_or_assign("units", json::Value(std::move(units)));
  return json::Value(std::move(out));
}

}  // namespace vantorel::shell::control
