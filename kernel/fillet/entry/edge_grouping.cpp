/*
 * Collects the selected stretches wire by wire, then settles which group gets an edge that several
 * faces share. Both passes cut a list the same way: a current group grows until an edge that does
 * not belong, is flushed there, and is flushed once more after the loop. The first sort decides
 * which run claims a shared edge; the second is needed because splitting shortens groups.
 */
#include "kernel/fillet/entry/edge_grouping.hpp"

#include <algorithm>
#include <optional>

namespace vantorel::kernel::fillet {

namespace {

// Runs of one wire as its face walks it.
void wire_runs(const Wire& wire, bool orientation, std::size_t face,
               const std::unordered_set<EdgeId>& selected, std::vector<FilletGroup>& runs) {
  std::vector<Edge> edges;
  WireWalk walk(wire, orientation);
  while (std::optional<Edge> e = walk.next()) edges.push_back(*e);
  const std::size_t n = edges.size();
  if (n == 0) return;
  std::vector<bool> chosen(n);
  for (std::size_t i = 0; i < n; ++i) chosen[i] = selected.contains(edges[i].id());

  FilletGroup run{{}, face};
  const auto visit = [&](std::size_t i) {
    if (chosen[i]) {
      run.edges.push_back(edges[i].id());
    } else if (!run.edges.empty()) {
      runs.push_back(std::move(run));
      // The moved-from run must be rebuilt before the next edge is added.
      run = FilletGroup{{}, face};
    }
  };
  const bool closed = n >= 2 && edges.front().front().id() == edges.back().back().id();
  if (!closed) {
    for (std::size_t i = 0; i < n; ++i) visit(i);
  } else {
    const auto first_unselected = std::find(chosen.begin(), chosen.end(), false);
    if (first_unselected == chosen.end()) {
      for (std::size_t i = 0; i < n; ++i) visit(i);
    } else {
      // Starting just after an unselected edge means no run can straddle the start, and ending on
      // that edge flushes the last run. With n = 4 and u = 1 the order is 2, 3, 0, 1.
      const std::size_t u = static_cast<std::size_t>(first_unselected - chosen.begin());
      for (std::size_t k = 1; k <= n; ++k) visit((u + k) % n);
    }
  }
  if (!run.edges.empty()) runs.push_back(std::move(run));
}

void sort_longest_first(std::vector<FilletGroup>& groups) {
  std::stable_sort(groups.begin(), groups.end(), [](const FilletGroup& a, const FilletGroup& b) {
    if (a.edges.size() != b.edges.size()) return a.edges.size() > b.edges.size();
    return a.face < b.face;
  });
}

}  // namespace

std::vector<FilletGroup> group_fillet_edges(std::span<const Face> faces,
                                            const std::unordered_set<EdgeId>& selected) {
  std::vector<FilletGroup> runs;
  for (std::size_t f = 0; f < faces.size(); ++f)
    for (const Wire& wire : faces[f].boundaries())
      wire_runs(wire, faces[f].orientation(), f, selected, runs);
  sort_longest_first(runs);

  std::vector<FilletGroup> groups;
  std::unordered_set<EdgeId> taken;
  for (const FilletGroup& run : runs) {
    FilletGroup current{{}, run.face};
    for (const EdgeId e : run.edges) {
      // A run {a, b, c} whose b is already taken leaves two groups, {a} and {c}.
      if (!taken.contains(e)) {
        current.edges.push_back(e);
      } else if (!current.edges.empty()) {
        groups.push_back(std::move(current));
        current = FilletGroup{{}, run.face};
      }
    }
    if (!current.edges.empty()) groups.push_back(std::move(current));
    // Only now: an edge met twice within one run does not cut that run.
    taken.insert(run.edges.begin(), run.edges.end());
  }
  sort_longest_first(groups);
  return groups;
}

}  // namespace vantorel::kernel::fillet
