#pragma once
// Hand-built solids for the adapter tests (tests only), on top of the
// topology fixtures: cubes as separate shells (so that a solid can hold an
// outer shell, voids and islands), shells turned inside out, and meshed
// shells made by hand for fake tessellations; and the counts a result is
// checked by.
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel/geometry/domain_projection.hpp"
#include "kernel/meshing/shell_tessellation.hpp"
#include "kernel/topology/testing/test_solids.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter::testing {

using core::Point3;
using topology::Face;
using topology::Shell;
using topology::Solid;

// A cube from `origin` with edge length `size`, faces outward.
inline Shell cube_shell(Point3 origin, double size) {
  return Shell{topology::testing::build_shell(topology::testing::cube_points(origin, size),
                                              topology::testing::cube_loops())
                   .faces};
}

// Every face used from its other side.
inline Shell inside_out(Shell shell) {
  for (Face& f : shell.faces) f.invert();
  return shell;
}

inline Solid solid_of(std::vector<Shell> shells) { return Solid::new_unchecked(std::move(shells)); }

// A ball as one spherical face without edges, facing out unless turned.
inline Solid edgeless_ball(const Point3& centre, double radius, bool turned = false) {
  Face face = Face::new_unchecked(
      {}, topology::Shared<geometry::Surface>(
              geometry::Surface(geometry::SphericalSurface{geometry::Sphere{centre, radius}})));
  if (turned) face.invert();
  return solid_of({Shell{{face}}});
}

// The 10-cube from the origin with a 4-cube void at (3, 3, 3), faces as a
// solid has them: outer outward, void inward.
inline Solid cube_with_void() {
  return solid_of({cube_shell({0, 0, 0}, 10), inside_out(cube_shell({3, 3, 3}, 4))});
}

// The orientation flags of every face, shell by shell.
inline std::vector<std::vector<bool>> orientations(const Solid& solid) {
  std::vector<std::vector<bool>> flags;
  for (const Shell& shell : solid.boundaries()) {
    flags.emplace_back();
    for (const Face& f : shell.faces) flags.back().push_back(f.orientation());
  }
  return flags;
}

// A meshed face without wires holding `mesh`.
inline topology::MeshedFace meshed_face(std::optional<mesh::PolygonMesh> mesh,
                                        bool orientation = true) {
  topology::MeshedFace face = topology::MeshedFace::new_unchecked(
      {}, topology::Shared<topology::FaceMesh>(std::move(mesh)));
  if (!orientation) face.invert();
  return face;
}

// A face corner with a position index only.
inline mesh::StandardVertex corner(std::size_t pos) { return {pos, std::nullopt, std::nullopt}; }

// A single-triangle mesh, as a stand-in face mesh.
inline mesh::PolygonMesh triangle_mesh() {
  mesh::PolygonMesh m;
  m.positions = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
  m.tri_faces.push_back({corner(0), corner(1), corner(2)});
  return m;
}

// A meshed shell of `count` faces, the ones listed in `unmeshed` without a
// mesh.
inline meshing::MeshShell fake_meshed_shell(std::size_t count, std::set<std::size_t> unmeshed = {}) {
  meshing::MeshShell shell;
  for (std::size_t i = 0; i < count; ++i)
    shell.faces.push_back(
        meshed_face(unmeshed.count(i) ? std::nullopt : std::optional(triangle_mesh())));
  return shell;
}

// A solid's distinct faces, edges and vertices over all its shells, and its
// faces per surface kind: what a boolean's result is checked by.
struct ShapeCounts {
  std::size_t faces = 0;
  std::size_t edges = 0;
  std::size_t vertices = 0;
  std::map<std::string, int> kinds;
};

inline ShapeCounts shape_counts(const Solid& s) {
  ShapeCounts out;
  std::set<topology::EdgeId> edges;
  std::set<topology::VertexId> vertices;
  for (const Shell& shell : s.boundaries())
    for (const Face& face : shell.faces) {
      ++out.faces;
      ++out.kinds[std::string(geometry::surface_kind_name(face.surface()))];
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& edge : wire) {
          edges.insert(edge.id());
          vertices.insert(edge.vertices().first.id());
          vertices.insert(edge.vertices().second.id());
        }
    }
  out.edges = edges.size();
  out.vertices = vertices.size();
  return out;
}

}  // namespace vantorel::kernel::adapter::testing
