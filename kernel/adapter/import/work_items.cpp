/*
 * Turns a loaded STEP model into the list of shells to import, with the notices that go with it.
 * find_shell_roots pairs outer shells with their voids and makes the remaining shells roots of
 * their own; build_import_notices then takes out roots the file marks as hidden and adds messages
 * about them and about repaired facets. Body names are worked out separately and keyed by outer
 * shell id, so they can be matched to a root's shell_id. Roots and voids hold pointers into the
 * model's tables, so the model must outlive them and stay unchanged. Where the order of an
 * unordered table would affect the result, records are visited by ascending id.
 */
#include "kernel/adapter/import/work_items.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace vantorel::kernel::adapter {
namespace {

namespace e = io::entities;
using io::load::LoadedStepModel;
using meshing::ImportIssue;
using IdSet = std::unordered_set<std::uint64_t>;

// None covers both a slot that holds no reference and a reference of another kind than an entity
// instance. Callers treat the two alike, as something that cannot be followed.
template <class T>
std::optional<std::uint64_t> plain_id(const e::RefOr<T>& slot) {
  const io::load::InstanceRef* ref = slot.as_ref();
  if (ref == nullptr || ref->kind != io::load::InstanceRefKind::EntityInstance) return std::nullopt;
  return ref->number;
}

// The tables are unordered, so without the sort the order of bodies and the choice between
// competing records could change from one run to another. The pointers lead into the table and
// hold only while it is not changed.
template <class T>
std::vector<std::pair<std::uint64_t, const T*>> by_id(const std::unordered_map<std::uint64_t, T>& table) {
  std::vector<std::pair<std::uint64_t, const T*>> out;
  out.reserve(table.size());
  for (const auto& [id, record] : table) out.emplace_back(id, &record);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

// The shell an oriented shell of the model turns, when the void is a plain
// reference to one and it names its shell plainly.
struct VoidShell {
  // The id of the shell underneath, whereas use carries the id and record of the oriented shell
  // that turns it.
  std::uint64_t shell = 0;
  ShellVoid use;
};
// None when the slot is not a plain reference, when the id is not in the oriented shell table, or
// when that record does not name its shell plainly. Whether the shell itself exists is left to the
// caller.
std::optional<VoidShell> void_shell(const LoadedStepModel& model,
                                    const e::RefOr<e::OrientedShellHolder>& slot) {
  const auto& oriented = model.table<e::OrientedShellHolder>();
  const std::optional<std::uint64_t> id = plain_id(slot);
  if (!id) return std::nullopt;
  const auto it = oriented.find(*id);
  if (it == oriented.end()) return std::nullopt;
  const std::optional<std::uint64_t> shell = plain_id(it->second.shell_element);
  if (!shell) return std::nullopt;
  return VoidShell{*shell, ShellVoid{*id, &it->second}};
}

// Step 3 of the hidden-body rule: the named ids, a layer standing for its
// members, then one pass adding what the named styled items style.
IdSet hidden_set(const LoadedStepModel& model) {
  IdSet hidden;
  for (const std::vector<std::uint64_t>& list : model.invisibility_lists)
    for (const std::uint64_t id : list) {
      const auto layer = model.layer_assignments.find(id);
      if (layer == model.layer_assignments.end()) {
        hidden.insert(id);
      } else {
        // Only the members go in, not the layer's own id.
        hidden.insert(layer->second.begin(), layer->second.end());
      }
    }
  // Collected aside first, because inserting into the set while looping over it may rehash it and
  // invalidate the loop's iterators. It also keeps this to one pass: what a newly added id styles
  // in turn is not followed.
  std::vector<std::uint64_t> styled;
  for (const std::uint64_t id : hidden)
    if (const auto it = model.styled_items.find(id); it != model.styled_items.end())
      styled.push_back(it->second);
  hidden.insert(styled.begin(), styled.end());
  return hidden;
}

// Shell id -> the solids and surface models that use it.
std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> shell_users(const LoadedStepModel& model) {
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> users;
  for (const auto& [id, solid] : model.table<e::ManifoldSolidBrepHolder>()) {
    if (const std::optional<std::uint64_t> outer = plain_id(solid.outer)) users[*outer].push_back(id);
    // A shell used as a void counts the solid as a user just as its outer shell does, so hiding
    // the solid can hide both.
    for (const auto& v : solid.voids)
      if (const std::optional<VoidShell> s = void_shell(model, v)) users[s->shell].push_back(id);
  }
  const auto& oriented = model.table<e::OrientedShellHolder>();
  for (const auto& [id, surface_model] : model.table<e::ShellBasedSurfaceModelHolder>())
    for (const auto& boundary : surface_model.sbsm_boundary) {
      const std::optional<std::uint64_t> ref = plain_id(boundary);
      if (!ref) continue;
      const auto it = oriented.empty() ? oriented.end() : oriented.find(*ref);
      // An id that is not an oriented shell is taken as the shell's own id without a check. A
      // stray id only adds an entry that hidden_shells does not ask for, as it looks up ids from
      // the shell table.
      if (it == oriented.end()) {
        users[*ref].push_back(id);
      } else if (const std::optional<std::uint64_t> shell = plain_id(it->second.shell_element)) {
        users[*shell].push_back(id);
      }
    }
  return users;
}

// A shell without faces answers false; otherwise the loop would end at once and an empty shell
// would count as hidden.
bool every_face_hidden(const LoadedStepModel& model, const e::ShellHolder& shell, const IdSet& hidden) {
  if (shell.cfs_faces.empty()) return false;
  const auto& oriented = model.table<e::OrientedFaceHolder>();
  for (const auto& face : shell.cfs_faces) {
    const std::optional<std::uint64_t> id = plain_id(face);
    if (!id) return false;
    // A face is hidden under its own id or, when it is an oriented face, under the id of the face
    // it turns. One face that is neither, or that cannot be followed, keeps the whole shell
    // visible.
    if (hidden.contains(*id)) continue;
    const auto it = oriented.find(*id);
    if (it == oriented.end()) return false;
    const std::optional<std::uint64_t> inner = plain_id(it->second.face_element);
    if (!inner || !hidden.contains(*inner)) return false;
  }
  return true;
}

// A shell is hidden when it is named itself, when all its users are hidden, or when all its faces
// are. The users must agree: a shell shared by solids #41 and #51 with only #41 hidden stays,
// unless one of the other two ways applies.
IdSet hidden_shells(const LoadedStepModel& model, const IdSet& hidden) {
  const auto users = shell_users(model);
  IdSet out;
  for (const auto& [id, shell] : model.table<e::ShellHolder>()) {
    bool is_hidden = hidden.contains(id);
    if (!is_hidden) {
      const auto it = users.find(id);
      // The empty test matters because all_of is true for an empty list; a shell without users
      // must not become hidden that way.
      is_hidden = it != users.end() && !it->second.empty() &&
                  std::all_of(it->second.begin(), it->second.end(),
                              [&](std::uint64_t user) { return hidden.contains(user); });
    }
    if (!is_hidden) is_hidden = every_face_hidden(model, shell, hidden);
    if (is_hidden) out.insert(id);
  }
  return out;
}

// Only 1 takes the singular, so 1 gives "1 body" and 3 gives "3 bodies".
std::string counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The name of the product whose shape representation `rep` is, when the
// chain definition shape -> product definition -> formation -> product is
// plain references (the lowest shape definition representation first).
std::optional<std::string> product_name_of(const LoadedStepModel& model, std::uint64_t rep) {
  const auto& shapes = model.table<e::ProductDefinitionShapeHolder>();
  const auto& definitions = model.table<e::ProductDefinitionHolder>();
  const auto& formations = model.table<e::ProductDefinitionFormationHolder>();
  const auto& products = model.table<e::ProductHolder>();
  for (const auto& [id, sdr] : by_id(model.table<e::ShapeDefinitionRepresentationHolder>())) {
    // An empty optional compares unequal to any id, so a slot that is not a plain reference is
    // passed over here too.
    if (plain_id(sdr->used_representation) != rep) continue;
    const auto shape = plain_id(sdr->definition);
    // A reference that cannot be followed and an id missing from the table both end as end(), so
    // one test covers them at each link. A broken chain moves on to the next representation
    // instead of ending the search.
    const auto s = shape ? shapes.find(*shape) : shapes.end();
    if (s == shapes.end()) continue;
    const auto definition = plain_id(s->second.definition);
    const auto d = definition ? definitions.find(*definition) : definitions.end();
    if (d == definitions.end()) continue;
    const auto formation = plain_id(d->second.formation);
    const auto f = formation ? formations.find(*formation) : formations.end();
    if (f == formations.end()) continue;
    const auto product = plain_id(f->second.of_product);
    const auto p = product ? products.find(*product) : products.end();
    // A product with an empty name does not end the search either; a later chain may still give a
    // usable one.
    if (p != products.end() && !p->second.name.empty()) return p->second.name;
  }
  return std::nullopt;
}

}  // namespace

// Maps outer shell ids to body names, taking the solid's own name first and a product's name
// second. A shell for which neither is found has no entry, so callers must allow for a missing
// key.
std::unordered_map<std::uint64_t, std::string> shell_body_names(const LoadedStepModel& model) {
  // With solids in ascending id, the lowest one that yields a name decides when several share an
  // outer shell. A solid that yields none leaves the shell open to a later one.
  const auto solids = by_id(model.table<e::ManifoldSolidBrepHolder>());
  // Solid id -> the representations listing it, and how many solids each lists.
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> reps_of;
  std::unordered_map<std::uint64_t, std::size_t> solids_in;
  std::vector<std::uint64_t> rep_ids;
  for (const auto& [id, rep] : model.representations) rep_ids.push_back(id);
  std::sort(rep_ids.begin(), rep_ids.end());
  const auto& solid_table = model.table<e::ManifoldSolidBrepHolder>();
  for (const std::uint64_t rep : rep_ids)
    for (const std::uint64_t item : model.representations.at(rep).items)
      if (solid_table.contains(item)) {
        reps_of[item].push_back(rep);
        // Counted over the whole model before any name is given, since the test for a lone solid
        // below needs the final totals.
        ++solids_in[rep];
      }
  std::unordered_map<std::uint64_t, std::string> names;
  for (const auto& [id, solid] : solids) {
    const std::optional<std::uint64_t> outer = plain_id(solid->outer);
    if (!outer || names.contains(*outer)) continue;
    if (!solid->name.empty()) {
      names.emplace(*outer, solid->name);
      continue;
    }
    // An unnamed solid takes the name of the product it alone makes up.
    const auto reps = reps_of.find(id);
    if (reps == reps_of.end()) continue;
    for (const std::uint64_t rep : reps->second) {
      // With two solids in one representation the product's name would fit both, so neither takes
      // it from there.
      if (solids_in[rep] != 1) continue;
      if (std::optional<std::string> product = product_name_of(model, rep)) {
        names.emplace(*outer, std::move(*product));
        break;
      }
    }
  }
  return names;
}

// Gives the roots in ascending shell id. If solid #41 has outer shell #40 and a void #50 that
// turns shell #49, the result has #40 with #50 among its voids and no root for #49. Shells that no
// solid uses still become roots.
std::vector<ShellRoot> find_shell_roots(const LoadedStepModel& model) {
  const auto& shells = model.table<e::ShellHolder>();
  const auto solids = by_id(model.table<e::ManifoldSolidBrepHolder>());

  IdSet outers;  // outer shells of the solids with voids
  for (const auto& [id, solid] : solids)
    if (!solid->voids.empty())
      if (const std::optional<std::uint64_t> outer = plain_id(solid->outer)) outers.insert(*outer);

  std::unordered_map<std::uint64_t, std::vector<ShellVoid>> assigned;
  IdSet used_as_void;
  for (const auto& [id, solid] : solids) {
    if (solid->voids.empty()) continue;
    const std::optional<std::uint64_t> outer = plain_id(solid->outer);
    if (!outer || shells.empty() || !shells.contains(*outer)) continue;
    std::vector<VoidShell> found;
    for (const auto& v : solid->voids) {
      const std::optional<VoidShell> s = void_shell(model, v);
      // One void that cannot be used drops all voids of its solid, so a solid is never given only
      // some of them. Its shells can then come out as separate roots. A void may not be the
      // solid's own outer shell, nor the outer shell of another solid with voids, as that shell
      // would vanish from the roots as a body.
      if (!s || !shells.contains(s->shell) || s->shell == *outer || outers.contains(s->shell)) {
        found.clear();
        break;
      }
      found.push_back(*s);
    }
    if (found.empty()) continue;
    // Solids go by ascending id and the first to claim a shell keeps it. A later solid with the
    // same outer shell, or with a void already taken, adds nothing. The check comes before
    // anything is recorded, so a refused solid leaves no partial claim behind.
    if (assigned.contains(*outer) || used_as_void.contains(*outer) ||
        std::any_of(found.begin(), found.end(),
                    [&](const VoidShell& s) { return used_as_void.contains(s.shell); }))
      continue;
    std::vector<ShellVoid>& voids = assigned[*outer];
    for (const VoidShell& s : found) {
      used_as_void.insert(s.shell);
      voids.push_back(s.use);
    }
  }

  std::vector<ShellRoot> roots;
  for (const auto& [id, shell] : by_id(shells)) {
    // A claimed void is built with its outer shell; as a root too it would be imported a second
    // time as a body.
    if (used_as_void.contains(id)) continue;
    ShellRoot root{{}, shell, id};
    // Moving out is possible because shell ids are unique, so each entry of assigned is read at
    // most once.
    if (const auto it = assigned.find(id); it != assigned.end()) root.voids = std::move(it->second);
    roots.push_back(std::move(root));
  }
  return roots;
}

// Makes the chosen voids roots of their own, each without voids and with the shell as stored, not
// turned. Indices out of range and voids whose shell cannot be found are skipped, so the result
// may be shorter than indices and its positions need not match them.
std::vector<ShellRoot> roots_from_voids(const LoadedStepModel& model, std::span<const ShellVoid> voids,
                                        std::span<const std::size_t> indices) {
  const auto& shells = model.table<e::ShellHolder>();
  std::vector<ShellRoot> roots;
  for (const std::size_t index : indices) {
    if (index >= voids.size() || voids[index].oriented == nullptr) continue;
    const std::optional<std::uint64_t> shell = plain_id(voids[index].oriented->shell_element);
    if (!shell) continue;
    const auto it = shells.find(*shell);
    if (it != shells.end()) roots.push_back(ShellRoot{{}, &it->second, *shell});
  }
  return roots;
}

std::vector<ShellRoot> all_voids_as_roots(const LoadedStepModel& model, std::span<const ShellVoid> voids) {
  std::vector<std::size_t> all(voids.size());
  // Fills in 0, 1, 2 and so on, so that the voids are taken in their given order.
  std::iota(all.begin(), all.end(), std::size_t{0});
  return roots_from_voids(model, voids, all);
}

std::vector<ImportIssue> faceted_face_notices(const LoadedStepModel& model) {
  const std::uint64_t split = model.facets_split_count;
  const std::uint64_t dropped = model.facets_dropped_count;
  const std::uint64_t bent = model.facets_not_flat_count;
  std::vector<ImportIssue> out;
  if (split != 0 || dropped != 0) {
    // The parts end in "; " so that either can be absent before the closing words. One split and
    // two dropped give "1 faceted face was not flat and was split into flat triangles; 2 zero-area
    // facets were left out; the shape is unchanged".
    std::string text;
    if (split != 0)
      text = counted(split, "faceted face was", "faceted faces were") + " not flat and " +
             (split == 1 ? "was" : "were") + " split into flat triangles; ";
    if (dropped != 0) text += counted(dropped, "zero-area facet was", "zero-area facets were") + " left out; ";
    out.push_back(ImportIssue{"facets_split", text + "the shape is unchanged", std::nullopt, false});
  }
  if (bent != 0)
    out.push_back(ImportIssue{"facets_not_flat",
                              counted(bent, "faceted face with holes is", "faceted faces with holes are") +
                                  " not flat and " + (bent == 1 ? "was" : "were") +
                                  " kept on a best-fit plane",
                              std::nullopt, true});
  return out;
}

ImportNotices build_import_notices(const LoadedStepModel& model) {
  ImportNotices out{find_shell_roots(model), {}};
  // The lookups run only when the file hides something; otherwise both sets stay empty and the
  // roots pass through untouched.
  const IdSet hidden = model.invisibility_lists.empty() ? IdSet{} : hidden_set(model);
  const IdSet shells = hidden.empty() ? IdSet{} : hidden_shells(model, hidden);
  if (!shells.empty()) {
    std::vector<ShellRoot> kept, left_out;
    // Each root moves into one of the two lists in its present order, so both stay sorted by shell
    // id. out.items holds moved-from roots until one branch below replaces it.
    for (ShellRoot& root : out.items)
      (shells.contains(root.shell_id) ? left_out : kept).push_back(std::move(root));
    const std::uint64_t h = left_out.size();
    // Leaving out every body would make an empty import, so in that case the hidden ones are put
    // back and the notice says so.
    if (h != 0 && kept.empty()) {
      out.items = std::move(left_out);
      out.issues.push_back(ImportIssue{"all_hidden_imported",
                                       "every body in the source file (" + std::to_string(h) +
                                           ") is marked hidden; they were imported anyway",
                                       std::nullopt, true});
    } else {
      out.items = std::move(kept);
      // h can be 0 although some shells are hidden: a hidden shell used as a void is not a root,
      // so no body was left out and there is nothing to report.
      if (h != 0)
        out.issues.push_back(ImportIssue{"hidden_bodies",
                                         counted(h, "body", "bodies") + " hidden in the source file " +
                                             (h == 1 ? "was" : "were") + " not imported",
                                         std::nullopt, false});
    }
  }
  // Added whether or not anything is hidden, and after the notice about hidden bodies.
  for (ImportIssue& issue : faceted_face_notices(model)) out.issues.push_back(std::move(issue));
  return out;
}

}  // namespace vantorel::kernel::adapter
