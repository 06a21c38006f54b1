/*
 * Evaluates curvature at display mesh vertices by sampling the body, assigning vertices to faces,
 * and working through one group per face in parallel. A group returns pairs of vertex and values
 * instead of writing to shared output. The pairs are merged at the end over an array prefilled
 * with NaN, so a vertex without an answer reads as unknown and not as flat.
 */
#include "kernel/adapter/queries/surface_curvature.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/queries/tolerances.hpp"
#include "kernel/cancel/parallel.hpp"

namespace vantorel::kernel::adapter {

using api::PrincipalCurvatures;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr PrincipalCurvatures kUnknown{kNaN, kNaN};

using Pairs = std::vector<std::pair<std::uint32_t, PrincipalCurvatures>>;

// The hint moves on only after a successful location, so a vertex that cannot be located leaves
// the last good (u, v) for the next one.
Pairs locate_and_evaluate(const SampledFace& face, const std::vector<std::uint32_t>& vertices,
                          const meshing::DisplayMesh& mesh) {
  Pairs out;
  out.reserve(vertices.size());
  std::optional<core::Point2> hint;
  for (const std::uint32_t v : vertices) {
    const std::size_t at = 3 * static_cast<std::size_t>(v);
    const core::Point3 p(mesh.positions[at], mesh.positions[at + 1], mesh.positions[at + 2]);
    // Mesh positions are single precision, and their rounding error grows with the size of the
    // coordinates, so the tolerance grows with the distance from the origin. kFineLength is what
    // remains at the origin itself.
    const double tolerance =
        core::magnitude(p - core::Point3(0, 0, 0)) * kLocateShare + kFineLength;
    const std::optional<core::Point2> uv = locate_point_on_sampled_face(face, p, hint, tolerance);
    if (!uv) {
      out.emplace_back(v, kUnknown);
      continue;
    }
    hint = uv;
    const std::optional<CurvatureSample> s = curvature_sample_at(face, uv->x, uv->y);
    out.emplace_back(v, s ? PrincipalCurvatures{s->k_max, s->k_min} : kUnknown);
  }
  return out;
}

KernelResult<std::vector<PrincipalCurvatures>> curvatures(const api::ShapeHandle& body,
                                                          const meshing::DisplayMesh& mesh) {
  auto sampled = sample_body(body, std::nullopt);
  if (!sampled.has_value()) return base::Err(std::move(sampled.error()));
  const SampledBody& sb = sampled.value();

  // Integer division ignores leftover coordinates: two floats make no vertex.
  const std::size_t vertex_count = mesh.positions.size() / 3;
  std::vector<std::optional<std::uint32_t>> vertex_face(vertex_count);
  const std::size_t ranges = std::min(mesh.face_ranges.size(), mesh.face_ids.size());
  for (std::size_t i = 0; i < ranges; ++i) {
    const std::uint32_t start = mesh.face_ranges[i][0], count = mesh.face_ranges[i][1];
    const std::uint32_t end = start + count;
    // The sum can wrap in 32 bits: 0xFFFFFFF0 + 0x20 gives 0x10, which is below start. A range
    // that wraps or runs past the indices is skipped whole, not clipped.
    if (end < start || end > mesh.indices.size() || count == 0) continue;
    for (std::uint32_t j = start; j < end; ++j)
      if (const std::uint32_t v = mesh.indices[j]; v < vertex_count) vertex_face[v] = mesh.face_ids[i];
  }
  // A vertex has one face here and so lands in one group; the merge order below cannot change the
  // result.
  std::map<std::uint32_t, std::vector<std::uint32_t>> groups;
  for (std::size_t v = 0; v < vertex_count; ++v)
    if (vertex_face[v]) groups[*vertex_face[v]].push_back(static_cast<std::uint32_t>(v));
  const std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> group_list(groups.begin(),
                                                                                    groups.end());

  const std::vector<Pairs> results = parallel_map(group_list, [&](const auto& group) {
    return face_vertex_curvatures(sb, group.first, group.second, mesh);
  });
  std::vector<PrincipalCurvatures> out(vertex_count, kUnknown);
  for (const Pairs& pairs : results)
    for (const auto& [v, values] : pairs) out[v] = values;
  return out;
}

}  // namespace

Pairs face_vertex_curvatures(const SampledBody& body, std::uint32_t face,
                             const std::vector<std::uint32_t>& vertices,
                             const meshing::DisplayMesh& mesh) {
  // Face ids come straight from the mesh, so an id the body does not have is possible; its
  // vertices stay NaN.
  if (face >= body.faces.size() || !body.faces[face]) return {};
  const SampledFace& sampled = *body.faces[face];
  // A plane has zero curvature everywhere, so nothing needs locating.
  if (sampled.is_plane) {
    Pairs flat;
    for (const std::uint32_t v : vertices) flat.emplace_back(v, PrincipalCurvatures{0.0, 0.0});
    return flat;
  }
  // Pairs gathered before an exception are lost with it, so a group is answered whole or not at
  // all.
  try {
    return locate_and_evaluate(sampled, vertices, mesh);
  } catch (...) {
    // A group that stops keeps its vertices unknown; a cancellation is still
    // seen by the operation's final check.
    return {};
  }
}

KernelResult<std::vector<PrincipalCurvatures>> surface_curvature_operation(
    const api::ShapeHandle& body, const meshing::DisplayMesh& mesh) {
  return guarded("surface curvature", [&] { return curvatures(body, mesh); });
}

}  // namespace vantorel::kernel::adapter
