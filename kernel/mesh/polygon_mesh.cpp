/*
 * Joins meshes by concatenating their attribute lists and raising the appended corners' indices to
 * match, and gives vertices their text and hash. Merging folds a list of face meshes into one
 * through append. No index is compared with a list length on the way, so an out-of-range one is
 * shifted like any other and may land on attributes appended later.
 */
#include "kernel/mesh/polygon_mesh.hpp"

#include <iterator>
#include <utility>

#include "base/hash_mix.hpp"
#include "kernel/mesh/face_mesh_assembly.hpp"

namespace vantorel::kernel::mesh {
namespace {

std::string optional_index_text(const std::optional<std::size_t>& i) {
  return i ? "Some(" + std::to_string(*i) + ")" : std::string("None");
}

struct IndexShift {
  std::size_t pos, uv, nor;
  void apply(StandardVertex& v) const {
    v.pos += pos;
    if (v.uv) *v.uv += uv;
    if (v.nor) *v.nor += nor;
  }
};

// Needs two distinct vectors: inserting a vector's own range into itself is undefined.
template <class T>
void move_behind(std::vector<T>& into, std::vector<T>& from) {
  into.insert(into.end(), std::make_move_iterator(from.begin()),
              std::make_move_iterator(from.end()));
  // Release the emptied storage.
  std::vector<T>().swap(from);
}

}  // namespace

std::string debug_text(const StandardVertex& v) {
  return "StandardVertex { pos: " + std::to_string(v.pos) + ", uv: " + optional_index_text(v.uv) +
         ", nor: " + optional_index_text(v.nor) + " }";
}

void PolygonMesh::append(PolygonMesh&& other) {
  // The copy has its own address, so the inner call takes the normal path and the recursion ends
  // after one step.
  if (&other == this) {
    PolygonMesh copy = *this;
    append(std::move(copy));
    return;
  }
  // Taken before any list grows: with 10 positions and 4 uv coordinates here, a corner with pos 0
  // and uv 1 becomes pos 10 and uv 5.
  const IndexShift shift{positions.size(), uv_coords.size(), normals.size()};
  for (auto& f : other.tri_faces)
    for (auto& v : f) shift.apply(v);
  for (auto& f : other.quad_faces)
    for (auto& v : f) shift.apply(v);
  for (auto& f : other.other_faces)
    for (auto& v : f) shift.apply(v);

  move_behind(positions, other.positions);
  move_behind(uv_coords, other.uv_coords);
  move_behind(normals, other.normals);
  move_behind(tri_faces, other.tri_faces);
  move_behind(quad_faces, other.quad_faces);
  move_behind(other_faces, other.other_faces);
}

PolygonMesh PolygonMesh::merge(std::vector<OrientedFaceMesh> face_meshes) {
  PolygonMesh merged;
  for (auto& face : face_meshes) {
    // Must come before the append, while the mesh still holds only this face's corners and
    // normals.
    if (!face.orientation) turn_inside_out(face.mesh);
    merged.append(std::move(face.mesh));
  }
  return merged;
}

}  // namespace vantorel::kernel::mesh

std::size_t std::hash<vantorel::kernel::mesh::StandardVertex>::operator()(
    const vantorel::kernel::mesh::StandardVertex& v) const noexcept {
  // Absent indices hash apart from every present one by a fixed odd tag.
  using vantorel::base::hash_combine;
  std::size_t h = std::hash<std::size_t>{}(v.pos);
  // A doubled index is even, even if the product wraps, so it cannot equal the 1 that stands for
  // an absent one.
  h = hash_combine(h, v.uv ? *v.uv * 2 : 1);
  h = hash_combine(h, v.nor ? *v.nor * 2 : 1);
  return h;
}
