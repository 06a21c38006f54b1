#include "kernel/adapter/bodies/display_tessellation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "base/panic.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/operation_frame.hpp"
#include "kernel/meshing/imported_body_mesh.hpp"
#include "kernel/topology/handle_id_table.hpp"

namespace vantorel::kernel::adapter {

namespace {

std::uint32_t display_count(std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max())
    base::panic("display mesh: more than 2^32 - 1 entries");
  return static_cast<std::uint32_t>(n);
}

void append_faces(meshing::DisplayMesh& display, std::span<const topology::MeshedFace> faces,
                  std::uint32_t& face_counter) {
  for (const topology::MeshedFace& face : faces) {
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

// The display's lengths, to cut it back to.
struct DisplayLengths {
  std::size_t positions, normals, indices, face_ranges, face_ids, edge_points, edge_ranges,
      edge_ids;
};

DisplayLengths lengths_of(const meshing::DisplayMesh& d) {
  return {d.positions.size(), d.normals.size(),     d.indices.size(),     d.face_ranges.size(),
          d.face_ids.size(),  d.edge_points.size(), d.edge_ranges.size(), d.edge_ids.size()};
}

void cut_back(meshing::DisplayMesh& d, const DisplayLengths& to) {
  d.positions.resize(to.positions);
  d.normals.resize(to.normals);
  d.indices.resize(to.indices);
  d.face_ranges.resize(to.face_ranges);
  d.face_ids.resize(to.face_ids);
  d.edge_points.resize(to.edge_points);
  d.edge_ranges.resize(to.edge_ranges);
  d.edge_ids.resize(to.edge_ids);
}

// A shell of many faces, appended block by block as it is meshed and each
// block let go of, so that it is never held meshed whole beside its display
// mesh: what build_display_mesh appends for the shell meshed whole. The
// edges go to their own lists as the blocks come, in the order the faces
// walk them, each once: by its own edge, as each block has polyline edges
// of its own.
void append_shell_in_blocks(meshing::DisplayMesh& display, std::span<const topology::Face> faces,
                            double chord, std::uint32_t& face_counter,
                            std::uint32_t& edge_counter) {
  const DisplayLengths before = lengths_of(display);
  const std::uint32_t faces_before = face_counter, edges_before = edge_counter;
  std::size_t uses = 0;
  for (const topology::Face& face : faces)
    for (const topology::Wire& wire : face.boundaries()) uses += wire.size();
  std::optional<topology::HandleIdSet<topology::EdgeTag>> seen;
  meshing::tessellate_shells_with_angle_limit(
      faces, chord, [&](std::size_t first, std::vector<topology::MeshedFace>& block) {
        // A retry starts the shell again.
        if (first == 0) {
          cut_back(display, before);
          face_counter = faces_before;
          edge_counter = edges_before;
          seen.emplace(uses);
        }
        append_faces(display, block, face_counter);
        for (std::size_t k = 0; k < block.size(); ++k) {
          const topology::MeshedFace& face = block[k];
          const std::vector<topology::Wire>& wires = faces[first + k].boundaries();
          for (std::size_t w = 0; w < wires.size(); ++w) {
            const topology::MeshedWire& wire = face.boundaries()[w];
            const std::size_t n = wire.size();
            for (std::size_t j = 0; j < n; ++j) {
              const std::size_t at = face.orientation() ? j : n - 1 - j;
              if (seen->insert(wires[w].begin()[at].id()))
                append_edge(display, wire.begin()[at], edge_counter);
            }
          }
        }
      });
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
    append_faces(display, shell.faces, face_counter);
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
    // Each shell as build_display_mesh appends it, one at a time.
    meshing::DisplayMesh display;
    std::uint32_t face_counter = 0, edge_counter = 0;
    for (const topology::Shell& shell : boundaries) {
      if (shell.faces.size() > meshing::kShellBlockFaces) {
        append_shell_in_blocks(display, shell.faces, chord, face_counter, edge_counter);
        continue;
      }
      const meshing::MeshShell meshed =
          meshing::tessellate_shells_with_angle_limit(shell.faces, chord);
      append_faces(display, meshed.faces, face_counter);
      append_edges(display, meshed, edge_counter);
    }
    return display;
  });
}

}  // namespace vantorel::kernel::adapter
