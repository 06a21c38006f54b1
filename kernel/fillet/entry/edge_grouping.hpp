#pragma once
// Grouping of the selected edges of a shell into the runs that the fillet
// entry rounds one after another: stretches of selected edges that follow
// each other along one boundary wire of one face, longest first.
#include <cstddef>
#include <span>
#include <unordered_set>
#include <vector>

#include "kernel/fillet/shell/fillet_shell.hpp"

namespace vantorel::kernel::fillet {

struct FilletGroup {
  std::vector<EdgeId> edges;  // in the order the face walks its wire
  std::size_t face;                  // the face whose wire the run came from
};

// Every wire of every face (faces in list order, wires in order, edges as
// the face walks them) gives its maximal runs of selected edges; a closed
// wire is scanned cyclically, so a run over the end of the wire's list stays
// one run. Runs are taken longest first (then lower face index, then as
// found); each edge belongs to the first run that holds it, and edges taken
// by an earlier run split the later runs. The groups come out in the same
// order: more edges first, then lower face index.
std::vector<FilletGroup> group_fillet_edges(std::span<const Face> faces,
                                            const std::unordered_set<EdgeId>& selected);

}  // namespace vantorel::kernel::fillet
