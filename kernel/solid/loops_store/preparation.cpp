/*
 * Turns one operand's faces into an independent working copy and filters the face pairs of two
 * operands before any intersection is computed. The copy keeps the sharing of edges and vertices
 * found in the input, while the filter reduces faces to bounding boxes and planes. Boxes, planes
 * and counts are joined by face index alone, so the lists of one operand must come from the same
 * faces in the same order. Curve, surface, box and plane work runs through parallel_map, whose
 * results are read back by index.
 */
#include "kernel/solid/loops_store/preparation.hpp"

#include <cmath>
#include <limits>
#include <unordered_map>

#include "base/checked.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/solid/intersection/tolerances.hpp"

namespace vantorel::kernel::solid {

std::vector<WorkingFace> make_working_faces(std::span<const topology::Face> faces) {
  // The walk finds every distinct edge in the order the faces first meet it
  // and maps its vertices then, as one copy after another would; the curve
  // and surface copies, where the time goes on a face with many holes, are
  // then made on the pool, and the wires put together from them by place.
  std::size_t use_count = 0;
  for (const topology::Face& f : faces)
    for (const topology::Wire& w : f.boundaries()) use_count += w.size();
  VertexCopyMap vertices;
  vertices.reserve(use_count);
  // Looks a vertex up by id, so edges that met at one input vertex meet at one copy too. A fresh
  // copy per edge end would leave neighbouring edges unconnected.
  auto map_vertex = [&](const topology::Vertex& v) {
    auto it = vertices.find(v.id());
    if (it == vertices.end()) it = vertices.emplace(v.id(), topology::Vertex(v.point())).first;
    return it->second;
  };
  struct DistinctEdge {
    // Borrowed from the input faces, which must stay alive and unchanged until the curves have
    // been cloned.
    const topology::Edge* source;
    topology::Vertex front, back;
  };
  std::unordered_map<topology::EdgeId, std::size_t> first_seen;
  first_seen.reserve(use_count);
  std::vector<DistinctEdge> distinct;
  std::vector<std::size_t> uses;  // the distinct edge of every use, in walking order
  uses.reserve(use_count);
  for (const topology::Face& f : faces)
    for (const topology::Wire& w : f.boundaries())
      for (const topology::Edge& e : w) {
        // The candidate index is the slot the push_back below is about to fill; for a known id
        // try_emplace keeps the earlier index. Uses of edges e0, e1, e0 thus record 0, 1, 0 and
        // leave two distinct entries.
        const auto [it, fresh] = first_seen.try_emplace(e.id(), distinct.size());
        if (fresh) {
          topology::Vertex front = map_vertex(e.vertices().first);
          topology::Vertex back = map_vertex(e.vertices().second);
          distinct.push_back({&e, std::move(front), std::move(back)});
        }
        uses.push_back(it->second);
      }
  // Both maps are finished by now, so each task only reads its own entry and no lock is needed.
  // Every distinct edge is built once, which is what keeps it shared between its faces.
  const std::vector<WorkingEdge> edges = parallel_map(distinct.size(), [&](std::size_t i) {
    const DistinctEdge& d = distinct[i];
    BooleanCurve curve(d.source->curve_handle().read([](const geometry::Curve& c) { return geometry::clone(c); }));
    return WorkingEdge(d.front, d.back, topology::Shared<BooleanCurve>(std::move(curve)));
  });
  std::vector<topology::Shared<geometry::Surface>> surfaces = parallel_map(faces.size(), [&](std::size_t i) {
    return topology::Shared<geometry::Surface>(
        faces[i].surface_handle().read([](const geometry::Surface& s) { return geometry::clone(s); }));
  });

  std::vector<WorkingFace> out;
  out.reserve(faces.size());
  // Position in the use list, carried on across wires and faces without a reset. This walk must
  // nest exactly like the one that filled the list: with six faces of four edges, face 2 starts at
  // 8.
  std::size_t next = 0;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const topology::Face& f = faces[i];
    std::vector<WorkingWire> wires;
    wires.reserve(f.boundaries().size());
    for (const topology::Wire& w : f.boundaries()) {
      WorkingWire copy;
      copy.reserve(w.size());
      for (const topology::Edge& use : w) {
        const WorkingEdge& e = edges[uses[next++]];
        // The shared copy was built in the stored direction of the first use met, so a reversed
        // use takes its inverse.
        copy.push_back(use.orientation() ? e : e.inverse());
      }
      wires.push_back(std::move(copy));
    }
    // Each surface copy is moved out once, by the face of the same index.
    WorkingFace face = WorkingFace::new_unchecked(std::move(wires), std::move(surfaces[i]));
    if (!f.orientation()) face.invert();
    out.push_back(std::move(face));
  }
  return out;
}

