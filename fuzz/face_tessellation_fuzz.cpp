// Face tessellation of box bodies: imported (STEP) bodies through the import
// pipeline's meshing entry, and model faces through the adapter's driver.
// The boxes come at sizes from 1e-150 to 1e150, with corners at tiny
// coordinates (1e-100), faces on spoiled planes, edge numbers beyond the
// curve table, wires turned, hostile curves and tolerances.
//
// Checks: nothing escapes but values and notices; a mesh that is reported
// has its triangles on their faces' planes, and every face of a box whose
// corners lie on its plane meshes to the face's own area (a corner dropped
// from the boundary shows as lost area); an unspoiled box of a displayable
// size meshes whole, closed, with its volume, and no face is missing
// without being counted as dropped.
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/adapter/bodies/tessellation_driver.hpp"
#include "kernel/io/step_face_meshing.hpp"
#include "kernel/meshing/imported_body_mesh.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace {

namespace sg = vantorel::kernel::geometry::step_geometry;
namespace geometry = vantorel::kernel::geometry;
namespace meshing = vantorel::kernel::meshing;
namespace topology = vantorel::kernel::topology;
using vantorel::base::KernelPanic;
using vantorel::base::debug_number;
using vantorel::fuzz::Input;
using vantorel::kernel::core::Point3;
using vantorel::kernel::core::Vector3;

std::span<const std::uint8_t> g_input;

void check(bool ok, const std::string& what) {
  if (!ok) vantorel::fuzz::fail(what, g_input);
}

struct Box {
  double size = 1;
  std::vector<Point3> points;
  std::vector<topology::testing::FaceLoops> loops;
  std::vector<geometry::Plane> planes;  // per face
  bool sound = true;                    // nothing spoiled
};

double distance_to_plane(const geometry::Plane& plane, const Point3& p) {
  const Vector3 a = plane.p - plane.o, b = plane.q - plane.o;
  const Vector3 n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  const double length = std::hypot(n.x, n.y, n.z);
  const Vector3 d = p - plane.o;
  return std::fabs(d.x * n.x / length + d.y * n.y / length + d.z * n.z / length);
}

bool usable_plane(const geometry::Plane& plane) {
  const Vector3 a = plane.p - plane.o, b = plane.q - plane.o;
  const Vector3 n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  const double length = std::hypot(n.x, n.y, n.z);
  return std::isfinite(length) && length > 0;
}

// Twice the area of a planar loop of points.
double loop_area(const std::vector<Point3>& loop) {
  Vector3 sum;
  for (std::size_t i = 1; i + 1 < loop.size(); ++i) {
    const Vector3 a = loop[i] - loop[0], b = loop[i + 1] - loop[0];
    sum = sum + Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  }
  return std::hypot(sum.x, sum.y, sum.z);
}

Box read_box(Input& in) {
  Box box;
  static const double kSizes[] = {1, 10, 0.1, 1e-4, 1e6, 1e150, 1e-150, 1e-20};
  box.size = kSizes[in.byte() % 8];
  const double s = box.size;
  // Near the origin at its own scale, so that the corners stay apart.
  const auto near = [&] { return (static_cast<double>(in.byte() % 33) - 16.0) / 4.0 * s; };
  Point3 origin(near(), near(), near());
  if (in.byte() % 4 == 0) origin.x = std::array<double, 4>{1e-100, -1e-100, 5e-324, 1e-7 * s}[in.byte() % 4];
  box.points = topology::testing::cube_points(origin, s);
  box.loops = topology::testing::cube_loops();
  // Each face's plane through three corners of its outer loop.
  const auto corner_planes = [&] {
    box.planes.clear();
    for (const auto& face : box.loops) {
      const auto& loop = face[0];
      box.planes.push_back({box.points[loop[0]], box.points[loop[1]], box.points[loop.back()]});
    }
  };
  corner_planes();
  // A corner at a tiny coordinate, as a unit square with a corner at
  // x = 1e-100: the faces stay planar (the whole side moves).
  if (in.byte() % 4 == 0) {
    const std::size_t axis = in.below(3);
    const double tiny = std::array<double, 3>{1e-100, 1e-250, -1e-200}[in.byte() % 3];
    for (Point3& p : box.points) p[axis] = p[axis] == origin[axis] ? tiny : s;
    corner_planes();
  }
  // A spoiled face plane.
  if (in.byte() % 4 == 0) {
    box.sound = false;
    geometry::Plane& plane = box.planes[in.below(box.planes.size())];
    switch (in.byte() % 4) {
      case 0: {
        const Vector3 shift(0.3 * s, 0.3 * s, 0.3 * s);
        plane = {plane.o + shift, plane.p + shift, plane.q + shift};
        break;
      }
      case 1: plane.q = plane.p; break;
      case 2: plane.o.x = std::nan(""); break;
      default: plane.p = plane.o + Vector3(in.coordinate(), in.coordinate(), in.coordinate()); break;
    }
  }
  return box;
}

