#include "kernel/solid/pipeline/result_solid.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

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

// A shell of one face on a plane encloses nothing, whatever its loops: its
// boundary can only close by running along the same edges both ways (a
// rod's end disc whose two arcs a thin rod's sewing merged into one).
bool flat_single_face(const Shell& shell) {
  return shell.faces.size() == 1 &&
         shell.faces.front().surface_handle().read(
             [](const geometry::Surface& s) { return std::holds_alternative<geometry::Plane>(s.kind); });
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
  for (const Shell& shell : shells) {
    std::optional<topology::TopologyError> error = topology::check_solid_shell(shell.faces);
    if (!error && flat_single_face(shell)) error = topology::TopologyError::NotClosedShell;
    if (error)
      return base::Err(topology::BooleanShellError(
          topology::BooleanShellError::OutputShellTopology{operation, *error}));
  }
  return topology::Solid::new_unchecked(std::move(shells));
}

}  // namespace vantorel::kernel::solid