// Each face's box and plane on the pool: a plate's top with every hole
// carries most of the mesh.
std::vector<FaceBox> mesh_face_boxes(const std::vector<MeshedFace>& faces) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  return parallel_map(faces.size(), [&](std::size_t i) {
    return faces[i].surface_handle().read([&](const topology::FaceMesh& mesh) {
      FaceBox box;
      if (!mesh) return box;
      box.has_box = true;
      // Starting inverted lets the first position set both corners. With no positions the box
      // stays inverted, which box_size recognises.
      box.min = Point3(inf, inf, inf);
      box.max = Point3(-inf, -inf, -inf);
      for (const Point3& p : mesh->positions) {
        box.min = Point3(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
        box.max = Point3(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
      }
      return box;
    });
  });
}

std::vector<std::optional<FacePlane>> face_planes(const std::vector<WorkingFace>& faces) {
  return parallel_map(faces.size(),
                      [&](std::size_t i) { return face_plane(faces[i].surface_handle(), faces[i].orientation()); });
}

std::vector<std::uint64_t> mesh_face_polygon_counts(const std::vector<MeshedFace>& faces) {
  std::vector<std::uint64_t> out;
  out.reserve(faces.size());
  for (const MeshedFace& f : faces)
    out.push_back(f.surface_handle().read([](const topology::FaceMesh& mesh) -> std::uint64_t {
      if (!mesh) return 0;
      return mesh->tri_faces.size() + mesh->quad_faces.size() + mesh->other_faces.size();
    }));
  return out;
}

namespace {

// Length of the box diagonal, √3 for a unit cube. An inverted box gives −∞, which makes the slack
// −∞ as well, so a mesh without positions pairs with no face that has a box.
double box_size(const FaceBox& b) {
  if (b.min.x <= b.max.x && b.min.y <= b.max.y && b.min.z <= b.max.z)
    return core::magnitude(b.max - b.min);
  return -std::numeric_limits<double>::infinity();
}

}  // namespace

bool is_candidate_pair(const FaceBox& a, const FaceBox& b, const std::optional<FacePlane>& plane_a,
                       const std::optional<FacePlane>& plane_b, double tol) {
  if (a.has_box && b.has_box) {
    const double slack = (box_size(a) + box_size(b)) * kBoxSlackShare + kTolerance;
    // One separated axis is enough to reject. Touching boxes pass because the comparisons include
    // equality, and a NaN bound fails its comparison and so rejects the pair.
    if (!(b.max.x + slack >= a.min.x && a.max.x + slack >= b.min.x &&
          b.max.y + slack >= a.min.y && a.max.y + slack >= b.min.y &&
          b.max.z + slack >= a.min.z && a.max.z + slack >= b.min.z))
      return false;
  }
  if (plane_a && plane_b) {
    // The cross product's length is the sine of the angle only for unit normals. It is also zero
    // for opposite normals, so facing directions do not matter.
    const double sine = core::magnitude(core::cross(plane_a->normal, plane_b->normal));
    // The offset is measured along A's normal, so origins far apart within the plane still count
    // as coplanar. The comparison is strict: an offset of 0.5 with tol 0.5 keeps the pair.
    if (sine < kParallelNormals &&
        tol > std::abs(core::dot(plane_a->normal, plane_b->origin - plane_a->origin)))
      return false;
  }
  return true;
}

std::vector<CandidatePair> candidate_pairs(const std::vector<FaceBox>& boxes_a,
                                           const std::vector<FaceBox>& boxes_b,
                                           const std::vector<std::optional<FacePlane>>& planes_a,
                                           const std::vector<std::optional<FacePlane>>& planes_b,
                                           double tol) {
  std::vector<CandidatePair> out;
  // The box lists set the loop bounds, so each plane list needs at least as many entries as its
  // box list.
  for (std::size_t a = 0; a < boxes_a.size(); ++a)
    for (std::size_t b = 0; b < boxes_b.size(); ++b)
      if (is_candidate_pair(boxes_a[a], base::checked_at(boxes_b, b), base::checked_at(planes_a, a),
                            base::checked_at(planes_b, b), tol))
        out.push_back({a, b});
  return out;
}

}  // namespace vantorel::kernel::solid