// The triangles of one face of a display mesh, as corner points.
std::vector<std::array<Point3, 3>> face_triangles(const meshing::DisplayMesh& mesh, std::size_t face) {
  std::vector<std::array<Point3, 3>> out;
  const auto [first, count] = mesh.face_ranges[face];
  const std::size_t end = std::size_t{first} + count;
  check(end <= mesh.indices.size() && count % 3 == 0, "a face range beyond the triangle indices");
  for (std::size_t i = first; i + 3 <= end; i += 3) {
    std::array<Point3, 3> t;
    for (int k = 0; k < 3; ++k) {
      const std::size_t v = mesh.indices[i + static_cast<std::size_t>(k)];
      check(3 * v + 2 < mesh.positions.size(), "a display index beyond the positions");
      t[static_cast<std::size_t>(k)] = Point3(mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]);
    }
    out.push_back(t);
  }
  return out;
}

void imported_body(Input& in, const Box& box) {
  meshing::StepBodyGeometry g;
  bool sound = box.sound;
  std::map<std::pair<std::size_t, std::size_t>, std::uint64_t> edges;
  for (std::size_t f = 0; f < box.loops.size(); ++f) {
    const auto& loop = box.loops[f][0];
    meshing::StepWire wire;
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const std::size_t a = loop[i], b = loop[(i + 1) % loop.size()];
      const auto key = std::minmax(a, b);
      auto [it, fresh] = edges.try_emplace(key, g.curves.size());
      if (fresh) g.curves.push_back(sg::Curve(geometry::Line<Point3>{box.points[key.first], box.points[key.second]}));
      wire.push_back({it->second, a == key.first});
    }
    g.faces.push_back(meshing::StepFace{sg::Surface(sg::ElementarySurface(box.planes[f])), {wire}, true});
  }
  // File-like faults in the topology and the curves. Faces with a curve
  // replaced have boundaries off their corners.
  std::array<bool, 6> off_edges{};
  switch (in.byte() % 8) {
    case 0:
      g.faces[in.below(6)].wires[0][in.below(4)].edge += g.curves.size() + in.byte();  // beyond the table
      sound = false;
      break;
    case 1: {
      auto& use = g.faces[in.below(6)].wires[0][in.below(4)];
      use.forward = !use.forward;
      sound = false;
      break;
    }
    case 2: {
      const std::size_t c = in.below(g.curves.size());
      g.curves[c] = sg::Curve(geometry::Line<Point3>{Point3(in.coordinate(), in.coordinate(), in.coordinate()),
                                                     Point3(in.coordinate(), 0, 0)});
      for (std::size_t f = 0; f < g.faces.size(); ++f)
        for (const auto& use : g.faces[f].wires[0])
          if (use.edge == c) off_edges[f] = true;
      sound = false;
      break;
    }
    case 3:
      g.faces[in.below(6)].wires.clear();
      sound = false;
      break;
    default: break;
  }
  const double tolerance = in.byte() % 4 == 0 ? in.coordinate() : 0.01 * (1 + in.byte() % 5);
  std::optional<meshing::ImportedBodyMesh> result;
  std::vector<meshing::ImportIssue> notices;
  vantorel::kernel::io::mesh_imported_step_bodies(result, "part", std::nullopt, g, std::nullopt, tolerance,
                                                  "mesh only", notices);
  for (const auto& n : notices) check(!n.message.empty(), "a notice without a sentence");
  const bool displayable = box.size >= 1e-4 && box.size <= 1e6;
  const bool usable_tolerance = std::isfinite(tolerance) && tolerance >= 1e-6;
  if (sound && displayable && usable_tolerance) {
    std::string why;
    for (const auto& n : notices) why += " / " + n.message;
    check(result.has_value(), "a sound box of size " + debug_number(box.size) + " was not meshed" + why);
    check(result->dropped_faces == 0, "a sound box of size " + debug_number(box.size) + " lost faces" + why);
    check(result->body->closed, "a sound box of size " + debug_number(box.size) + " is not closed" + why);
    // Axis-aligned: a side moved to a tiny coordinate changes its extent.
    double volume = 1;
    for (std::size_t k = 0; k < 3; ++k) volume *= std::fabs(box.points[7][k] - box.points[0][k]);
    check(std::fabs(result->body->mass.volume - volume) <= 1e-4 * volume,
          "a sound box of size " + debug_number(box.size) + " encloses " + debug_number(result->body->mass.volume));
  }
  if (!result) return;
  const meshing::DisplayMesh& mesh = result->mesh;
  check(mesh.face_ranges.size() == g.faces.size(), "not one face range per face");
  std::size_t empty = 0;
  for (std::size_t f = 0; f < g.faces.size(); ++f) {
    const auto triangles = face_triangles(mesh, f);
    if (triangles.empty()) ++empty;
    if (triangles.empty() || !usable_plane(box.planes[f])) continue;
    // Faces whose corners lie on their plane: mesh points on the plane to
    // f32 precision of the body's size (boundary points come from the
    // edges, so a face off its edges is not judged), and the face's area
    // where the body is sound. A body beyond the range of single precision
    // has display points that are infinite, so nothing to judge.
    const double scale = box.size + std::fabs(box.points[0].x) + std::fabs(box.points[0].y) + std::fabs(box.points[0].z);
    if (!(scale < 1e38)) continue;
    std::vector<Point3> corners;
    bool on_plane = true;
    for (std::size_t c : box.loops[f][0]) {
      corners.push_back(box.points[c]);
      on_plane = on_plane && distance_to_plane(box.planes[f], box.points[c]) <= 1e-9 * scale;
    }
    if (!on_plane || off_edges[f]) continue;
    double area = 0;
    for (const auto& t : triangles) {
      for (const Point3& p : t)
        check(distance_to_plane(box.planes[f], p) <= 1e-5 * scale,
              "face " + std::to_string(f) + ": a mesh point " + debug_number(distance_to_plane(box.planes[f], p)) +
                  " off its plane");
      area += loop_area({t[0], t[1], t[2]});
    }
    if (sound) {
      const double want = loop_area(corners);
      check(std::fabs(area - want) <= 1e-4 * want,
            "face " + std::to_string(f) + " meshes to twice the area " + debug_number(area) + " instead of " +
                debug_number(want));
    }
  }
  check(empty <= result->dropped_faces, std::to_string(empty) + " faces without triangles, " +
                                            std::to_string(result->dropped_faces) + " counted as dropped");
}

