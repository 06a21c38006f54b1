#pragma once
// World placements of the product structure of a STEP file.
//
// Notation: a product definition d is placed inside its parents through the
// assembly occurrences o (occurrences_by_child[d]), each mapping d's
// coordinates into o.parent's by o.transform; a representation class c is
// instanced inside holder classes through mapped items (class_instances[c]),
// each mapping c into i.parent_class by i.transform. A WorldPlacement is a
// path of occurrence ids from the outermost assembly down and the product of
// the transforms along it (outermost first: q.transform · o.transform).
//
// Both expansions walk the graph with an explicit stack, never the machine
// stack, so the depth of a file's nesting costs heap, not stack. A cycle
// ends where it closes (that branch gives the root placement); every list
// holds at most kMaxPlacementsPerList placements; and the placements that
// one layout keeps (in its caches and its results), their paths included,
// cost at most kLayoutPlacementBudget words: past that, lists stop growing
// and `cut` is set. Results are cached per
// product definition and per holder class for the whole layout.
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::io::load {

inline constexpr std::size_t kMaxPlacementsPerList = 100000;
// One placement costs its path length plus kPlacementWords.
inline constexpr std::uint64_t kPlacementWords = 20;
inline constexpr std::uint64_t kLayoutPlacementBudget = std::uint64_t{1} << 25;

struct WorldPlacement {
  std::vector<std::uint64_t> path;
  core::Matrix4 transform = core::Matrix4::identity();
  friend bool operator==(const WorldPlacement&, const WorldPlacement&) = default;
};

struct AssemblyOccurrence {
  std::uint64_t occurrence = 0;
  std::uint64_t parent = 0;
  core::Matrix4 transform = core::Matrix4::identity();
};

struct ClassInstance {
  std::uint64_t parent_class = 0;
  core::Matrix4 transform = core::Matrix4::identity();
};

struct AssemblyGraph {
  // Lists in ascending occurrence id.
  std::map<std::uint64_t, std::vector<AssemblyOccurrence>> occurrences_by_child;
  std::map<std::uint64_t, std::set<std::uint64_t>> class_definitions;
  std::map<std::uint64_t, std::vector<ClassInstance>> class_instances;
};

struct PlacementCaches {
  std::unordered_map<std::uint64_t, std::vector<WorldPlacement>> definition_placements;
  std::unordered_map<std::uint64_t, std::vector<WorldPlacement>> class_placements;
  std::unordered_set<std::uint64_t> classes_in_progress;
  std::uint64_t budget_left = kLayoutPlacementBudget;
  bool cut = false;  // a list stopped growing at the budget
};

// Never empty: a product definition that is no component is placed once,
// at the root.
std::vector<WorldPlacement> definition_world_placements(std::uint64_t definition,
                                                        const AssemblyGraph& graph,
                                                        PlacementCaches& caches);

// The placements of the class's instances; empty when it is instanced nowhere.
std::vector<WorldPlacement> class_world_placements(std::uint64_t cls, const AssemblyGraph& graph,
                                                   PlacementCaches& caches);

// Removes every member that is a proper ancestor of another member (the
// shell is placed through the member deepest down), and, when the shell
// already has placements, every member that is no component (which would
// add the root placement). Ascending.
std::set<std::uint64_t> prune_shell_definitions(
    const std::set<std::uint64_t>& definitions,
    const std::map<std::uint64_t, std::vector<AssemblyOccurrence>>& occurrences_by_child,
    bool placements_exist);

// Appends `placement` to `list` when the list and the budget allow; false
// when it did not.
bool append_placement(std::vector<WorldPlacement>& list, WorldPlacement placement,
                      PlacementCaches& caches);

}  // namespace vantorel::kernel::io::load
