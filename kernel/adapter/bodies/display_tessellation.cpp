#include "kernel/adapter/bodies/display_tessellation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>
#include <vector>

#include "base/panic.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/operation_frame.hpp"
#include "kernel/meshing/imported_body_mesh.hpp"

namespace vantorel::kernel::adapter {

namespace {

std::uint32_t display_count(std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max())
    base::panic("display mesh: more than 2^32 - 1 entries");
  return static_cast<std::uint32_t>(n);
}

void append_faces(meshing::DisplayMesh& display, const meshing::MeshShell& shell,
                  std::uint32_t& face_counter) {
  for (const topology::MeshedFace& face : shell.faces) {
    const std::uint32_t start = display_count(display.indices.size());
    // In place under the mesh's lock (the append touches no other handle).
    face.surface_handle().read([&](const std::optional<mesh::PolygonMesh>& m) {
      if (m) meshing::append_face_mesh(display, *m, face.orientation());
    });
    display.face_ranges.push_back({start, display_count(display.indices.size() - start)});
    display.face_ids.push_back(face_counter++);
  }
}

void append_edge(meshing::DisplayMesh& display, const topology::MeshedEdge& edge,
                 std::uint32_t& edge_counter) {
  // The polyline as stored, whichever way the face walks it.
  const std::vector<core::Point3> points = edge.curve().points;
  const std::uint32_t first = display_count(display.edge_points.size() / 3);
  for (const core::Point3& p : points) {
    display.edge_points.push_back(static_cast<float>(p.x));
    display.edge_points.push_back(static_cast<float>(p.y));
    display.edge_points.push_back(static_cast<float>(p.z));
  }
  display.edge_ranges.push_back({first, display_count(points.size())});
  display.edge_ids.push_back(edge_counter++);
}

void append_edges(meshing::DisplayMesh& display, const meshing::MeshShell& shell,
                  std::uint32_t& edge_counter) {
  std::unordered_set<topology::EdgeId> seen;
  for (const topology::MeshedFace& face : shell.faces) {
    for (const topology::MeshedWire& wire : face.boundaries()) {
      const auto visit = [&](const topology::MeshedEdge& edge) {
        if (seen.insert(edge.id()).second) append_edge(display, edge, edge_counter);
      };
      if (face.orientation()) {
        std::for_each(wire.begin(), wire.end(), visit);
      } else {
        std::for_each(std::make_reverse_iterator(wire.end()),
                      std::make_reverse_iterator(wire.begin()), visit);
      }
    }
  }
}

}  // namespace

double display_chord_tolerance(double tolerance, std::optional<double> diagonal) {
  const double d = diagonal.value_or(0.0);
  if (d == 0.0 || !std::isfinite(d)) return std::isnan(tolerance) ? 0.001 : std::max(tolerance, 0.001);
  const double lo = 1e-4 * d, hi = 0.005 * d;
  if (std::isnan(tolerance)) return hi;
  return std::clamp(tolerance, lo, hi);
}

meshing::DisplayMesh build_display_mesh(std::span<const meshing::MeshShell> shells) {
  meshing::DisplayMesh display;
  std::uint32_t face_counter = 0, edge_counter = 0;
  for (const meshing::MeshShell& shell : shells) {
    append_faces(display, shell, face_counter);
    append_edges(display, shell, edge_counter);
  }
  return display;
}

KernelResult<meshing::DisplayMesh> tessellate_body(const api::ShapeHandle& body, double tolerance) {
  if (const meshing::MeshOnlyBody* mesh = mesh_only_body(body)) return mesh->mesh;
  // The shells as the body holds them: a body that shares a row with
  // others is not made whole, which would keep a copy of every shell with
  // each body a regeneration cache holds.
  KernelResult<const KernelShape::Solid*> admitted = solid_shape_from(body);
  if (!admitted) return base::Err(std::move(admitted.error()));
  const std::span<const topology::Shell> boundaries = admitted.value()->shells();
  return guarded(kTessellationLabel, [&] {
    const std::optional<BoundingBox> box = with_edgeless_shells(shells_bounding_box(boundaries), boundaries);
    const double chord =
        display_chord_tolerance(tolerance, box ? std::optional<double>(box->diagonal()) : std::nullopt);
    std::vector<meshing::MeshShell> shells;
    shells.reserve(boundaries.size());
    for (const topology::Shell& shell : boundaries)
      shells.push_back(meshing::tessellate_shells_with_angle_limit(shell.faces, chord));
    return build_display_mesh(shells);
  });
}

}  // namespace vantorel::kernel::adapter
