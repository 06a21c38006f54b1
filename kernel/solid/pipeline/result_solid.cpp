#include "kernel/solid/pipeline/result_solid.hpp"

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>

#include "kernel/cancel/parallel.hpp"
#include "kernel/solid/classify/face_sets.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::solid {

using topology::Face;
using topology::Shell;

namespace {

bool has_edge(const Face& face) {
  for (const topology::Wire& w : face.boundaries())
    if (!w.empty()) return true;
  return false;
}

// check_solid_shell of the faces, its three tests of a non-empty shell
// (connected, closed, manifold) run side by side on the pool: each walks the
// whole shell, a plate's hundreds of faces. The first that fails in that
// order is named; a test is not started once an earlier one has failed, so
// a single thread runs them as check_solid_shell does.
std::optional<topology::TopologyError> shell_problem(std::span<const Face> faces) {
  // A small shell is checked in order on the calling thread.
  if (faces.size() < 64) return topology::check_solid_shell(faces);
  constexpr std::size_t kTests = 3;
  std::atomic<std::size_t> first_failed{kTests};
  const std::vector<std::optional<topology::TopologyError>> found =
      parallel_map(kTests, [&](std::size_t test) -> std::optional<topology::TopologyError> {
        if (first_failed.load(std::memory_order_relaxed) < test) return std::nullopt;
        std::optional<topology::TopologyError> problem;
        if (test == 0 && !topology::faces_connected_by_vertices(faces))
          problem = topology::TopologyError::NotConnected;
        if (test == 1 && topology::shell_condition_of_faces(faces) != topology::ShellCondition::Closed)
          problem = topology::TopologyError::NotClosedShell;
        if (test == 2 && !topology::singular_vertices(faces).empty())
          problem = topology::TopologyError::NotManifold;
        if (problem) {
          std::size_t seen = first_failed.load(std::memory_order_relaxed);
          while (test < seen && !first_failed.compare_exchange_weak(seen, test, std::memory_order_relaxed)) {
          }
        }
        return problem;
      });
  for (const std::optional<topology::TopologyError>& problem : found)
    if (problem) return problem;
  return std::nullopt;
}

}  // namespace

base::Result<topology::Solid, topology::BooleanShellError> solid_from_result_faces(
    const std::string& operation, std::vector<Face> faces) {
  // (first face index, shell), merged in index order below.
  std::vector<std::pair<std::size_t, Shell>> found;
  {
    FaceComponents<topology::Curve, topology::Surface> components(faces);
    while (std::optional<std::vector<Face>> c = components.next_face_component())
      found.emplace_back(components.last_start(), Shell{std::move(*c)});
  }
  // A face without edges joins no component; left out it would vanish from
  // the answer, so it stands as a shell of its own where it comes in the list.
  for (std::size_t i = 0; i < faces.size(); ++i)
    if (!has_edge(faces[i])) found.emplace_back(i, Shell{{faces[i]}});
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Shell> shells;
  shells.reserve(found.size());
  for (auto& [index, shell] : found) shells.push_back(std::move(shell));
  faces.clear();
  for (const Shell& shell : shells)
    if (std::optional<topology::TopologyError> error = shell_problem(shell.faces))
      return base::Err(topology::BooleanShellError(
          topology::BooleanShellError::OutputShellTopology{operation, *error}));
  return topology::Solid::new_unchecked(std::move(shells));
}

}  // namespace vantorel::kernel::solid
