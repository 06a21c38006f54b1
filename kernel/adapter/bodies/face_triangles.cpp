/*
 * Turns the shells of a body into per-face triangle lists and remembers them per body. A lookup
 * first searches the shared cache under its lock; on a miss the shells are meshed with the lock
 * released, each face's polygons are cut into triangles, and a second locked step stores the list.
 * Once the cache is marked broken, both locked steps do nothing and each request meshes afresh
 * until the cache is cleared.
 */
#include "kernel/adapter/bodies/face_triangles.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "base/panic.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/tessellation_driver.hpp"

namespace vantorel::kernel::adapter {

namespace {

struct CacheEntry {
  api::ShapeHandle body;  // keeps the body object (and so its identity) alive
  // Shared with callers, so a list already handed out outlives the eviction of its entry.
  std::shared_ptr<const FaceTriangles> triangles;
};

// One mutex, never held while meshing. A fault that unwinds while the lock is
// held may leave the list half-changed, so from then on it is bypassed.
struct FaceTriangleCache {
  std::mutex mutex;
  std::deque<CacheEntry> entries;  // oldest first
  bool broken = false;
};

FaceTriangleCache& cache() {
  static FaceTriangleCache instance;
  return instance;
}

// Runs `fn` under the cache lock; an unwinding marks the cache broken.
template <class Fn>
auto under_cache_lock(Fn&& fn) {
  FaceTriangleCache& c = cache();
  // Declared outside the try block, so the mutex is still held when the handler sets the flag.
  const std::lock_guard<std::mutex> lock(c.mutex);
  try {
    return fn(c);
  } catch (...) {
    c.broken = true;
    throw;
  }
}

const core::Point3& corner_position(const mesh::PolygonMesh& mesh, const mesh::StandardVertex& v) {
  if (v.pos >= mesh.positions.size())
    base::panic("mesh corner " + std::to_string(v.pos) + " lies beyond its " +
                std::to_string(mesh.positions.size()) + " positions");
  return mesh.positions[v.pos];
}

FaceTriangles compute_face_triangles(std::span<const topology::Shell> shells) {
  // One tolerance from the box of all shells, so each shell is meshed equally finely.
  const double tolerance = face_triangle_tolerance(shells);
  FaceTriangles out;
  for (const topology::Shell& shell : shells) {
    const meshing::MeshShell meshed = tessellate_shells(shell.faces, tolerance);
    for (const topology::MeshedFace& face : meshed.faces) {
      // Added before the mesh is looked at: a face without one still takes its slot, and later
      // faces keep their numbers.
      std::vector<Triangle>& list = out.emplace_back();
      const topology::FaceMesh mesh = face.surface();
      if (mesh) append_mesh_triangles(*mesh, list);
    }
  }
  return out;
}

}  // namespace

double face_triangle_tolerance(std::span<const topology::Shell> shells) {
  const std::optional<BoundingBox> box = shells_bounding_box(shells);
  if (!box) return 0.001;
  // A diagonal of 500 gives 0.5; one of 0.4 gives 0.0004, which is raised to 0.001.
  return std::max(0.001 * std::max(box->diagonal(), 0.001), 0.001);
}

void append_mesh_triangles(const mesh::PolygonMesh& mesh, std::vector<Triangle>& out) {
  const auto emit = [&](const mesh::StandardVertex& a, const mesh::StandardVertex& b,
                        const mesh::StandardVertex& c) {
    out.push_back({corner_position(mesh, a), corner_position(mesh, b), corner_position(mesh, c)});
  };
  for (const auto& t : mesh.tri_faces) emit(t[0], t[1], t[2]);
  for (const auto& q : mesh.quad_faces) {
    emit(q[0], q[1], q[2]);
    emit(q[0], q[2], q[3]);
  }
  // Five corners give (0,1,2), (0,2,3), (0,3,4); fewer than three give nothing.
  for (const auto& polygon : mesh.other_faces)
    for (std::size_t k = 1; k + 1 < polygon.size(); ++k) emit(polygon[0], polygon[k], polygon[k + 1]);
}

std::shared_ptr<const FaceTriangles> face_triangles(const api::ShapeHandle& body,
                                                    std::span<const topology::Shell> shells) {
  // Null means a miss or a broken cache; a body without faces still yields a non-null, empty list.
  std::shared_ptr<const FaceTriangles> hit = under_cache_lock([&](FaceTriangleCache& c) {
    std::shared_ptr<const FaceTriangles> found;
    if (c.broken) return found;
    for (const CacheEntry& entry : c.entries) {
      if (entry.body.same_shape(body)) {
        found = entry.triangles;
        break;
      }
    }
    return found;
  });
  if (hit) return hit;

  // A panic here unwinds with no lock held, so nothing is stored and the cache stays usable.
  auto computed = std::make_shared<const FaceTriangles>(compute_face_triangles(shells));
  under_cache_lock([&](FaceTriangleCache& c) {
    // Checked again because another thread may have broken the cache during meshing; the caller
    // still gets its result.
    if (c.broken) return;
    // Eviction follows insertion order, as a hit does not move its entry.
    c.entries.push_back(CacheEntry{body, computed});
    while (c.entries.size() > kFaceTriangleCacheSize) c.entries.pop_front();
  });
  return computed;
}

void clear_face_triangle_cache() {
  FaceTriangleCache& c = cache();
  const std::lock_guard<std::mutex> lock(c.mutex);
  c.entries.clear();
  c.broken = false;
}

bool face_triangle_cache_holds(const api::ShapeHandle& body) {
  return under_cache_lock([&](FaceTriangleCache& c) {
    return std::any_of(c.entries.begin(), c.entries.end(),
                       [&](const CacheEntry& e) { return e.body.same_shape(body); });
  });
}

}  // namespace vantorel::kernel::adapter
