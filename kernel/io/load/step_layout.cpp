// Assembly layout. Notation, all keyed by entity id:
//   owners      shell -> solids and surface models that use it (ascending)
//   item_reps   item -> representations listing it (ascending)
//   class(r)    root of r's class: the smallest id a relationship joined it to
//   def_reps    product definition -> its shape representations
//   mapped      mapped items turned into (parent class, child class, M)
//   graph       occurrences per child definition, definitions and instances
//               per class (assembly_placements.hpp)
#include "kernel/io/load/step_layout.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/imported/tolerances.hpp"
#include "kernel/io/load/step_resolution.hpp"
#include "kernel/io/load/step_units.hpp"
#include "kernel/meshing/imported_body_mesh.hpp"

namespace vantorel::kernel::io::load {

namespace e = entities;
using core::Matrix4;
using core::Vector3;
using core::Vector4;

namespace {

// Yields the id only for a slot that refers to an entity instance. An inline value or any other
// kind of reference gives none, which callers treat as an absent link and skip.
template <class T>
std::optional<std::uint64_t> plain(const e::RefOr<T>& slot) {
  const InstanceRef* ref = slot.as_ref();
  if (ref == nullptr || ref->kind != InstanceRefKind::EntityInstance) return std::nullopt;
  return ref->number;
}

// The keys of a table in ascending order.
template <class Table>
std::vector<std::uint64_t> sorted_ids(const Table& table) {
  // Several passes keep the first entry they meet or append to lists, so walking a hash table
  // directly would let its iteration order decide the layout. Ascending ids make the outcome
  // repeatable.
  std::vector<std::uint64_t> ids;
  ids.reserve(table.size());
  for (const auto& entry : table) ids.push_back(entry.first);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Missing components read as 0 and those past the third are ignored, so (2., 3.) becomes (2, 3, 0)
// and an empty list the zero vector.
Vector3 coordinates_of(std::span<const double> c) {
  return {c.size() > 0 ? c[0] : 0.0, c.size() > 1 ? c[1] : 0.0, c.size() > 2 ? c[2] : 0.0};
}

bool usable(double length) { return std::isfinite(length) && length > kUsableLength; }

// Only the translation is in length units.
Matrix4 scaled(Matrix4 m, std::optional<double> scale) {
  // Column 3 holds the translation; the rotation columns have no unit and stay as they are. With
  // scale 25.4 a translation of (1, 2, 0) becomes (25.4, 50.8, 0). No scale leaves the matrix
  // unchanged.
  if (scale) {
    for (std::size_t r = 0; r < 3; ++r) m.cols[3][r] *= *scale;
  }
  return m;
}

bool all_finite(const Matrix4& m) {
  for (const double v : m.to_column_major()) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// b · a⁻¹, or none when a is singular or the product is not finite.
std::optional<Matrix4> relative(const Matrix4& b, const Matrix4& a) {
  // The result m satisfies m · a = b, so it carries whatever sits in frame a to the same position
  // in frame b. With a moved by 1 along x and b by 5, m moves by 4. Both matrices must already be
  // in the same length unit.
  const auto inverse = a.inverse();
  if (!inverse) return std::nullopt;
  Matrix4 m = Matrix4::mul(b, *inverse);
  if (!all_finite(m)) return std::nullopt;
  return m;
}

// Union-find over representation ids. An id without an entry in parent_ is its own root, so ids
// need no registration and find() works on one never joined. After join(7, 5) and join(5, 3),
// find(7) follows 7 to 5 to 3, returns 3 and links 7 straight to 3.
class RepresentationClasses {
 public:
  std::uint64_t find(std::uint64_t id) {
    std::uint64_t root = id;
    for (auto it = parent_.find(root); it != parent_.end(); it = parent_.find(root)) {
      root = it->second;
    }
    // Each id before the root has an entry, because the loop above followed it, so the lookup
    // cannot miss. The next id must be read before the entry is overwritten, or the rest of the
    // chain would be lost.
    while (id != root) {  // point every id on the way at the root
      auto it = parent_.find(id);
      const std::uint64_t next = it->second;
      it->second = root;
      id = next;
    }
    return root;
  }
  void join(std::uint64_t a, std::uint64_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    // Hanging the larger root below the smaller keeps the root the smallest id of its class,
    // whatever the order of the joins. A later join can change a root, so roots stored elsewhere
    // are valid only once joining is over.
    if (a < b) {
      parent_[b] = a;
    } else {
      parent_[a] = b;
    }
  }

 private:
  std::unordered_map<std::uint64_t, std::uint64_t> parent_;
};

// One placement of a child class inside a parent class, from a mapped item. Both class fields hold
// roots as they stood when gathered, and transform is in scaled lengths.
struct MappedInstance {
  std::uint64_t mapped_item;
  std::uint64_t parent_representation;
  std::uint64_t parent_class;
  std::uint64_t child_class;
  Matrix4 transform;
  // Set once an occurrence has claimed this instance. run() then leaves it out of the class
  // instances, so the same placement is not counted through both routes.
  bool taken = false;
};

// Serves a single run: the gather steps fill the members below, place_shells reads them, and run()
// moves the result out.
class Layout {
 public:
  explicit Layout(const LoadedStepModel& model) : m_(model) {}

  // The order matters. Classes must be joined before definitions and mapped instances store class
  // roots; mapped items need the item representations; occurrences need the definition
  // representations and the mapped instances they may claim.
  StepAssemblyLayout run() {
    gather_shell_owners();
    gather_item_representations();
    join_representation_classes();
    gather_definitions();
    gather_mapped_instances();
    gather_occurrences();
    // Must follow gather_occurrences, which sets the taken flags. What is left are mapped items
    // with no occurrence of their own, and these place one class inside another directly.
    for (MappedInstance& mi : mapped_) {
      if (!mi.taken) graph_.class_instances[mi.child_class].push_back({mi.parent_class, mi.transform});
    }
    place_shells();
    // Read after place_shells, which hands the caches to the functions that build and append
    // placements.
    out_.placements_cut = caches_.cut;
    return std::move(out_);
  }

 private:
  std::optional<double> scale_of(std::uint64_t representation) {
    // The empty optional inserted here also records "no scale known", so a representation without
    // one is looked up once and not again on every request.
    auto [it, inserted] = scale_cache_.try_emplace(representation);
    if (inserted) it->second = representation_length_scale(m_, representation);
    return it->second;
  }

  std::optional<double> angle_scale_of(std::uint64_t representation) {
    const auto rep = m_.representations.find(representation);
    if (rep == m_.representations.end()) return std::nullopt;
    return context_plane_angle_scale(m_, rep->second.context);
  }

  // 1. Solids and surface models that use each shell, lowest owner first.
  void gather_shell_owners() {
    const auto& oriented = m_.table<e::OrientedShellHolder>();
    // Steps from an oriented shell to the shell it wraps. An id that is not in the oriented shell
    // table gives none.
    auto element_of = [&](std::uint64_t id) -> std::optional<std::uint64_t> {
      const auto it = oriented.find(id);
      if (it == oriented.end()) return std::nullopt;
      return plain(it->second.shell_element);
    };
    for (const auto& [id, solid] : m_.table<e::ManifoldSolidBrepHolder>()) {
      if (const auto outer = plain(solid.outer)) owners_[*outer].push_back(id);
      for (const auto& v : solid.voids) {
        const auto ref = plain(v);
        if (!ref) continue;
        // Voids are credited through their oriented shell to the wrapped shell, because
        // place_shells looks owners up by the id of the shell itself.
        if (const auto element = element_of(*ref)) owners_[*element].push_back(id);
      }
    }
    for (const auto& [id, model] : m_.table<e::ShellBasedSurfaceModelHolder>()) {
      for (const auto& boundary : model.sbsm_boundary) {
        auto ref = plain(boundary);
        if (!ref) continue;
        // A boundary may name a shell directly or through an oriented shell. When there is no
        // wrapped shell to step to, the id already held is kept.
        if (const auto element = element_of(*ref)) ref = element;
        owners_[*ref].push_back(id);
      }
    }
    // The tables were walked in their own order, so sort now: place_shells takes the first scale
    // it finds along this list. An owner naming a shell twice appears twice, which changes nothing
    // there, since its representations only go into sets or a first-match search.
    for (auto& [shell, list] : owners_) std::sort(list.begin(), list.end());
  }

  // 2. The representations of each item, ascending.
  void gather_item_representations() {
    // Walking the representations in ascending order leaves each item's list ascending without a
    // sort of its own. gather_mapped_instances relies on this to pick the lowest suitable parent.
    for (const std::uint64_t rep : sorted_ids(m_.representations)) {
      for (const std::uint64_t item : m_.representations.at(rep).items) {
        item_reps_[item].push_back(rep);
      }
    }
  }

  // 3, 4. Plain relationships join classes, except those an assembly uses.
  void join_representation_classes() {
    // Collect these completely before joining anything. Such a relationship links a child's
    // representation to its assembly's; joining the two would put parent and child in one class,
    // and gather_mapped_instances drops a mapped item whose ends share a class.
    for (const auto& [id, cdsr] : m_.table<e::ContextDependentShapeRepresentationHolder>()) {
      if (const auto r = plain(cdsr.representation_relation)) assembly_relations_.insert(*r);
    }
    for (const std::uint64_t id : sorted_ids(m_.table<e::ShapeRepresentationRelationshipHolder>())) {
      if (assembly_relations_.contains(id)) continue;
      const auto& rel = m_.table<e::ShapeRepresentationRelationshipHolder>().at(id);
      const auto a = plain(rel.rep_1);
      const auto b = plain(rel.rep_2);
      if (a && b) classes_.join(*a, *b);
    }
  }

  // 5, 6. Definition shapes and the representations of product definitions.
  void gather_definitions() {
    for (const auto& [id, pds] : m_.table<e::ProductDefinitionShapeHolder>()) {
      // The target may be a product definition or an assembly occurrence. Both are kept: the loop
      // below uses the first kind, gather_occurrences the second.
      if (const auto d = plain(pds.definition)) definition_shapes_[id] = *d;
    }
    const auto& definitions = m_.table<e::ProductDefinitionHolder>();
    const auto& sdrs = m_.table<e::ShapeDefinitionRepresentationHolder>();
    for (const std::uint64_t id : sorted_ids(sdrs)) {
      const auto& sdr = sdrs.at(id);
      const auto shape = plain(sdr.definition);
      const auto rep = plain(sdr.used_representation);
      if (!shape || !rep) continue;
      const auto d = definition_shapes_.find(*shape);
      // Drops shapes that describe something other than a known product definition, such as an
      // occurrence.
      if (d == definition_shapes_.end() || !definitions.contains(d->second)) continue;
      definition_reps_[d->second].push_back(*rep);
      // Keyed by class root, so a definition is also found from shells whose representation was
      // merely joined to this one.
      graph_.class_definitions[classes_.find(*rep)].insert(d->second);
    }
  }

  // 7. Mapped items whose parent and mapped representations lie in
  // different classes, ascending.
  void gather_mapped_instances() {
    for (const std::uint64_t id : sorted_ids(m_.mapped_items)) {
      const MappedItemEntry& item = m_.mapped_items.at(id);
      const auto map = m_.representation_maps.find(item.source);
      if (map == m_.representation_maps.end()) continue;
      const std::uint64_t mapped_rep = map->second.representation;
      const auto owners = item_reps_.find(id);
      if (owners == item_reps_.end()) continue;
      // The parent is the lowest representation that lists the item and is a shape representation;
      // other representations listing it are passed over.
      const auto parent = std::find_if(owners->second.begin(), owners->second.end(), [&](auto r) {
        return m_.shape_representation_ids.contains(r);
      });
      if (parent == owners->second.end()) continue;
      const auto origin = placement_matrix(m_, map->second.origin);
      const auto target = placement_matrix(m_, item.target);
      if (!origin || !target) continue;
      // Computes target · origin⁻¹, with each frame first scaled by the unit of its own
      // representation. For unrotated frames, a child in inches with its origin at x = 1 and a
      // parent in millimetres with its target at x = 100 give 100 - 25.4, a shift of 74.6.
      // Inverting before scaling would mix the units.
      const auto transform =
          relative(scaled(*target, scale_of(*parent)), scaled(*origin, scale_of(mapped_rep)));
      if (!transform) continue;
      const std::uint64_t parent_class = classes_.find(*parent);
      const std::uint64_t child_class = classes_.find(mapped_rep);
      // An instance of a class within itself would be a cycle in the graph.
      if (parent_class == child_class) continue;
      mapped_.push_back({id, *parent, parent_class, child_class, *transform});
    }
  }

  // The ITEM_DEFINED_TRANSFORMATION a relationship names: in place, or a
  // plain reference into its table; any other reference counts as none.
  std::optional<e::ItemDefinedTransformationHolder> transformation_of(
      const e::ShapeRepresentationRelationshipWithTransformationHolder& rel) {
    if (const auto* in_place = rel.transformation_operator.as_inline()) return *in_place;
    const auto id = plain(rel.transformation_operator);
    if (!id) return std::nullopt;
    const auto& table = m_.table<e::ItemDefinedTransformationHolder>();
    const auto it = table.find(*id);
    if (it == table.end()) return std::nullopt;
    return it->second;
  }

  // The matrix taking the child's coordinates to the parent's, or none when the transformation,
  // either item or either frame does not resolve, or the child's frame cannot be inverted.
  std::optional<Matrix4> relationship_transform(
      const e::ShapeRepresentationRelationshipWithTransformationHolder& rel, std::uint64_t rep_1,
      std::uint64_t rep_2, const std::set<std::uint64_t>& child_classes) {
    const auto transformation = transformation_of(rel);
    if (!transformation) return std::nullopt;
    auto item_1 = resolve_placeholder(m_, transformation->transform_item_1);
    auto item_2 = resolve_placeholder(m_, transformation->transform_item_2);
    if (!item_1 || !item_2) return std::nullopt;
    auto frames = transformation_placement_matrices(*item_1, *item_2);
    if (!frames) return std::nullopt;
    // Files may name the child as either representation, so its side is found from the classes of
    // the child definition. If both sides or neither match, rep_1 is taken as the child.
    const bool first_is_child = child_classes.contains(classes_.find(rep_1));
    const bool second_is_child = child_classes.contains(classes_.find(rep_2));
    Matrix4 a = scaled(frames->first, scale_of(rep_1));
    Matrix4 b = scaled(frames->second, scale_of(rep_2));
    // Swap only after scaling, so that each frame keeps the unit of its own representation. With
    // the parent first at x = 5 and the child second at the origin, the swap gives a shift of +5;
    // without it the part would move by -5.
    if (second_is_child && !first_is_child) std::swap(a, b);
    return relative(b, a);
  }

  // 8, 9, 10. The occurrences, ascending, with their transforms.
  void gather_occurrences() {
    const auto& cdsrs = m_.table<e::ContextDependentShapeRepresentationHolder>();
    // Links a product definition shape to its relationship. try_emplace along ascending ids lets
    // the lowest one win when several name the same shape.
    std::unordered_map<std::uint64_t, std::uint64_t> relation_of_shape;
    for (const std::uint64_t id : sorted_ids(cdsrs)) {
      const auto& cdsr = cdsrs.at(id);
      const auto relation = plain(cdsr.representation_relation);
      const auto shape = plain(cdsr.represented_product_relation);
      if (relation && shape) relation_of_shape.try_emplace(*shape, *relation);
    }
    const auto& nauos = m_.table<e::NextAssemblyUsageOccurrenceHolder>();
    std::unordered_map<std::uint64_t, std::uint64_t> relation_of_occurrence;
    // Goes from shape to occurrence to relationship. Of several shapes describing one occurrence,
    // the lowest that has a relationship decides.
    for (const std::uint64_t shape : sorted_ids(definition_shapes_)) {
      const std::uint64_t occurrence = definition_shapes_.at(shape);
      const auto relation = relation_of_shape.find(shape);
      if (nauos.contains(occurrence) && relation != relation_of_shape.end()) {
        relation_of_occurrence.try_emplace(occurrence, relation->second);
      }
    }
    const auto& plain_rels = m_.table<e::ShapeRepresentationRelationshipHolder>();
    const auto& placed_rels = m_.table<e::ShapeRepresentationRelationshipWithTransformationHolder>();
    for (const std::uint64_t id : sorted_ids(nauos)) {
      const auto& nauo = nauos.at(id);
      const auto parent = plain(nauo.relating_product_definition);
      const auto child = plain(nauo.related_product_definition);
      if (!parent || !child) continue;
      // Stays empty when the child definition has no representation; then no mapped item can match
      // it.
      std::set<std::uint64_t> child_classes;
      if (const auto reps = definition_reps_.find(*child); reps != definition_reps_.end()) {
        for (const std::uint64_t r : reps->second) child_classes.insert(classes_.find(r));
      }
      // An occurrence without a relationship is still recorded, at identity, so the child keeps
      // its place in the assembly tree.
      Matrix4 transform = Matrix4::identity();
      if (const auto r = relation_of_occurrence.find(id); r != relation_of_occurrence.end()) {
        transform = occurrence_transform(r->second, plain_rels, placed_rels, child_classes);
      }
      graph_.occurrences_by_child[*child].push_back({id, *parent, transform});
    }
  }

  // Chooses the transform in order of preference: the relationship's own, then that of a matching
  // mapped item, then identity. A relationship lacking either representation gives identity at
  // once and claims no mapped item.
  Matrix4 occurrence_transform(
      std::uint64_t relation,
      const std::unordered_map<std::uint64_t, e::ShapeRepresentationRelationshipHolder>& plain_rels,
      const std::unordered_map<std::uint64_t,
                               e::ShapeRepresentationRelationshipWithTransformationHolder>&
          placed_rels,
      const std::set<std::uint64_t>& child_classes) {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> pair;
    const e::ShapeRepresentationRelationshipWithTransformationHolder* placed = nullptr;
    if (const auto p = plain_rels.find(relation); p != plain_rels.end()) {
      const auto a = plain(p->second.rep_1);
      const auto b = plain(p->second.rep_2);
      if (a && b) pair.emplace(*a, *b);
    } else if (const auto w = placed_rels.find(relation); w != placed_rels.end()) {
      const auto a = plain(w->second.rep_1);
      const auto b = plain(w->second.rep_2);
      if (a && b) {
        pair.emplace(*a, *b);
        placed = &w->second;
      }
    }
    if (!pair) return Matrix4::identity();
    std::optional<Matrix4> candidate;
    // Takes the first free match in ascending item order. If occurrences 10 and 11 of one child
    // share the same parent representation and mapped items 50 and 51 both fit, 10 claims 50 and
    // 11 claims 51.
    for (MappedInstance& mi : mapped_) {
      if (mi.taken || !child_classes.contains(mi.child_class)) continue;
      if (mi.parent_representation != pair->first && mi.parent_representation != pair->second) {
        continue;
      }
      // Claimed even if the relationship's transform is the one returned below, since both
      // describe the same placement; otherwise run() would add the child a second time.
      mi.taken = true;
      candidate = mi.transform;
      break;
    }
    if (placed != nullptr) {
      if (auto t = relationship_transform(*placed, pair->first, pair->second, child_classes)) {
        return *t;
      }
    }
    return candidate.value_or(Matrix4::identity());
  }

  // 12. Scale and placements of every shell, ascending.
  void place_shells() {
    for (const std::uint64_t shell : sorted_ids(m_.table<e::ShellHolder>())) {
      // Order counts here: the shell's own representations come first, then those of its owners
      // from the lowest id up. The searches for a scale stop at the first hit.
      std::vector<std::uint64_t> reps;
      auto add_reps_of = [&](std::uint64_t item) {
        if (const auto it = item_reps_.find(item); it != item_reps_.end()) {
          reps.insert(reps.end(), it->second.begin(), it->second.end());
        }
      };
      add_reps_of(shell);
      if (const auto it = owners_.find(shell); it != owners_.end()) {
        for (const std::uint64_t owner : it->second) add_reps_of(owner);
      }
      for (const std::uint64_t rep : reps) {
        if (const auto s = scale_of(rep)) {
          // A scale of 1 ends the search but is not stored, as scale_of() answers 1 for a missing
          // entry. If the representations give none, 25.4 and 1, the shell gets 25.4.
          if (*s != 1.0) out_.scales[shell] = *s;
          break;
        }
      }
      for (const std::uint64_t rep : reps) {
        if (const auto s = angle_scale_of(rep)) {
          out_.plane_angle_scales[shell] = *s;
          break;
        }
      }
      std::set<std::uint64_t> shell_classes;
      for (const std::uint64_t rep : reps) shell_classes.insert(classes_.find(rep));
      std::set<std::uint64_t> definitions;
      for (const std::uint64_t c : shell_classes) {
        if (const auto it = graph_.class_definitions.find(c); it != graph_.class_definitions.end()) {
          definitions.insert(it->second.begin(), it->second.end());
        }
      }
      auto list = placements_for(shell_classes, definitions);
      if (list->empty()) continue;
      // A lone identity placement with no path is what placements_of() returns for an absent
      // shell, so it need not be stored. One with a path is kept, because the path would otherwise
      // be lost.
      if (list->size() == 1 && list->front().path.empty() &&
          meshing::is_identity(list->front().transform)) {
        continue;
      }
      out_.placements[shell] = std::move(list);
    }
  }

  // Shells with the same classes and definitions share one list.
  std::shared_ptr<const std::vector<WorldPlacement>> placements_for(
      const std::set<std::uint64_t>& shell_classes, const std::set<std::uint64_t>& definitions) {
    // The list depends on nothing else that differs between shells, so these two sets identify it.
    // Shells of the same part then share one list instead of each holding a copy.
    auto key = std::make_pair(shell_classes, definitions);
    if (const auto it = shared_lists_.find(key); it != shared_lists_.end()) return it->second;
    std::vector<WorldPlacement> list;
    bool room = true;
    for (const std::uint64_t c : shell_classes) {
      for (WorldPlacement& q : class_world_placements(c, graph_, caches_)) {
        // A false result means no more placements are taken; both loops and the definitions below
        // then stop. The shortened list is cached like any other, so the shells sharing it are cut
        // alike.
        room = append_placement(list, std::move(q), caches_);
        if (!room) break;
      }
      if (!room) break;
    }
    // Must be taken before definitions add to the list: it tells the pruning whether the classes
    // alone already gave placements.
    const bool placed = !list.empty();
    for (const std::uint64_t d :
         prune_shell_definitions(definitions, graph_.occurrences_by_child, placed)) {
      if (!room) break;
      for (WorldPlacement& q : definition_world_placements(d, graph_, caches_)) {
        room = append_placement(list, std::move(q), caches_);
        if (!room) break;
      }
    }
    auto shared = std::make_shared<const std::vector<WorldPlacement>>(std::move(list));
    shared_lists_.emplace(std::move(key), shared);
    return shared;
  }

  // Held by reference, so the model must outlive the run.
  const LoadedStepModel& m_;
  StepAssemblyLayout out_;
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> owners_;
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> item_reps_;
  std::unordered_set<std::uint64_t> assembly_relations_;
  RepresentationClasses classes_;
  std::unordered_map<std::uint64_t, std::uint64_t> definition_shapes_;
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> definition_reps_;
  std::vector<MappedInstance> mapped_;
  std::unordered_map<std::uint64_t, std::optional<double>> scale_cache_;
  AssemblyGraph graph_;
  PlacementCaches caches_;
  // An ordered map, because sets compare with each other but have no standard hash.
  std::map<std::pair<std::set<std::uint64_t>, std::set<std::uint64_t>>,
           std::shared_ptr<const std::vector<WorldPlacement>>>
      shared_lists_;
};

}  // namespace

bool StepAssemblyLayout::is_transformed(std::uint64_t id) const {
  // Written as a negated equality so that a NaN scale also counts as transformed.
  if (const auto s = scales.find(id); s != scales.end() && !(s->second == 1.0)) return true;
  const auto p = placements.find(id);
  if (p == placements.end()) return false;
  const auto& list = *p->second;
  // Here the path does not matter: one identity placement leaves the geometry where it is, even
  // below an assembly. Two or more placements count as transformed even if all are identity.
  return !(list.size() == 1 && meshing::is_identity(list.front().transform));
}

std::vector<WorldPlacement> StepAssemblyLayout::placements_of(std::uint64_t id) const {
  const auto p = placements.find(id);
  // A shell without an entry still appears once, untransformed; this is the counterpart of the
  // cases place_shells leaves out.
  if (p == placements.end()) return {WorldPlacement{}};
  return *p->second;
}

double StepAssemblyLayout::scale_of(std::uint64_t id) const {
  const auto s = scales.find(id);
  return s == scales.end() ? 1.0 : s->second;
}

StepAssemblyLayout layout_step_assembly(const LoadedStepModel& model) {
  return Layout(model).run();
}

// Builds a frame whose columns are x, y, z and the location. The axis fixes z, and the reference
// direction only steers x within the plane across z.
Matrix4 axis_placement_frame(const e::Axis2Placement3d& placement) {
  Vector3 location = coordinates_of(placement.location->coordinates);
  // Applies only while a length conversion is in force. The layout scales translations by itself
  // through scaled(), so it expects none to be active here, or lengths would be multiplied twice.
  if (convert::lengths_scaled()) location = location * convert::length_scale();
  Vector3 z{0.0, 0.0, 1.0};
  if (placement.axis) {
    const Vector3 axis = coordinates_of((*placement.axis)->direction_ratios);
    const double length = core::magnitude(axis);
    // A zero or non-finite axis names no direction: the default one stands.
    if (usable(length)) z = axis / length;
  }
  const bool along_x = std::abs(z.x - 1.0) <= kFrameTolerance && std::abs(z.y) <= kFrameTolerance &&
                       std::abs(z.z) <= kFrameTolerance;
  const Vector3 d = along_x ? Vector3{0.0, 1.0, 0.0} : Vector3{1.0, 0.0, 0.0};
  const Vector3 r =
      placement.ref_direction ? coordinates_of((*placement.ref_direction)->direction_ratios) : d;
  // Removes the part of the reference direction that lies along z, so it need not be perpendicular
  // in the file. With z = (0, 0, 1) and r = (1, 0, 1), v is (1, 0, 0).
  Vector3 v = r - z * core::dot(z, r);
  if (!(core::magnitude2(v) > kFrameTolerance)) v = d - z * core::dot(z, d);
  const Vector3 x = v / core::magnitude(v);
  // This order of the factors makes the frame right-handed: z = (0, 0, 1) and x = (1, 0, 0) give y
  // = (0, 1, 0). Swapping them would mirror the part.
  const Vector3 y = core::cross(z, x);
  return Matrix4::from_cols(Vector4(x.x, x.y, x.z, 0.0), Vector4(y.x, y.y, y.z, 0.0),
                            Vector4(z.x, z.y, z.z, 0.0),
                            Vector4(location.x, location.y, location.z, 1.0));
}

std::optional<Matrix4> placement_matrix(const LoadedStepModel& model, std::uint64_t placement) {
  auto resolved = lookup_entity<e::Axis2Placement3dHolder>(model, placement);
  if (!resolved) return std::nullopt;
  return axis_placement_frame(*resolved);
}

// Keeps the order of its arguments, which relationship_transform needs to pair each frame with the
// unit of its representation. One item that is not a 3D placement fails the whole pair.
base::Result<std::pair<Matrix4, Matrix4>, std::string> transformation_placement_matrices(
    const e::Axis2Placement& item_1, const e::Axis2Placement& item_2) {
  const auto* first = std::get_if<1>(&item_1.value);
  if (first == nullptr) return base::Err(std::string("This is not a 3D axis placement."));
  const auto* second = std::get_if<1>(&item_2.value);
  if (second == nullptr) return base::Err(std::string("This is not a 3D axis placement."));
  return std::make_pair(axis_placement_frame(**first), axis_placement_frame(**second));
}

// None means that no scale is known, which differs from 1: place_shells moves on to the next
// representation after none but stops at 1.
std::optional<double> representation_length_scale(const LoadedStepModel& model,
                                                  std::uint64_t representation) {
  const auto rep = model.representations.find(representation);
  if (rep == model.representations.end()) return std::nullopt;
  return context_length_scale(model, rep->second.context);
}

}  // namespace vantorel::kernel::io::load
