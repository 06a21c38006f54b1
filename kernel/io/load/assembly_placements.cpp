#include "kernel/io/load/assembly_placements.hpp"

#include <algorithm>
#include <deque>

namespace vantorel::kernel::io::load {

using core::Matrix4;

namespace {

const std::vector<WorldPlacement>& root_list() {
  static const std::vector<WorldPlacement> root{WorldPlacement{}};
  return root;
}

template <class Map>
const typename Map::mapped_type* find_in(const Map& map, std::uint64_t key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

// One product definition whose placements are being gathered: the next of
// its occurrences to expand and the placements so far.
struct DefinitionFrame {
  explicit DefinitionFrame(std::uint64_t d) : definition(d) {}
  std::uint64_t definition;
  std::size_t next = 0;
  std::vector<WorldPlacement> result;
  bool full = false;
};

// One class whose instances are being expanded: the holder of a cached list
// (holder = true) or the class asked for at the top.
struct ClassFrame {
  ClassFrame(std::uint64_t c, bool h) : cls(c), holder(h) {}
  std::uint64_t cls;
  bool holder;
  std::size_t next = 0;
  std::vector<WorldPlacement> result;
  bool full = false;
};

}  // namespace

bool append_placement(std::vector<WorldPlacement>& list, WorldPlacement placement,
                      PlacementCaches& caches) {
  if (list.size() >= kMaxPlacementsPerList) return false;
  const std::uint64_t cost = kPlacementWords + placement.path.size();
  if (cost > caches.budget_left) {
    caches.budget_left = 0;
    caches.cut = true;
    return false;
  }
  caches.budget_left -= cost;
  list.push_back(std::move(placement));
  return true;
}

std::vector<WorldPlacement> definition_world_placements(std::uint64_t definition,
                                                        const AssemblyGraph& graph,
                                                        PlacementCaches& caches) {
  // The copy is the caller's to append to a list of its own, which is where
  // it is counted against the budget.
  if (const auto* cached = find_in(caches.definition_placements, definition)) return *cached;
  if (!graph.occurrences_by_child.contains(definition)) return root_list();

  std::unordered_set<std::uint64_t> in_progress{definition};
  std::vector<DefinitionFrame> stack;
  stack.push_back(DefinitionFrame(definition));
  for (;;) {
    const std::size_t top = stack.size() - 1;
    const auto& occurrences = graph.occurrences_by_child.at(stack[top].definition);
    if (stack[top].full || stack[top].next == occurrences.size()) {
      DefinitionFrame done = std::move(stack[top]);
      stack.pop_back();
      in_progress.erase(done.definition);
      if (done.result.empty()) done.result = root_list();  // nothing left in the budget
      if (stack.empty()) {
        caches.definition_placements[done.definition] = done.result;
        return std::move(done.result);
      }
      caches.definition_placements[done.definition] = std::move(done.result);
      continue;
    }
    const AssemblyOccurrence& o = occurrences[stack[top].next];
    const std::vector<WorldPlacement>* above = find_in(caches.definition_placements, o.parent);
    if (above == nullptr) {
      if (!graph.occurrences_by_child.contains(o.parent) || in_progress.contains(o.parent)) {
        above = &root_list();  // a root, or the point where a cycle closes
      } else {
        in_progress.insert(o.parent);
        stack.push_back(DefinitionFrame(o.parent));
        continue;
      }
    }
    DefinitionFrame& frame = stack[top];
    for (const WorldPlacement& q : *above) {
      WorldPlacement placed{q.path, Matrix4::mul(q.transform, o.transform)};
      placed.path.push_back(o.occurrence);
      if (!append_placement(frame.result, std::move(placed), caches)) {
        frame.full = true;
        break;
      }
    }
    ++frame.next;
  }
}

std::vector<WorldPlacement> class_world_placements(std::uint64_t cls, const AssemblyGraph& graph,
                                                   PlacementCaches& caches) {
  static const std::vector<ClassInstance> kNone;
  auto instances_of = [&](std::uint64_t c) -> const std::vector<ClassInstance>& {
    const auto* found = find_in(graph.class_instances, c);
    return found ? *found : kNone;
  };
  std::vector<ClassFrame> stack;
  stack.push_back(ClassFrame(cls, false));
  for (;;) {
    const std::size_t top = stack.size() - 1;
    const auto& instances = instances_of(stack[top].cls);
    if (stack[top].full || stack[top].next == instances.size()) {
      ClassFrame done = std::move(stack[top]);
      stack.pop_back();
      if (!done.holder) return std::move(done.result);
      // A holder: its own instances first, then its product definitions.
      static const std::set<std::uint64_t> kNoDefinitions;
      const auto* defs = find_in(graph.class_definitions, done.cls);
      const std::set<std::uint64_t> kept = prune_shell_definitions(
          defs ? *defs : kNoDefinitions, graph.occurrences_by_child, !done.result.empty());
      bool room = true;
      for (auto d = kept.begin(); room && d != kept.end(); ++d) {
        for (WorldPlacement& q : definition_world_placements(*d, graph, caches)) {
          room = append_placement(done.result, std::move(q), caches);
          if (!room) break;
        }
      }
      caches.classes_in_progress.erase(done.cls);
      if (done.result.empty()) done.result = root_list();
      caches.class_placements[done.cls] = std::move(done.result);
      continue;
    }
    const ClassInstance& i = instances[stack[top].next];
    const std::vector<WorldPlacement>* holder = find_in(caches.class_placements, i.parent_class);
    if (holder == nullptr) {
      if (caches.classes_in_progress.contains(i.parent_class)) {
        holder = &root_list();  // a cycle closes here
      } else {
        caches.classes_in_progress.insert(i.parent_class);
        stack.push_back(ClassFrame(i.parent_class, true));
        continue;
      }
    }
    ClassFrame& frame = stack[top];
    for (const WorldPlacement& q : *holder) {
      WorldPlacement placed{q.path, Matrix4::mul(q.transform, i.transform)};
      // Only holders' lists are kept; the class asked for at the top is the
      // caller's to append (and count) where it keeps it.
      bool room = frame.result.size() < kMaxPlacementsPerList;
      if (frame.holder) {
        room = append_placement(frame.result, std::move(placed), caches);
      } else if (room) {
        frame.result.push_back(std::move(placed));
      }
      if (!room) {
        frame.full = true;
        break;
      }
    }
    ++frame.next;
  }
}

std::set<std::uint64_t> prune_shell_definitions(
    const std::set<std::uint64_t>& definitions,
    const std::map<std::uint64_t, std::vector<AssemblyOccurrence>>& occurrences_by_child,
    bool placements_exist) {
  // One walk upwards from all members at once. Each product definition keeps
  // up to two members it lies above (at least one step up): a member above
  // some member other than itself is a proper ancestor of it. Two suffice,
  // and each definition is visited at most twice, so the walk is linear in
  // the occurrences however many members there are.
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> above;
  std::deque<std::uint64_t> queue;
  auto add_source = [&](std::uint64_t node, std::uint64_t source) {
    std::vector<std::uint64_t>& sources = above[node];
    if (sources.size() == 2 || std::find(sources.begin(), sources.end(), source) != sources.end()) {
      return;
    }
    sources.push_back(source);
    queue.push_back(node);
  };
  auto parents_of = [&](std::uint64_t d) { return find_in(occurrences_by_child, d); };
  for (const std::uint64_t e : definitions) {
    if (const auto* occurrences = parents_of(e)) {
      for (const AssemblyOccurrence& o : *occurrences) add_source(o.parent, e);
    }
  }
  while (!queue.empty()) {
    const std::uint64_t d = queue.front();
    queue.pop_front();
    const auto* occurrences = parents_of(d);
    if (occurrences == nullptr) continue;
    const std::vector<std::uint64_t> sources = above[d];
    for (const AssemblyOccurrence& o : *occurrences) {
      for (const std::uint64_t source : sources) add_source(o.parent, source);
    }
  }
  std::set<std::uint64_t> kept;
  for (const std::uint64_t d : definitions) {
    const auto* sources = find_in(above, d);
    const bool ancestor =
        sources != nullptr && std::any_of(sources->begin(), sources->end(),
                                          [d](std::uint64_t s) { return s != d; });
    if (ancestor) continue;
    if (placements_exist && !occurrences_by_child.contains(d)) continue;
    kept.insert(d);
  }
  return kept;
}

}  // namespace vantorel::kernel::io::load
