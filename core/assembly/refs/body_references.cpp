/*
 * Turns references to a body's vertices and faces into the points, planes and triangles that the
 * mate solver works with. Vertex lookup runs in two steps: a candidate list is built from listed
 * edges or from the display mesh, then the wanted point is evaluated and matched to the nearest
 * candidate. Cam faces take their triangles from measured faces first and from the mesh if that
 * yields nothing. Mesh and measurement indices are checked against their arrays, and entries that
 * point outside are left out instead of failing the call.
 */
#include "core/assembly/refs/body_references.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/assembly/solver/tolerances.hpp"

namespace vantorel::core::assembly::refs {
namespace {

using solver::Triangle;
using solver::Vec3;

Vec3 widen(const kernel::core::Point3& p) { return {p.x, p.y, p.z}; }

// Reads point i from a flat x, y, z array. The whole-number division ignores an incomplete last
// point: 7 floats hold 2 points, so i = 2 gives none. Testing i before multiplying also keeps 3 *
// i from overflowing.
std::optional<Vec3> point_at(const std::vector<float>& xyz, std::size_t i) {
  if (i >= xyz.size() / 3) return std::nullopt;
  return Vec3{static_cast<double>(xyz[3 * i]), static_cast<double>(xyz[3 * i + 1]),
              static_cast<double>(xyz[3 * i + 2])};
}

bool listed(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Looping over the faces on the outside, not the ids, keeps the faces' order and means an id
// listed twice does not double its triangles.
std::vector<Triangle> measured_triangles(const std::vector<kernel::api::FaceMeasurement>& faces,
                                         const std::vector<std::uint32_t>& ids) {
  std::vector<Triangle> out;
  for (const kernel::api::FaceMeasurement& face : faces) {
    if (!listed(ids, face.index)) continue;
    for (const auto& t : face.triangles) {
      if (t[0] >= face.positions.size() || t[1] >= face.positions.size() || t[2] >= face.positions.size()) continue;
      out.push_back({widen(face.positions[t[0]]), widen(face.positions[t[1]]), widen(face.positions[t[2]])});
    }
  }
  return out;
}

std::vector<Triangle> mesh_triangles(const DisplayMesh& mesh, const std::vector<std::uint32_t>& ids) {
  std::vector<Triangle> out;
  // Ranges and ids are parallel arrays, so the loop ends with the shorter one.
  for (std::size_t f = 0; f < mesh.face_ranges.size() && f < mesh.face_ids.size(); ++f) {
    if (!listed(ids, mesh.face_ids[f])) continue;
    const auto [first, count] = mesh.face_ranges[f];
    // The count is in indices, not triangles: a count of 7 gives triangles at t = 0 and t = 3 and
    // drops the odd index.
    for (std::size_t t = 0; t + 3 <= count; t += 3) {
      const std::size_t k = static_cast<std::size_t>(first) + t;
      // Later triangles of this face start further on, so none of them can fit either; the next
      // face is still tried.
      if (k + 3 > mesh.indices.size()) break;
      const auto a = point_at(mesh.positions, mesh.indices[k]);
      const auto b = point_at(mesh.positions, mesh.indices[k + 1]);
      const auto c = point_at(mesh.positions, mesh.indices[k + 2]);
      if (a && b && c) out.push_back({*a, *b, *c});
    }
  }
  return out;
}

}  // namespace

std::vector<Vec3> listed_vertex_candidates(std::span<const kernel::api::EdgeInfo> edges) {
  std::vector<Vec3> out;
  for (const kernel::api::EdgeInfo& e : edges) {
    out.push_back(widen(e.start));
    out.push_back(widen(e.end));
  }
  return out;
}

std::vector<Vec3> mesh_vertex_candidates(const DisplayMesh& mesh) {
  std::vector<Vec3> out;
  for (const auto& [first, count] : mesh.edge_ranges) {
    const std::size_t f = first;
    // The empty case is split off because f + count - 1 would give the point before f, and for f =
    // 0 would wrap round to a huge index.
    const std::size_t last = count == 0 ? f : f + count - 1;
    for (const std::size_t i : {f, last}) {
      if (const auto p = point_at(mesh.edge_points, i)) out.push_back(*p);
    }
  }
  return out;
}

ResolvedOrError nearest_vertex(std::string_view source_name, const std::vector<Vec3>& candidates, const Vec3& v) {
  if (candidates.empty()) return base::Err("'" + std::string(source_name) + "' has no vertices");
  std::size_t best = 0;
  double best_distance = solver::length(candidates[0] - v);
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    const double d = solver::length(candidates[i] - v);
    // The strict comparison lets an equally distant later candidate lose, which keeps the result
    // stable for a given candidate order.
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return ResolvedRef{{solver::MatePoint{std::nullopt, candidates[best]}}, "vertex"};
}

ResolvedOrError resolve_vertex(std::string_view source_name, const part::ExprPoint3& vertex,
                               const part::ParameterScope& parameters, const std::vector<Vec3>& candidates) {
  double v[3] = {0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < 3; ++i) {
    auto value = part::evaluate_expr(parameters, vertex[i]);
    // Coordinates are evaluated in x, y, z order and the first failure ends the call. This comes
    // before the search, so a bad expression is reported even if the body has no vertices.
    if (!value) return base::Err("vertex: " + value.error());
    v[i] = value.value();
  }
  return nearest_vertex(source_name, candidates, {v[0], v[1], v[2]});
}

std::optional<solver::MatePlane> listed_face_plane(const kernel::api::FaceInfo& face) {
  if (!face.planar || !face.normal || !face.origin) return std::nullopt;
  const Vec3 recorded_normal{face.normal->x, face.normal->y, face.normal->z};
  const Vec3 q = widen(*face.origin);
  Vec3 sum;
  std::size_t count = 0;
  // Points of all loops weigh the same, so this is the mean of the samples and not the centre of
  // the area.
  for (const auto& loop : face.loops) {
    for (const kernel::core::Point3& p : loop) {
      sum = sum + widen(p);
      ++count;
    }
  }
  // Returning here also keeps the division below from having a zero count.
  if (count == 0) return solver::MatePlane{q, recorded_normal};
  const double n = static_cast<double>(count);
  const Vec3 c{sum.x / n, sum.y / n, sum.z / n};
  Vec3 unit = recorded_normal;
  const double l = solver::length(recorded_normal);
  // The projection needs a unit vector. A length that is too small or not finite is not divided
  // by; with an all-zero normal the projection term vanishes and the point is the plain mean.
  if (l > solver::kNoDirection && std::isfinite(l)) unit = {unit.x / l, unit.y / l, unit.z / l};
  // Removes from the mean c its offset from the recorded plane along the normal. With c = (2, 1,
  // 6), q = (100, 100, 5) and unit = (0, 0, 1) the offset is 1, giving (2, 1, 5).
  return solver::MatePlane{c - solver::dot(c - q, unit) * unit, recorded_normal};
}

base::Result<std::vector<Triangle>, std::string> cam_face_triangles(
    const std::vector<kernel::api::FaceMeasurement>* measured, const DisplayMesh& mesh,
    const std::vector<std::uint32_t>& face_ids) {
  std::vector<Triangle> out;
  if (measured != nullptr) out = measured_triangles(*measured, face_ids);
  // The fallback depends on the result being empty, not on the pointer, so measured faces that
  // lack the ids also lead to the mesh. The sources are never mixed: one measured triangle is
  // enough to leave the mesh out for all listed ids.
  if (out.empty()) out = mesh_triangles(mesh, face_ids);
  if (out.empty()) return base::Err(std::string("the selected face has no triangles"));
  return out;
}

}  // namespace vantorel::core::assembly::refs
