#pragma once
// The shells an import converts, one work item each, and the notices about
// the file as a whole: hidden bodies left out (or all imported when every
// one is hidden) and the faceted faces the loader had to change.
//
// A shell is hidden when an INVISIBILITY names it (directly, through a
// presentation layer holding it, or through a styled item presenting it),
// when every entity that uses it is hidden, or when every one of its faces
// is. Only plain entity references (#n) count anywhere; an inline value or
// any other reference is never a match.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "kernel/io/load/entity_tables.hpp"
#include "kernel/meshing/import_issue.hpp"

namespace vantorel::kernel::adapter {

// A void of a solid: the oriented shell's entity id and its record.
struct ShellVoid {
  std::uint64_t id = 0;
  const io::entities::OrientedShellHolder* oriented = nullptr;
};

// One shell to import. Points into the model, which outlives it.
struct ShellRoot {
  std::vector<ShellVoid> voids;  // of the solid whose outer shell this is
  const io::entities::ShellHolder* shell = nullptr;
  std::uint64_t shell_id = 0;
};
using ShellWorkItem = ShellRoot;

// Outer shell id -> the name of the body its solid makes: the solid's name,
// else (an unnamed solid alone in its representation) its product's name.
// Shells without either are named by their label ("Shell #<id>").
std::unordered_map<std::uint64_t, std::string> shell_body_names(
    const io::load::LoadedStepModel& model);

// One root per shell of the model (open and closed), in ascending id. The
// outer shell of a solid with voids carries them when every void is a plain
// reference to an oriented shell whose shell is a known shell other than
// the outer one and no solid's outer shell; a void claimed by two solids
// goes to the one with the lower id. Shells kept as voids get no root.
std::vector<ShellRoot> find_shell_roots(const io::load::LoadedStepModel& model);

// A root of its own, without voids, for each listed index of `voids` (in
// list order) that is in range and whose oriented shell names a shell of
// the model plainly; other indices give nothing. For the voids a solid
// could not keep.
std::vector<ShellRoot> roots_from_voids(const io::load::LoadedStepModel& model,
                                        std::span<const ShellVoid> voids,
                                        std::span<const std::size_t> indices);
// The same for every void, in order.
std::vector<ShellRoot> all_voids_as_roots(const io::load::LoadedStepModel& model,
                                          std::span<const ShellVoid> voids);

// At most two issues without subject about the loader's faceted faces:
// "facets_split" (faces split into triangles, zero-area facets left out)
// and "facets_not_flat" (faces with holes kept on a best-fit plane).
std::vector<meshing::ImportIssue> faceted_face_notices(const io::load::LoadedStepModel& model);

struct ImportNotices {
  std::vector<ShellRoot> items;
  std::vector<meshing::ImportIssue> issues;
};

// The roots without the hidden shells (all of them, with a warning, when
// every root is hidden), the notice about them, then the faceted notices.
ImportNotices build_import_notices(const io::load::LoadedStepModel& model);

}  // namespace vantorel::kernel::adapter
