#include "kernel/topology/open_shell_diagnosis.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "kernel/topology/insertion_ordered_map.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::topology {

namespace {

constexpr std::size_t kListedFaces = 8;

struct EdgeCounts {
  std::size_t open = 0;          // one use
  std::size_t inconsistent = 0;  // two uses running the same way
  std::size_t overused = 0;      // three uses or more
  std::vector<std::size_t> faces;  // of every use of every counted edge
};

EdgeCounts count_edge_uses(std::span<const Face> faces) {
  using Use = std::pair<std::size_t, bool>;  // face index, walked orientation
  InsertionOrderedMap<EdgeId, std::vector<Use>> uses;
  for_each_edge_use(faces, [&](std::size_t face, const Edge& e) {
    uses.try_emplace(e.id()).first.emplace_back(face, e.orientation());
  });
  EdgeCounts counts;
  for (const auto& [id, list] : uses) {
    const bool counted = list.size() != 2 || list[0].second == list[1].second;
    if (list.size() == 1) ++counts.open;
    if (list.size() == 2 && list[0].second == list[1].second) ++counts.inconsistent;
    if (list.size() >= 3) ++counts.overused;
    if (counted)
      for (const Use& u : list) counts.faces.push_back(u.first);
  }
  std::sort(counts.faces.begin(), counts.faces.end());
  counts.faces.erase(std::unique(counts.faces.begin(), counts.faces.end()), counts.faces.end());
  return counts;
}

// Chains the edges used an odd number of times into boundary loops. Each
// loop starts at the first walked edge whose front vertex still starts a
// pending open edge; the starts only ever shrink, so one walk meets the
// loops' starts in the order a walk from the top for each loop would, and
// a shell with thousands of holes costs one walk, not one for each hole.
std::size_t count_open_loops(std::span<const Face> faces) {
  EdgeUseTally tally;
  for_each_edge_use(faces, [&](std::size_t, const Edge& e) { tally.insert(e); });
  std::unordered_map<VertexId, Edge> starts;
  for_each_edge_use(faces, [&](std::size_t, const Edge& e) {
    if (tally.unmatched().count(e.id()) != 0) starts.insert_or_assign(e.front().id(), e);
  });
  std::size_t loops = 0;
  const auto chain_from = [&](std::unordered_map<VertexId, Edge>::iterator it) {
    Edge current = it->second;
    starts.erase(it);
    for (auto next = starts.find(current.back().id()); next != starts.end();
         next = starts.find(current.back().id())) {
      current = next->second;
      starts.erase(next);
    }
    ++loops;
  };
  for (const Face& face : faces) {
    if (starts.empty()) break;
    face.for_each_walked_edge([&](const Edge& e) {
      if (starts.empty()) return;
      if (auto it = starts.find(e.front().id()); it != starts.end()) chain_from(it);
    });
  }
  if (!starts.empty()) base::panic("an open edge start was not met again in the walk");
  return loops;
}

std::string count_text(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + std::string(n == 1 ? one : many);
}

}  // namespace

std::string_view surface_kind_name(const Surface& surface) {
  static constexpr std::string_view kNames[] = {"plane",   "bspline", "nurbs", "revolution",
                                                "tspline", "sphere",  "torus"};
  static_assert(std::size(kNames) == std::variant_size_v<Surface::Kind>);
  return kNames[surface.kind.index()];
}

std::string open_shell_diagnosis(std::span<const Face> faces) {
  const EdgeCounts counts = count_edge_uses(faces);
  std::vector<std::string> sentences;
  if (counts.open != 0) {
    sentences.push_back(count_text(counts.open, " edge", " edges") + " with only one face, in " +
                        count_text(count_open_loops(faces), " open loop", " open loops"));
  }
  if (counts.inconsistent != 0) {
    sentences.push_back(count_text(counts.inconsistent, " edge", " edges") +
                        " with inconsistent orientation (both faces run the same way)");
  }
  if (counts.overused != 0)
    sentences.push_back(count_text(counts.overused, " edge", " edges") + " shared by more than two faces");
  if (sentences.empty()) return std::string(debug_name(shell_condition_of_faces(faces)));

  std::string text;
  for (std::size_t i = 0; i < sentences.size(); ++i) text += (i ? "; " : "") + sentences[i];
  text += ", on faces ";
  const std::size_t listed = std::min(counts.faces.size(), kListedFaces);
  for (std::size_t i = 0; i < listed; ++i) {
    const std::size_t face = counts.faces[i];
    const std::string_view kind =
        faces[face].surface_handle().read([](const Surface& s) { return surface_kind_name(s); });
    text += (i ? ", " : "") + std::to_string(face) + " (" + std::string(kind) + ")";
  }
  if (counts.faces.size() > kListedFaces)
    text += " and " + std::to_string(counts.faces.size() - kListedFaces) + " more";
  return text;
}

}  // namespace vantorel::kernel::topology
