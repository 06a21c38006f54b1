#include "kernel/solid/classify/classification.hpp"

#include <cmath>
#include <unordered_set>

#include "base/panic.hpp"
#include "kernel/mesh/hash_direction.hpp"
#include "kernel/mesh/mesh_analyzers.hpp"
#include "kernel/solid/classify/face_sets.hpp"

namespace vantorel::kernel::solid {

namespace {

FaceStatus status_of(const DividedOperand& divided, const WorkingFace& face) {
  auto it = divided.side_of_face.find(face_identity(face));
  if (it == divided.side_of_face.end()) base::panic("a divided face has no status");
  return it->second;
}

std::unordered_set<topology::EdgeId> edges_of(const std::vector<WorkingWire>& wires) {
  std::unordered_set<topology::EdgeId> ids;
  for (const WorkingWire& w : wires)
    for (const WorkingEdge& e : w) ids.insert(e.id());
  return ids;
}

}  // namespace

StatusLists split_by_status(const DividedOperand& divided) {
  StatusLists lists;
  for (const WorkingFace& f : divided.faces) {
    const FaceStatus s = status_of(divided, f);
    if (s == FaceStatus::Or) {
      lists.or_faces.push_back(f);
    } else if (s == FaceStatus::Unknown) {
      lists.unknown.push_back(f);
    } else {
      lists.and_faces.push_back(f);
    }
  }
  return lists;
}

void propagate_status_by_component(DividedOperand& divided) {
  const StatusLists lists = split_by_status(divided);
  const auto and_edges = edges_of(face_set_boundaries(lists.and_faces));
  const auto or_edges = edges_of(face_set_boundaries(lists.or_faces));
  FaceComponents<BooleanCurve, geometry::Surface> components(lists.unknown);
  while (std::optional<std::vector<WorkingFace>> component = components.next_face_component()) {
    const std::vector<WorkingWire> boundary = face_set_boundaries(*component);
    if (boundary.empty() || boundary.front().empty()) continue;
    const topology::EdgeId seed = boundary.front().at(0).id();
    FaceStatus status = FaceStatus::Unknown;
    if (and_edges.count(seed) != 0) {
      status = FaceStatus::And;
    } else if (or_edges.count(seed) != 0) {
      status = FaceStatus::Or;
    } else {
      continue;
    }
    for (const WorkingFace& f : *component) {
      auto it = divided.side_of_face.find(face_identity(f));
      if (it == divided.side_of_face.end()) base::panic("a divided face has no status");
      it->second = status;
    }
  }
}

void record_face_mesh(FaceMeshMap& meshes, const WorkingFace& working, const MeshedFace& meshed) {
  topology::FaceMesh mesh = meshed.surface_handle().get();
  if (mesh) meshes.insert_or_assign(face_identity(working), std::move(*mesh));
}

bool tessellation_is_inverted(const std::vector<MeshedFace>& faces) {
  const double v = mesh::volume(mesh::merge_face_meshes(faces));
  return v < 0.0;
}

Vector3 ray_direction(const Point3& p, int i) {
  const double k = static_cast<double>(i);
  return mesh::hash_direction(Point3(p.x + 0.37 * k, p.y + 0.11 * k, p.z + 0.23 * k));
}

bool classify_unknown_faces(const std::vector<WorkingFace>& unknown,
                            const std::vector<MeshedFace>& other, int bias,
                            const FaceMeshMap& meshes, double tol,
                            const std::optional<CancelToken>& token,
                            std::vector<WorkingFace>& and_faces,
                            std::vector<WorkingFace>& or_faces) {
  for (const WorkingFace& f : unknown) {
    if (token && token->is_raised()) throw Cancelled{};
    const Point3 p = face_interior_point(meshes, tol, f);
    int votes = 0;
    for (int i = 0; i < 5; ++i) {
      const Vector3 d = ray_direction(p, i);
      std::int64_t s = 0;
      for (const MeshedFace& g : other) {
        const std::optional<std::int64_t> c =
            g.surface_handle().read([&](const topology::FaceMesh& m) -> std::optional<std::int64_t> {
              if (!m) return std::nullopt;
              return mesh::signed_crossing_count(*m, p, d);
            });
        if (!c) return false;
        s += g.orientation() ? *c : -*c;
      }
      if (s + bias > 0) ++votes;
    }
    (2 * votes > 5 ? and_faces : or_faces).push_back(f);
  }
  return true;
}

}  // namespace vantorel::kernel::solid
