#include "kernel/adapter/bodies/tessellation_driver.hpp"

#include <algorithm>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/adapter/bodies/tessellation_driver_impl.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/meshing/imported_body_mesh.hpp"

namespace vantorel::kernel::adapter {

namespace {

bool every_face_meshed(const meshing::MeshShell& shell) {
  return std::all_of(shell.faces.begin(), shell.faces.end(), [](const topology::MeshedFace& f) {
    // Read in place: a copy of every face's mesh only to see that it exists
    // would cost as much as the mass sums over it.
    return f.surface_handle().read(
        [](const std::optional<mesh::PolygonMesh>& m) { return m.has_value(); });
  });
}

}  // namespace

mesh::TessellationOptions adapter_tessellation_options(double tolerance, double size_tolerance) {
  mesh::TessellationOptions options;
  options.normal_angle_limit = std::nullopt;
  options.quad_plane_tolerance = 0.01;
  options.quad_score_limit = 1.0;
  options.normal_merge_angle = std::numbers::pi / 4.0;
  options.split_min_area = kSplitMinArea;
  options.split_max_corner_angle = 3.0543261909900763;
  options.structuring = mesh::StructuringMode::kNone;
  options.tolerance = tolerance;
  options.search_trials = 100;
  options.size_tolerance = size_tolerance;
  options.bending_grids = true;
  return options;
}

TriangulationPasses shell_triangulation_passes() {
  return {[](std::span<const topology::Face> faces, const mesh::TessellationOptions& options) {
            return meshing::triangulate_shells(faces, options);
          },
          [](std::span<const topology::Face> faces, const mesh::TessellationOptions& options) {
            return meshing::triangulate_shells_retry(faces, options);
          }};
}

meshing::MeshShell tessellate_shells_with(std::span<const topology::Face> faces, double tolerance,
                                          const TriangulationPasses& passes) {
  std::optional<meshing::MeshShell> first;
  bool cancelled_unwinding = false;
  try {
    const double size_tolerance = meshing::shells_size_tolerance(faces);
    first = passes.first(faces, adapter_tessellation_options(tolerance, size_tolerance));
  } catch (const Cancelled&) {
    cancelled_unwinding = true;
  } catch (...) {
    // A stop of the first pass is answered by the retry; its text is dropped.
  }
  cancel_checkpoint();
  // A marker without a raised flag (nothing in the kernel raises one so)
  // still ends the work: cancellation is never turned into a retry.
  if (cancelled_unwinding) throw Cancelled{};
  if (first && every_face_meshed(*first)) return std::move(*first);
  first.reset();
  return passes.retry(faces, adapter_tessellation_options(tolerance, 0.0));
}

meshing::MeshShell tessellate_shells(std::span<const topology::Face> faces, double tolerance) {
  static const TriangulationPasses passes = shell_triangulation_passes();
  return tessellate_shells_with(faces, tolerance, passes);
}

namespace {

void read_shells_each(std::span<const topology::Face> faces, double tolerance,
                      const meshing::FaceMeshed& read, bool remembered) {
  std::vector<char> meshed(faces.size(), 0);
  meshing::PassAids aids;
  aids.face_meshes_remembered = remembered;
  aids.meshes_released = true;
  aids.meshed = [&](std::size_t i, const topology::MeshedFace& face) {
    if (i < meshed.size())
      meshed[i] = face.surface_handle().read([](const std::optional<mesh::PolygonMesh>& m) { return m.has_value(); });
    read(i, face);
  };
  // Each block is let go of as soon as its faces are read, and no edge's
  // identity is asked across them.
  aids.block_meshed = [](std::size_t, std::vector<topology::MeshedFace>&) {};
  aids.polylines_per_block = true;
  bool whole = false;
  bool cancelled_unwinding = false;
  try {
    const double size_tolerance = meshing::shells_size_tolerance(faces);
    meshing::triangulate_shells(faces, adapter_tessellation_options(tolerance, size_tolerance),
                                meshing::PlanarFaces::kMeshed, aids);
    whole = std::all_of(meshed.begin(), meshed.end(), [](char m) { return m != 0; });
  } catch (const Cancelled&) {
    cancelled_unwinding = true;
  } catch (...) {
    // As in tessellate_shells_with: the retry answers a stop of the first pass.
  }
  cancel_checkpoint();
  if (cancelled_unwinding) throw Cancelled{};
  if (whole) return;
  meshing::triangulate_shells_retry(faces, adapter_tessellation_options(tolerance, 0.0), meshing::PlanarFaces::kMeshed,
                                    aids);
}

}  // namespace

void tessellate_shells_each(std::span<const topology::Face> faces, double tolerance,
                            const meshing::FaceMeshed& read) {
  read_shells_each(faces, tolerance, read, false);
}

void tessellate_shells_read(std::span<const topology::Face> faces, double tolerance,
                            const meshing::FaceMeshed& read) {
  read_shells_each(faces, tolerance, read, true);
}

}  // namespace vantorel::kernel::adapter
