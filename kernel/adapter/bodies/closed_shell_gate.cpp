/*
 * Lets a shell through in three steps, each run only if the one before it passed: the faces must
 * close up, every face must mesh, and then the caller's preparation runs on them. Both entry
 * points share these steps and differ only in how they count the faces left without a mesh. One
 * takes the tessellator from its caller, the other picks a way of meshing by the number of faces.
 * No state is kept between calls.
 */
#include "kernel/adapter/bodies/closed_shell_gate.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/closed_shell_gate_impl.hpp"
#include "kernel/adapter/bodies/tessellation_driver.hpp"
#include "kernel/topology/open_shell_diagnosis.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::adapter {

namespace {

// The faces that meshing at a tolerance leaves without a mesh.
using UnmeshedCount = std::function<std::size_t(std::span<const topology::Face>, double)>;

KernelResult<std::vector<topology::Face>> gate_with(std::span<const topology::Face> faces,
                                                    double scale, const FacePreparation& prepare,
                                                    const UnmeshedCount& count_unmeshed) {
  if (topology::shell_condition_of_faces(faces) != topology::ShellCondition::Closed) {
    return base::Err(KernelError::invalid("not a closed solid (" +
                                          topology::open_shell_diagnosis(faces) +
                                          "); only closed solids can be edited"));
  }
  // A scale of 100 gives 0.1, while 0.2 would give 0.0002 and is raised to 0.001. fmax also turns
  // a NaN scale into 0.001, where std::max with these arguments would hand the NaN on.
  const std::size_t unmeshed = count_unmeshed(faces, std::fmax(0.001 * scale, 0.001));
  if (unmeshed != 0) {
    return base::Err(KernelError::invalid(std::to_string(unmeshed) +
                                          " face(s) cannot be tessellated by the modeling kernel"));
  }
  // Calling an empty std::function throws, so without a preparation the faces are copied out in
  // their order.
  if (!prepare) return std::vector<topology::Face>(faces.begin(), faces.end());
  return prepare(faces, scale);
}

bool has_no_mesh(const topology::MeshedFace& f) {
  // Asked in place: a copy of every face's mesh only to see it is there
  // cost more than the count.
  return !f.surface_handle().read([](const topology::FaceMesh& m) { return m.has_value(); });
}

std::size_t unmeshed_of_shell(std::span<const topology::Face> faces, double tolerance,
                              const ShellTessellator& tessellate) {
  const meshing::MeshShell meshed = tessellate(faces, tolerance);
  return static_cast<std::size_t>(
      std::count_if(meshed.faces.begin(), meshed.faces.end(), has_no_mesh));
}

}  // namespace

KernelResult<std::vector<topology::Face>> prepare_closed_shell_for_edit_with(
    std::span<const topology::Face> faces, double scale, const FacePreparation& prepare,
    const ShellTessellator& tessellate) {
  return gate_with(faces, scale, prepare, [&](std::span<const topology::Face> f, double tolerance) {
    return unmeshed_of_shell(f, tolerance, tessellate);
  });
}

KernelResult<std::vector<topology::Face>> prepare_closed_shell_for_edit(
    std::span<const topology::Face> faces, double scale, const FacePreparation& prepare) {
  return gate_with(
      faces, scale, prepare,
      [](std::span<const topology::Face> f, double tolerance) -> std::size_t {
        // A shell of exactly kShellBlockFaces faces is still meshed whole; one more face takes the
        // path below.
        if (f.size() <= meshing::kShellBlockFaces)
          return unmeshed_of_shell(f, tolerance, [](std::span<const topology::Face> g, double t) {
            return tessellate_shells(g, t);
          });
        // Only whether each face meshes is asked, so a shell of many faces is
        // read as it is meshed and never held meshed whole beside itself.
        std::vector<char> unmeshed(f.size(), 0);
        // Each result is stored under its face's index instead of being added to a counter, so a
        // face reported twice still counts once.
        tessellate_shells_read(f, tolerance, [&](std::size_t i, const topology::MeshedFace& face) {
          if (i < unmeshed.size()) unmeshed[i] = has_no_mesh(face);
        });
        return static_cast<std::size_t>(std::count(unmeshed.begin(), unmeshed.end(), char{1}));
      });
}

}  // namespace vantorel::kernel::adapter
