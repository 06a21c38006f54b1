#pragma once
// The tessellation driver with its two passes given, so that tests can make
// a pass stop, cancel or leave faces unmeshed. Used by this folder only.
#include <concepts>
#include <functional>
#include <span>
#include <utility>

#include "kernel/adapter/bodies/tessellation_driver.hpp"
#include "kernel/meshing/shell_tessellation.hpp"

namespace vantorel::kernel::adapter {

// A triangulation pass over a shell's faces. Made from a callable of the
// faces, the options and a meshing::PassAids, it hands those on to the
// pass; made from a callable of the faces and the options alone (the
// tests' passes, and passes that wrap another through its two-argument
// call), it takes none: it makes no face calls, so its caller reads the
// faces afterwards, and it looks every edge's polyline up itself.
class TriangulationPass {
 public:
  using Faces = std::span<const topology::Face>;

  TriangulationPass() = default;

  template <class F>
    requires std::invocable<const F&, Faces, const mesh::TessellationOptions&, const meshing::PassAids&>
  TriangulationPass(F pass)  // NOLINT: implicit by design
      : run_(std::move(pass)) {}

  template <class F>
    requires(std::invocable<const F&, Faces, const mesh::TessellationOptions&> &&
             !std::invocable<const F&, Faces, const mesh::TessellationOptions&, const meshing::PassAids&>)
  TriangulationPass(F pass)  // NOLINT: implicit by design
      : run_([pass = std::move(pass)](Faces faces, const mesh::TessellationOptions& options,
                                      const meshing::PassAids&) { return pass(faces, options); }) {}

  meshing::MeshShell operator()(Faces faces, const mesh::TessellationOptions& options) const {
    return run_(faces, options, {});
  }
  meshing::MeshShell operator()(Faces faces, const mesh::TessellationOptions& options,
                                const meshing::PassAids& aids) const {
    return run_(faces, options, aids);
  }

 private:
  std::function<meshing::MeshShell(Faces, const mesh::TessellationOptions&, const meshing::PassAids&)> run_;
};

struct TriangulationPasses {
  TriangulationPass first;
  TriangulationPass retry;
};

// The shell triangulation's own two passes.
TriangulationPasses shell_triangulation_passes();

meshing::MeshShell tessellate_shells_with(std::span<const topology::Face> faces, double tolerance,
                                          const TriangulationPasses& passes);

}  // namespace vantorel::kernel::adapter
