#include "core/assembly/records/assembly_document.hpp"

namespace vantorel::core::assembly {

base::Result<AssemblyDocument, base::json::Error> AssemblyDocument::deserialize(std::string_view text) {
  return base::json::from_text<AssemblyDocument>(text);
}

base::Result<AssemblyDocument, base::json::Error> AssemblyDocument::from_value(const base::json::Value& value) {
  return base::json::from_value<AssemblyDocument>(value);
}

std::string AssemblyDocument::to_text(const AssemblyDocument& document) { return base::json::to_text(document); }

const Component* find_component(const std::vector<Component>& components, std::string_view id) {
  for (const Component& c : components)
    if (c.id == id) return &c;
  return nullptr;
}

bool has_mate(const std::vector<Mate>& mates, std::string_view id) {
  for (const Mate& m : mates)
    if (m.id == id) return true;
  return false;
}

}  // namespace vantorel::core::assembly

namespace vantorel::base::json {

using core::assembly::AssemblyDocument;
using core::assembly::ExplodedView;
using core::assembly::kDefaulted;
using core::assembly::kMandatory;
using core::assembly::kWhenSet;

const Record<ExplodedView>& Mapping<ExplodedView>::record() {
  static const auto r =
      Record<ExplodedView>("ExplodedView").field("scale", &ExplodedView::scale, kMandatory).deny_unknown();
  return r;
}

const Record<AssemblyDocument>& Mapping<AssemblyDocument>::record() {
  static const auto r = Record<AssemblyDocument>("AssemblyDocument")
                            .field("schema", &AssemblyDocument::schema, kMandatory)
                            .field("name", &AssemblyDocument::name, kMandatory)
                            .field("units", &AssemblyDocument::units, kDefaulted)
                            .field("parameters", &AssemblyDocument::parameters, kDefaulted)
                            .field("components", &AssemblyDocument::components, kDefaulted)
                            .field("mates", &AssemblyDocument::mates, kDefaulted)
                            .field("explodedView", &AssemblyDocument::exploded_view, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
