/*
 * Turns the loaded components of an assembly into numbered rows, and the rows into JSON. Entries
 * that loaded are flattened first if the structure asks for it, then grouped by source and
 * override material, and each group becomes one row. In the indented structure an assembly's row
 * is followed directly by the rows of its members, built by recursion. An unknown volume or mass
 * stays empty instead of counting as zero, and leaves any sum that needs it empty too. No state is
 * kept between calls.
 */
#include "core/assembly/bom/bill_of_materials.hpp"

#include "base/utf8.hpp"

#include <cmath>
#include <memory>

#include "core/operation/values/body_record.hpp"

namespace vantorel::core::assembly {

namespace {

using base::json::Map;
using base::json::Value;
using regen::LoadedSource;
using regen::SourceHandle;

struct OverrideMaterial {
  std::string name;
  double density = 0.0;
};

// model must not be null, because the helpers below dereference it unchecked; both places that
// build entries skip components without a source.
struct BomEntry {
  std::string id;
  std::optional<OverrideMaterial> material_override;
  SourceHandle model;
  bool embedded_part = false;
};

using Group = std::vector<BomEntry>;

// Entries with equal keys share a row. The separator keeps the source key and the material name
// from running together, and an entry without an override never matches one that has it.
std::string group_key(const BomEntry& entry) {
  std::string key = entry.model->key;
  if (entry.material_override) {
    key += '\x1f';
    key += entry.material_override->name;
  }
  return key;
}

// Groups stand in the order of their first member, so A, B, A gives {A, A} and {B}. keys[i]
// belongs to groups[i], and no group is ever empty, which lets callers use front() freely.
std::vector<Group> group_bom_entries(std::vector<BomEntry> entries) {
  std::vector<std::string> keys;
  std::vector<Group> groups;
  for (BomEntry& entry : entries) {
    std::string key = group_key(entry);
    std::size_t at = 0;
    while (at < keys.size() && keys[at] != key) ++at;
    // Here at equals the old size, so after both vectors grow it is the index of the new group.
    if (at == keys.size()) {
      keys.push_back(std::move(key));
      groups.emplace_back();
    }
    groups[at].push_back(std::move(entry));
  }
  return groups;
}

bool is_assembly(const LoadedSource& model) { return model.kind == ComponentSourceKind::kAssembly; }

// Ids become paths such as "a/b", which tell apart members reached through different instances. An
// override on the assembly is not handed down to its members.
std::vector<BomEntry> subassembly_entries(const BomEntry& entry) {
  std::vector<BomEntry> out;
  for (const regen::NestedComponent& child : entry.model->members) {
    if (!child.source) continue;
    out.push_back(BomEntry{entry.id + "/" + child.id, std::nullopt, child.source, false});
  }
  return out;
}

// Only the leaves are kept: an assembly is replaced by its members at any depth, and one without
// loaded members adds nothing.
void flatten_bom_entry(const BomEntry& entry, std::vector<BomEntry>& out) {
  if (!is_assembly(*entry.model)) {
    out.push_back(entry);
    return;
  }
  for (const BomEntry& child : subassembly_entries(entry)) flatten_bom_entry(child, out);
}

// The summed volume when there is a body and every body has one.
std::optional<double> unit_volume(const LoadedSource& model) {
  if (model.bodies.empty()) return std::nullopt;
  double sum = 0.0;
  for (const regen::SourceBody& body : model.bodies) {
    if (!body.volume) return std::nullopt;
    sum += *body.volume;
  }
  return sum;
}

// The pointer refers into the body's own record, so it must not outlive the loaded source.
const operation::BodyMaterial* body_material(const regen::SourceBody& body) {
  if (!body.appearance || !body.appearance->material) return nullptr;
  return &*body.appearance->material;
}

// Needs a volume and a material on every body; a partial sum would pass for the full mass.
std::optional<double> body_mass(const LoadedSource& model) {
  if (model.bodies.empty()) return std::nullopt;
  double sum = 0.0;
  for (const regen::SourceBody& body : model.bodies) {
    const operation::BodyMaterial* material = body_material(body);
    if (!body.volume || material == nullptr) return std::nullopt;
    // mm³ times g/cm³ is a thousand times the grams: 2000 mm³ at 7.85 gives 15.7 g.
    sum += *body.volume * material->density / 1000.0;
  }
  return sum;
}

std::optional<std::string> body_material_name(const LoadedSource& model) {
  std::vector<std::string> names;
  bool all_named = true;
  for (const regen::SourceBody& body : model.bodies) {
    const operation::BodyMaterial* material = body_material(body);
    if (material == nullptr) {
      all_named = false;
      continue;
    }
    // Comparing with the last name alone is enough, since the result depends only on whether one
    // name remains: A, A gives "A", while A, B, A keeps three and gives "mixed". A named body
    // beside one without a material is "mixed" as well.
    if (names.empty() || names.back() != material->name) names.push_back(material->name);
  }
  if (names.empty()) return std::nullopt;
  if (names.size() == 1 && all_named) return names.front();
  return std::string("mixed");
}

// The first entry speaks for the whole group in everything but the component ids. For the mass,
// the caller's density comes first, then the override's, then those of the bodies.
BomItem make_bom_item(const Group& group, std::uint64_t quantity, std::optional<double> density) {
  const BomEntry& first = group.front();
  const LoadedSource& model = *first.model;
  BomItem row;
  row.name = model.name;
  switch (model.kind) {
    case ComponentSourceKind::kAssembly: row.source = "assembly"; break;
    case ComponentSourceKind::kStep: row.source = "step"; break;
    case ComponentSourceKind::kPart: row.source = first.embedded_part ? "part" : "path"; break;
  }
  if (model.source_path) row.path = lossy_path_text(model.source_path->native());
  row.quantity = quantity;
  for (const BomEntry& entry : group) row.components.push_back(entry.id);
  row.volume = unit_volume(model);
  if (first.material_override) {
    // The caller's density replaces only the number; the row still shows the override's material
    // name.
    const double d = density ? *density : first.material_override->density;
    if (row.volume) row.mass = d * *row.volume / 1000.0;
    row.material = first.material_override->name;
  } else {
    if (density) {
      if (row.volume) row.mass = *density * *row.volume / 1000.0;
    } else {
      row.mass = body_mass(model);
    }
    row.material = body_material_name(model);
  }
  return row;
}

// Quantities are per one parent: two equal assemblies with three bolts each bring six entries, and
// 6 / 2 gives 3, while the row lists all six ids. The division relies on every entry of the parent
// group bringing the same children.
void append_subassembly_items(const Group& parent, std::uint64_t item, const std::string& number,
                              std::uint64_t level, std::optional<double> density, std::vector<BomItem>& out) {
  std::vector<BomEntry> children;
  for (const BomEntry& entry : parent) {
    for (BomEntry& child : subassembly_entries(entry)) children.push_back(std::move(child));
  }
  const std::vector<Group> groups = group_bom_entries(std::move(children));
  for (std::size_t n = 0; n < groups.size(); ++n) {
    BomItem row = make_bom_item(groups[n], groups[n].size() / parent.size(), density);
    // Nested rows keep the item of their top-level row; only the number grows, from "2" to "2.1"
    // to "2.1.3".
    row.item = item;
    row.number = number + "." + std::to_string(n + 1);
    row.level = level;
    // Copied before the row is moved away, as the recursion still needs it.
    const std::string child_number = row.number;
    out.push_back(std::move(row));
    if (is_assembly(*groups[n].front().model)) {
      append_subassembly_items(groups[n], item, child_number, level + 1, density, out);
    }
  }
}

Value texts_value(const std::vector<std::string>& texts) { return Value::Array(texts.begin(), texts.end()); }

}  // namespace

std::string_view bom_structure_word(BomStructure structure) {
  switch (structure) {
    case BomStructure::kTop: return "top";
    case BomStructure::kIndented: return "indented";
    case BomStructure::kFlat: return "flat";
  }
  return "top";
}

std::optional<BomStructure> parse_bom_structure(std::string_view text) {
  if (text == "top") return BomStructure::kTop;
  if (text == "indented") return BomStructure::kIndented;
  if (text == "flat") return BomStructure::kFlat;
  return std::nullopt;
}

std::string lossy_path_text(std::string_view bytes) { return base::lossy_utf8(bytes); }

BillOfMaterials bill_of_materials(std::span<const Component> components,
                                  std::span<const regen::ComponentState> entries,
                                  std::optional<double> density, BomStructure structure) {
  BillOfMaterials bom;
  bom.structure = structure;
  // Dropping a zero, negative, infinite or NaN density here makes the rows fall back to material
  // densities, and the bill reports no density.
  if (density && !(std::isfinite(*density) && *density > 0.0)) density.reset();
  bom.density = density;

  std::vector<BomEntry> included;
  // Components and entries are paired by index; a surplus on either side is ignored.
  const std::size_t count = std::min(components.size(), entries.size());
  for (std::size_t i = 0; i < count; ++i) {
    const regen::ComponentState& entry = entries[i];
    if (!entry.source || entry.state != refs::ComponentLoadState::kOk) {
      bom.excluded.push_back(entry.id);
      continue;
    }
    BomEntry e{entry.id, std::nullopt, entry.source,
               components[i].source.kind() == ComponentSource::Kind::kPart};
    if (entry.material) e.material_override = OverrideMaterial{entry.material->material.name, entry.material->material.density};
    included.push_back(std::move(e));
  }

  // Flattening comes before the count, so the total counts leaves here and top-level components in
  // the other structures.
  if (structure == BomStructure::kFlat) {
    std::vector<BomEntry> flat;
    for (const BomEntry& entry : included) flatten_bom_entry(entry, flat);
    included = std::move(flat);
  }
  bom.total_components = included.size();

  const std::vector<Group> groups = group_bom_entries(std::move(included));
  for (std::size_t g = 0; g < groups.size(); ++g) {
    BomItem row = make_bom_item(groups[g], groups[g].size(), density);
    row.item = g + 1;
    row.number = std::to_string(g + 1);
    const std::string number = row.number;
    bom.items.push_back(std::move(row));
    if (structure == BomStructure::kIndented && is_assembly(*groups[g].front().model)) {
      append_subassembly_items(groups[g], g + 1, number, 1, density, bom.items);
    }
  }

  if (!bom.items.empty()) {
    double total = 0.0;
    bool known = true;
    for (const BomItem& row : bom.items) {
      // Nested rows are left out because their quantities hold for one parent, not for the whole
      // assembly.
      if (row.level != 0) continue;
      if (!row.mass) {
        known = false;
        break;
      }
      total += static_cast<double>(row.quantity) * *row.mass;
    }
    // One top-level row without a mass leaves the total unset, as does a bill without rows.
    if (known) bom.total_mass = total;
  }
  return bom;
}

// Unknown values are left out of the object instead of written as null, and a missing "level"
// means a top-level row.
Value to_json_value(const BomItem& row) {
  using operation::quantity_value;
  Map m;
  m.insert_or_assign("item", row.item);
  m.insert_or_assign("number", row.number);
  if (row.level != 0) m.insert_or_assign("level", row.level);
  m.insert_or_assign("name", row.name);
  m.insert_or_assign("source", row.source);
  if (row.path) m.insert_or_assign("path", *row.path);
  m.insert_or_assign("quantity", row.quantity);
  m.insert_or_assign("components", texts_value(row.components));
  if (row.volume) m.insert_or_assign("volume", quantity_value(*row.volume));
  if (row.mass) m.insert_or_assign("mass", quantity_value(*row.mass));
  if (row.material) m.insert_or_assign("material", *row.material);
  return m;
}

Value to_json_value(const BillOfMaterials& bom) {
  using operation::quantity_value;
  Map m;
  m.insert_or_assign("structure", std::string(bom_structure_word(bom.structure)));
  Value::Array items;
  for (const BomItem& row : bom.items) items.push_back(to_json_value(row));
  m.insert_or_assign("items", std::move(items));
  m.insert_or_assign("totalComponents", bom.total_components);
  if (bom.total_mass) m.insert_or_assign("totalMass", quantity_value(*bom.total_mass));
  if (bom.density) m.insert_or_assign("density", quantity_value(*bom.density));
  if (!bom.excluded.empty()) m.insert_or_assign("excluded", texts_value(bom.excluded));
  return m;
}

}  // namespace vantorel::core::assembly