void model_faces(Input& in, const Box& box) {
  std::vector<topology::Face> faces;
  try {
    faces = topology::testing::build_shell(box.points, box.loops).faces;
  } catch (const KernelPanic&) {
    return;
  }
  for (std::size_t f = 0; f < faces.size(); ++f)
    faces[f].set_surface_handle(topology::Shared<topology::Surface>(topology::Surface(box.planes[f])));
  const double tolerance = in.byte() % 4 == 0 ? in.coordinate() : 0.01 * box.size * (1 + in.byte() % 5);
  meshing::MeshShell shell;
  try {
    shell = vantorel::kernel::adapter::tessellate_shells(faces, tolerance);
  } catch (const KernelPanic&) {
    return;  // the retry pass's stops reach the caller's guard
  }
  check(shell.faces.size() == faces.size(), "not one meshed face per face");
  const double scale = box.size + std::fabs(box.points[0].x) + std::fabs(box.points[0].y) + std::fabs(box.points[0].z);
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const topology::FaceMesh mesh = shell.faces[f].surface();
    if (!mesh || !usable_plane(box.planes[f]) || !(scale < 1e300)) continue;
    bool on_plane = true;
    for (std::size_t c : box.loops[f][0])
      on_plane = on_plane && distance_to_plane(box.planes[f], box.points[c]) <= 1e-9 * scale;
    if (!on_plane) continue;
    for (const Point3& p : mesh->positions)
      check(distance_to_plane(box.planes[f], p) <= 1e-9 * scale,
            "model face " + std::to_string(f) + ": a mesh point " + debug_number(distance_to_plane(box.planes[f], p)) +
                " off its plane");
    if (!box.sound) continue;
    double area = 0;
    for (const auto& t : mesh->tri_faces)
      area += loop_area({mesh->positions[t[0].pos], mesh->positions[t[1].pos], mesh->positions[t[2].pos]});
    for (const auto& q : mesh->quad_faces)
      area += loop_area({mesh->positions[q[0].pos], mesh->positions[q[1].pos], mesh->positions[q[2].pos],
                         mesh->positions[q[3].pos]});
    std::vector<Point3> corners;
    for (std::size_t c : box.loops[f][0]) corners.push_back(box.points[c]);
    const double want = loop_area(corners);
    check(std::fabs(area - want) <= 1e-6 * want, "model face " + std::to_string(f) + " meshes to twice the area " +
                                                      debug_number(area) + " instead of " + debug_number(want));
  }
}

void one(std::span<const std::uint8_t> data) {
  g_input = data;
  Input in(data);
  const bool imported = in.flag();
  const Box box = read_box(in);
  if (imported) {
    imported_body(in, box);
  } else {
    model_faces(in, box);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(face_tessellation) { return vantorel::fuzz::run(argc, argv, "face_tessellation", one); }
