#pragma once
// The tessellation driver with its two passes given, so that tests can make
// a pass stop, cancel or leave faces unmeshed. Used by this folder only.
#include <functional>
#include <span>

#include "kernel/adapter/bodies/tessellation_driver.hpp"

namespace vantorel::kernel::adapter {

using TriangulationPass = std::function<meshing::MeshShell(std::span<const topology::Face>,
                                                           const mesh::TessellationOptions&)>;

struct TriangulationPasses {
  TriangulationPass first;
  TriangulationPass retry;
};

// The shell triangulation's own two passes.
TriangulationPasses shell_triangulation_passes();

meshing::MeshShell tessellate_shells_with(std::span<const topology::Face> faces, double tolerance,
                                          const TriangulationPasses& passes);

}  // namespace vantorel::kernel::adapter
