/*
 * Rewrites the wires and faces of an index-based shell so that no wire is left touching itself or
 * a neighbour, apart from the one-edge loops it leaves alone. Splitting comes first, because a
 * loop it cuts out still shares the cut vertex with the rest of its wire; the separation step then
 * finds that contact through vertex sets and gives both wires their own face. Touching is judged
 * by vertex index, and coordinates matter only when deciding whether a loop cancels itself.
 */
#include "kernel/healing/boundary_repair.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/disjoint_sets.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/healing/edge_uses.hpp"

namespace vantorel::kernel::healing {

namespace {

using topology::CompressedEdgeIndex;
using topology::CompressedFace;
using topology::CompressedShell;
using Wire = std::vector<CompressedEdgeIndex>;

core::Point3 mid_point(const topology::Curve& curve) {
  const auto [t0, t1] = curve.parameter_range();
  return curve.evaluate((t0 + t1) * 0.5);
}

// Positions (j, i) of the first repeat of a start vertex, j < i.
std::optional<std::pair<std::size_t, std::size_t>> first_repeat(const CompressedShell& shell,
                                                                const Wire& wire) {
  std::unordered_map<std::size_t, std::size_t> first_seen;
  for (std::size_t i = 0; i < wire.size(); ++i) {
    // The scan stops at the smallest i that repeats, so the starts from j to i − 1 are all
    // different and the loop cut out there has no repeat of its own.
    auto [it, inserted] = first_seen.try_emplace(start_of(shell, wire[i]), i);
    if (!inserted) return std::pair{it->second, i};
  }
  return std::nullopt;
}

// Groups the uses by unordered vertex pair. The loop cancels when each pair is walked equally
// often both ways and the different edges of a pair have mid points within tol of each other.
bool loop_cancels(const CompressedShell& shell, const Wire& loop, double tol) {
  struct Group {
    std::int64_t balance = 0;
    std::vector<std::size_t> edges;
  };
  // Ordered by the vertex pair: the result does not depend on the order.
  std::map<std::pair<std::size_t, std::size_t>, Group> groups;
  for (const CompressedEdgeIndex& use : loop) {
    const auto [a, b] = shell.edges[use.index].vertices;
    Group& g = groups[std::minmax(a, b)];
    // Going to the higher index counts +1 and going to the lower one −1, so 1 → 2 → 1 sums to 0. A
    // closed edge counts +1 in either direction, so a loop containing one never cancels.
    g.balance += end_of(shell, use) >= start_of(shell, use) ? 1 : -1;
    g.edges.push_back(use.index);
  }
  for (const auto& [pair, g] : groups) {
    if (g.balance != 0) return false;
    for (std::size_t i = 0; i < g.edges.size(); ++i)
      for (std::size_t j = i + 1; j < g.edges.size(); ++j) {
        if (g.edges[i] == g.edges[j]) continue;
        const double d = core::magnitude(mid_point(shell.edges[g.edges[i]].curve) -
                                         mid_point(shell.edges[g.edges[j]].curve));
        // Negated so that a NaN distance counts as apart and the loop is kept.
        if (!(d <= tol)) return false;
      }
  }
  return true;
}

std::set<std::size_t> vertex_set(const CompressedShell& shell, const Wire& wire) {
  std::set<std::size_t> out;
  for (const CompressedEdgeIndex& use : wire) {
    out.insert(shell.edges[use.index].vertices.first);
    out.insert(shell.edges[use.index].vertices.second);
  }
  return out;
}

bool share_vertex(const std::set<std::size_t>& a, const std::set<std::size_t>& b) {
  for (std::size_t v : a)
    if (b.count(v) != 0) return true;
  return false;
}

}  // namespace

void split_wires_at_repeated_vertices(CompressedShell& shell, double tol) {
  for (CompressedFace& face : shell.faces) {
    for (std::size_t w = 0; w < face.boundaries.size(); ++w) {
      while (true) {
        // A reference into the boundaries, taken anew on each pass: the assignment below replaces
        // the wire and push_back may reallocate the list. Loop and rest are therefore copied out
        // first.
        const Wire& wire = face.boundaries[w];
        const auto repeat = first_repeat(shell, wire);
        if (!repeat) break;
        const auto [j, i] = *repeat;
        if (i - j == 1) break;  // a loop of one closed edge: left as it is
        // Starts 0, 1, 2, 1, 3 repeat at j = 1, i = 3: the loop gets the uses starting at 1 and 2,
        // the rest those at 0, 1 and 3. Each pass shortens the wire by at least two uses, so the
        // scan ends.
        Wire loop(wire.begin() + static_cast<std::ptrdiff_t>(j),
                  wire.begin() + static_cast<std::ptrdiff_t>(i));
        Wire rest(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(j));
        rest.insert(rest.end(), wire.begin() + static_cast<std::ptrdiff_t>(i), wire.end());
        const bool cancels = loop_cancels(shell, loop, tol);
        face.boundaries[w] = std::move(rest);
        if (!cancels) face.boundaries.push_back(std::move(loop));
      }
    }
  }
}

void separate_touching_boundaries(CompressedShell& shell) {
  std::vector<CompressedFace> faces;
  faces.reserve(shell.faces.size());
  for (CompressedFace& face : shell.faces) {
    const std::size_t n = face.boundaries.size();
    if (n <= 1) {
      faces.push_back(std::move(face));
      continue;
    }
    std::vector<std::set<std::size_t>> sets;
    for (const Wire& w : face.boundaries) sets.push_back(vertex_set(shell, w));
    base::DisjointSets<> touching(n);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j)
        if (share_vertex(sets[i], sets[j])) touching.unite(i, j);
    std::vector<std::size_t> size(n, 0);
    // Counts are held at each group's representative; the other slots stay 0, so sizes must be
    // read through find.
    for (std::size_t i = 0; i < n; ++i) ++size[touching.find(i)];
    std::vector<std::size_t> group(n);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
      group[i] = size[touching.find(i)];
      any = any || group[i] > 1;
    }
    if (!any) {
      faces.push_back(std::move(face));
      continue;
    }
    std::vector<Wire> stay;
    for (std::size_t i = 0; i < n; ++i) {
      if (group[i] == 1) {
        stay.push_back(std::move(face.boundaries[i]));
        continue;
      }
      // The surface is cloned, not moved, because later wires and the face that stays still need
      // the original.
      faces.push_back(CompressedFace{{std::move(face.boundaries[i])}, face.orientation,
                                     geometry::clone(face.surface)});
    }
    // Wires that touch nothing keep the original face, placed after the faces split from it. If
    // none stay, the original face is dropped.
    if (!stay.empty()) {
      face.boundaries = std::move(stay);
      faces.push_back(std::move(face));
    }
  }
  shell.faces = std::move(faces);
}

void repair_face_boundaries(CompressedShell& shell, double tol) {
  split_wires_at_repeated_vertices(shell, tol);
  separate_touching_boundaries(shell);
}

}  // namespace vantorel::kernel::healing
